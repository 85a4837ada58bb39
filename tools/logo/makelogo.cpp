// Draws src/assets/logo.png: a calendar page on the app's violet gradient.
//   vantelo_logo path/to/logo.png
// Drawn at 512 px and kept at 200 px, twice the largest size it is shown at:
// decoding a 512 px PNG cost the sign-in screen's first frame several
// milliseconds. The 200 px copy is read back as the image item read the
// 512 px one at its source size, so the sign-in screen shows the same pixels.
// It is written without PNG row filters: undoing them was more than half of
// the decode on the first frame, and this image compresses smaller without.
#include <png.h>

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <memory>

namespace {
bool writeUnfilteredPng(const QImage &source, const QString &path)
{
    const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
    const std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(QFile::encodeName(path).constData(), "wb"),
                                                      &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, rgba.width(), rgba.height(), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int y = 0; y < rgba.height(); ++y)
        png_write_row(png, rgba.constScanLine(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("logo.png");
    const int n = 512;
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient bg(0, 0, n, n);
    bg.setColorAt(0, QColor(0x66, 0x7E, 0xEA));
    bg.setColorAt(1, QColor(0x76, 0x4B, 0xA2));
    QPainterPath tile;
    tile.addRoundedRect(QRectF(0, 0, n, n), 112, 112);
    p.fillPath(tile, bg);

    // The page.
    const QRectF page(112, 140, 288, 260);
    QPainterPath pagePath;
    pagePath.addRoundedRect(page, 40, 40);
    p.fillPath(pagePath, Qt::white);
    QPainterPath band;
    band.addRoundedRect(QRectF(page.left(), page.top(), page.width(), 80), 40, 40);
    band.addRect(QRectF(page.left(), page.top() + 40, page.width(), 40));
    p.fillPath(band.simplified(), QColor(0xE8, 0x4C, 0x3D));
    // The rings.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int x : {180, 332})
        p.drawRoundedRect(QRectF(x - 14, 108, 28, 72), 14, 14);
    // A heart on the page: the important day.
    QPainterPath heart;
    const QPointF c(256, 318);
    heart.moveTo(c.x(), c.y() + 48);
    heart.cubicTo(c.x() - 90, c.y() - 10, c.x() - 44, c.y() - 74, c.x(), c.y() - 30);
    heart.cubicTo(c.x() + 44, c.y() - 74, c.x() + 90, c.y() - 10, c.x(), c.y() + 48);
    p.fillPath(heart, QColor(0x76, 0x4B, 0xA2));
    p.end();

    QBuffer drawn;
    drawn.open(QIODevice::WriteOnly);
    image.save(&drawn, "PNG");
    drawn.close();
    drawn.open(QIODevice::ReadOnly);
    QImageReader reader(&drawn, "PNG");
    reader.setScaledSize(QSize(200, 200));
    return writeUnfilteredPng(reader.read(), out) ? 0 : 1;
}
