#pragma once

#include "DateTime.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>
#include <map>
#include <optional>

// What a screen's offline banner says. A screen notes the answer of each of
// its parts ("page", "event", "records", ...): a kept answer that stood in
// for the network, with the time it arrived, or a fresh one. The banner shows
// while any part is kept, with the oldest time; "重试" runs the screen's reload.
class OfflineNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each screen state owns its notice")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
public:
    explicit OfflineNotice(QObject *parent = nullptr);

    void setRetry(std::function<void()> retry) { m_retry = std::move(retry); }
    // storedAt: the part shows a kept answer from then; none: a fresh answer, or none at all.
    void note(const QString &part, const std::optional<DateTime> &storedAt);
    // The oldest kept answer on screen, if any.
    std::optional<DateTime> storedAt() const;
    std::optional<DateTime> storedAt(const QString &part) const;

    bool shown() const { return !m_kept.empty(); }
    QString text() const;
    // "离线 · 显示 09:30 的数据"; the date instead of the time when it is older than today.
    static QString textFor(const DateTime &storedAt, const DateTime &now);

    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    std::map<QString, DateTime> m_kept;
    std::function<void()> m_retry;
};
