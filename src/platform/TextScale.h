#pragma once

#include <QObject>
#include <QQmlEngine>

// How much larger than the platform's own text the app draws its text: the
// application font against the system font (a user or a tool that enlarges
// the application font by 30 % gets 1.3), times VANTELO_TEXT_SCALE when set.
// Views size their text through Theme.sp(); icons and boxes keep their size.
class TextScale : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal factor READ factor NOTIFY factorChanged)
public:
    explicit TextScale(QObject *parent = nullptr);

    qreal factor() const { return m_factor; }
    // The factor for an application font and a system font; fonts sized in
    // points are compared in points, others in pixels.
    static qreal factorFor(const QFont &application, const QFont &system, qreal extra);

signals:
    void factorChanged();

private:
    void update();

    qreal m_factor = 1.0;
    qreal m_extra = 1.0;
};
