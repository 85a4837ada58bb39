#pragma once

#include "DateTime.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <chrono>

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
    // From "重试" until the screen's parts have answered again (and at least
    // kMinRetryBusy, so the tap is seen to do something).
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)
public:
    static constexpr std::chrono::milliseconds kMinRetryBusy{600};
    // A reload that never notes an answer still ends the busy state (the
    // requests' own time-out is 10 s).
    static constexpr std::chrono::milliseconds kMaxRetryBusy{12000};

    explicit OfflineNotice(QObject *parent = nullptr);

    void setRetry(std::function<void()> retry) { m_retry = std::move(retry); }
    // storedAt: the part shows a kept answer from then; none: a fresh answer, or none at all.
    void note(const QString &part, const std::optional<DateTime> &storedAt);
    // The oldest kept answer on screen, if any.
    std::optional<DateTime> storedAt() const;
    std::optional<DateTime> storedAt(const QString &part) const;

    bool shown() const { return !m_kept.empty(); }
    bool retrying() const { return m_retrying; }
    QString text() const;
    // "离线 · 显示 09:30 的数据"; the date instead of the time when it is older than today.
    static QString textFor(const DateTime &storedAt, const DateTime &now);

    // Runs the screen's reload; when its answers are still kept ones, the
    // banner stays and "仍然无法连接" is said.
    Q_INVOKABLE void retry();

signals:
    void changed();

private:
    void endRetryWhenDone();

    std::map<QString, DateTime> m_kept;
    std::function<void()> m_retry;
    bool m_retrying = false;
    bool m_retryAnswered = false;
    bool m_retryShownLongEnough = false;
    int m_retryGeneration = 0;
};
