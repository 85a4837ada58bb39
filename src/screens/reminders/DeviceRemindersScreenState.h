#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

class QDateTime;

// "本机提醒": the switch "在本机通知我的提醒", the next five reminders the
// device will show, where it works, and what keeps it from working fully
// (no network: the kept events; no notification service on the desktop).
class DeviceRemindersScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString placeText READ placeText CONSTANT)
    // {title, when, rule, reading}, soonest first
    Q_PROPERTY(QVariantList upcoming READ upcoming NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString offlineText READ offlineText NOTIFY changed)
    Q_PROPERTY(QString serviceText READ serviceText NOTIFY changed)
public:
    static constexpr int kShown = 5;

    explicit DeviceRemindersScreenState(QObject *parent = nullptr);

    bool enabled() const;
    bool busy() const;
    QString placeText() const;
    QVariantList upcoming() const { return m_rows; }
    QString emptyText() const;
    QString offlineText() const;
    QString serviceText() const;

    // "今天 09:00", "明天 09:00", "3月12日 周四 09:00", "2027年1月3日 周日 09:00"
    static QString whenText(const QDateTime &moment, const QDate &today);

    // The switch, as the user or a screen reader set it.
    Q_INVOKABLE void setEnabled(bool on);

signals:
    void changed();

private:
    void checkService();
    // The rows, worked out once per change of the plan (a big account's plan takes milliseconds).
    void refresh();

    QVariantList m_rows;
    bool m_switching = false;
    std::optional<bool> m_serviceAvailable;
};
