#pragma once

#include <QColor>
#include <QObject>
#include <QQmlEngine>

// Snack-bar messages at the bottom of the screen. States ask for one; the root
// view shows it, so a message outlives the screen that closed right after it.
// Both reach a screen reader as they appear; announce() says a change that a
// sighted user notices on the screen itself (a countdown's end) without a bar.
class SnackBarCenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr quint32 kGreen = 0xFF4CAF50;
    static constexpr quint32 kRed = 0xFFF44336;

    // No default constructor: QML must take the app's instance from create().
    explicit SnackBarCenter(QObject *parent) : QObject(parent) {}

    // colour 0 means the toolkit's default look; durations in milliseconds;
    // icon: a Material icon name drawn in white before the text, or empty.
    Q_INVOKABLE void show(const QString &text, quint32 argb = 0, int durationMs = 4000, bool floating = false,
                          const QString &icon = {});
    Q_INVOKABLE void announce(const QString &text);

    static SnackBarCenter &instance();
    static SnackBarCenter *create(QQmlEngine *, QJSEngine *);

signals:
    void requested(const QString &text, const QColor &color, int durationMs, bool floating, const QString &icon);
    void announcementRequested(const QString &text);
};
