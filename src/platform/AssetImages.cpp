/*
 * Serves the app's PNG pictures to QML through an image provider named "assets". decodeAhead
 * starts one background decode per name and keeps its shared future in a global map guarded by a
 * mutex. requestImage removes that entry and waits on it, or else decodes on the spot, and then
 * scales the result to the requested size. Each early result is used by one request only, so later
 * requests decode again.
 */
#include "AssetImages.h"

#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QQuickImageProvider>

#include <future>

namespace {
// Guards g_ahead, which both decodeAhead and the provider's request thread use.
QMutex g_aheadMutex;
QHash<QString, std::shared_future<QImage>> g_ahead;

// Copies the future out before erasing it, so the entry serves exactly one request.
std::optional<std::shared_future<QImage>> takeAhead(const QString &name)
{
    QMutexLocker lock(&g_aheadMutex);
    const auto found = g_ahead.constFind(name);
    if (found == g_ahead.constEnd())
        return std::nullopt;
    std::shared_future<QImage> image = *found;
    g_ahead.erase(found);
    return image;
}

class AssetImageProvider : public QQuickImageProvider
{
public:
    AssetImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        const auto ahead = takeAhead(id);
        // get() blocks until the background decode has finished.
        QImage image = ahead ? ahead->get() : AssetImages::decode(id);
        if (size)
            *size = image.size();
        if (image.isNull() || !requestedSize.isValid() || requestedSize == image.size())
            return image;
        // A side of 0 follows the other, keeping the picture's proportions.
        const QSize target = image.size().scaled(requestedSize.width() > 0 ? requestedSize.width() : image.width(),
                                                 requestedSize.height() > 0 ? requestedSize.height() : image.height(),
                                                 Qt::KeepAspectRatio);
        // A 200×100 picture asked for at 50×0 gives the target 50×25, and one asked for at 400×400
        // grows to 400×200.
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
};
} // namespace

AssetImages *AssetImages::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine owns both; each engine has its own provider.
    if (!engine->imageProvider(QStringLiteral("assets")))
        engine->addImageProvider(QStringLiteral("assets"), new AssetImageProvider);
    return new AssetImages(nullptr);
}

void AssetImages::decodeAhead(const QString &name)
{
    QMutexLocker lock(&g_aheadMutex);
    // While a decode for the name is still unclaimed, another call starts no second thread.
    if (!g_ahead.contains(name))
        g_ahead.insert(name, std::async(std::launch::async, &AssetImages::decode, name).share());
}

QImage AssetImages::decode(const QString &name)
{
    // By file name only: a name from QML never leaves the app's own pictures.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('.')))
        return {};
    // "logo" reads ":/Vantelo/assets/logo.png". A failed read gives a null image, which the
    // provider returns unscaled.
    QImageReader reader(QStringLiteral(":/Vantelo/assets/%1.png").arg(name), "png");
    return reader.read();
}
