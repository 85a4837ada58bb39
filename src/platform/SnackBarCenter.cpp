/*
 * Turns requests from C++ and QML into signals for the root view. One process-wide instance serves
 * them all, and QML never takes ownership of it.
 */
#include "SnackBarCenter.h"

void SnackBarCenter::show(const QString &text, quint32 argb, int durationMs, bool floating, const QString &icon)
{
    // A colour of 0 becomes an invalid QColor; kGreen passes through as opaque green.
    emit requested(text, argb == 0 ? QColor() : QColor::fromRgba(argb), durationMs, floating, icon);
}

void SnackBarCenter::announce(const QString &text)
{
    emit announcementRequested(text);
}

SnackBarCenter &SnackBarCenter::instance()
{
    // Allocated once and never deleted, so it outlives any engine that holds it.
    static SnackBarCenter *center = new SnackBarCenter(nullptr);
    return *center;
}

SnackBarCenter *SnackBarCenter::create(QQmlEngine *, QJSEngine *)
{
    SnackBarCenter *c = &instance();
    QJSEngine::setObjectOwnership(c, QJSEngine::CppOwnership);
    return c;
}
