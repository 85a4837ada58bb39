/*
 * Encodes the text once per change into a square grid of dark and light modules, then paints that
 * grid on each repaint. setText fills the module count and a flat row-major flag vector, and paint
 * reads it through isDark.
 */
#include "QrCodeItem.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

QrCodeItem::QrCodeItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    // Antialiasing off keeps module edges hard.
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_width = 0;
    m_dark.clear();
    if (!text.isEmpty()) {
        const QByteArray bytes = text.toUtf8();
        // The UTF-8 bytes are encoded as 8-bit data, and the unique_ptr frees the libqrencode
        // result on every path.
        std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
        // If encoding fails, the width stays 0 and the grid stays empty, so paint draws only
        // white.
        if (code) {
            m_width = code->width;
            m_dark.resize(size_t(m_width) * size_t(m_width));
            // Only the lowest bit of each libqrencode byte marks a dark module; the other bits are
            // dropped.
            for (size_t i = 0; i < m_dark.size(); ++i)
                m_dark[i] = code->data[i] & 1;
        }
    }
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter *painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (m_width == 0)
        return;
    // Whole pixels per module keep every module square and sharp.
    const qreal side = std::min(width(), height());
    // Each module is at least one pixel, so a code with more modules than the item has pixels
    // overflows the item rather than vanishing.
    const qreal module = std::max<qreal>(1.0, std::floor(side / m_width));
    const qreal drawn = module * m_width;
    // Example: a 300×200 item with 25 modules gives module 8, drawn 200, x0 50 and y0 0.
    const qreal x0 = std::round((width() - drawn) / 2);
    const qreal y0 = std::round((height() - drawn) / 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(Qt::black);
    for (int y = 0; y < m_width; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (isDark(x, y))
                painter->drawRect(QRectF(x0 + x * module, y0 + y * module, module, module));
        }
    }
}
