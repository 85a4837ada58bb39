#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QUrl>

// The app's own pictures for QML, by name: `source: AssetImages.logo`. The
// first use in an engine gives that engine an image provider ("assets") that
// decodes them from the resources; a picture the first frame shows can be
// decoded ahead on a thread of its own (decodeAhead), so that the frame takes
// the result instead of decoding the PNG on the interface thread.
class AssetImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl logo READ logo CONSTANT)
public:
    static AssetImages *create(QQmlEngine *engine, QJSEngine *);

    QUrl logo() const { return QUrl(QStringLiteral("image://assets/logo")); }

    // Starts decoding the named picture ("logo") on a new thread; its first
    // request takes the result (waiting for it if need be), later ones decode
    // again. Call once the application object exists.
    static void decodeAhead(const QString &name);
    // The picture as the provider serves it: the resource ":/Vantelo/assets/NAME.png".
    static QImage decode(const QString &name);

private:
    // No default constructor: QML would build one itself instead of calling create().
    explicit AssetImages(QObject *parent) : QObject(parent) {}
};
