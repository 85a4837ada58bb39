/*
 * Computes the text factor as the application font's size over the system font's, times the
 * environment multiplier. The factor is recomputed whenever the application font changes, and
 * factorChanged fires only on a real change.
 */
#include "TextScale.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

namespace {
qreal sizeOf(const QFont &font, bool points)
{
    return points ? font.pointSizeF() : qreal(font.pixelSize());
}
} // namespace

TextScale::TextScale(QObject *parent) : QObject(parent)
{
    bool ok = false;
    // A value that does not parse, is zero or is negative leaves the multiplier at 1.
    const qreal extra = qEnvironmentVariable("VANTELO_TEXT_SCALE").toDouble(&ok);
    if (ok && extra > 0)
        m_extra = extra;
    update();
    connect(qGuiApp, &QGuiApplication::fontChanged, this, &TextScale::update);
}

qreal TextScale::factorFor(const QFont &application, const QFont &system, qreal extra)
{
    const bool points = application.pointSizeF() > 0 && system.pointSizeF() > 0;
    if (!points && (application.pixelSize() <= 0 || system.pixelSize() <= 0))
        return std::clamp(extra, 0.75, 2.0); // one in points, one in pixels: no common measure
    const qreal app = sizeOf(application, points);
    const qreal sys = sizeOf(system, points);
    // For example, 13 pt against 10 pt with a multiplier of 1 gives 1.3. Against 10 pt, 30 pt
    // gives 3, which is clamped to 2.
    const qreal ratio = app > 0 && sys > 0 ? app / sys : 1.0;
    // Past these the screens no longer fit a phone.
    return std::clamp(ratio * extra, 0.75, 2.0);
}

void TextScale::update()
{
    const qreal next = factorFor(QGuiApplication::font(), QFontDatabase::systemFont(QFontDatabase::GeneralFont), m_extra);
    // qFuzzyCompare is usable here because both values are at least 0.75 and never zero.
    if (qFuzzyCompare(next, m_factor))
        return;
    m_factor = next;
    emit factorChanged();
}
