#include "WakeTimer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <ctime>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>

#include <cerrno>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {
// What identifies the zone /etc/localtime names: its link and the file's size and time.
QString zoneFingerprint()
{
    const QFileInfo link(QStringLiteral("/etc/localtime"));
    const QFileInfo target(link.canonicalFilePath());
    return link.symLinkTarget() + QLatin1Char('|') + QString::number(target.size()) + QLatin1Char('|')
        + QString::number(target.lastModified().toMSecsSinceEpoch());
}

// A new /etc/localtime replaces the link (a rename in /etc), which a watch on
// the file itself never sees: the folder is watched, and only a different
// zone counts. A zone in TZ is the process's own and cannot change.
class ZoneWatch : public QObject
{
public:
    template<typename Changed>
    ZoneWatch(QObject *parent, Changed changed)
        : QObject(parent)
        , m_fingerprint(zoneFingerprint())
    {
        if (qEnvironmentVariableIsSet("TZ"))
            return;
        m_watcher.addPath(QStringLiteral("/etc"));
        if (QFileInfo::exists(QStringLiteral("/etc/localtime")))
            m_watcher.addPath(QStringLiteral("/etc/localtime"));
        auto check = [this, changed] {
            const QString now = zoneFingerprint();
            if (now == m_fingerprint)
                return;
            m_fingerprint = now;
            ::tzset(); // the C library reads the zone again
            changed();
        };
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, check);
        connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, check);
    }

private:
    QFileSystemWatcher m_watcher;
    QString m_fingerprint;
};

#ifdef Q_OS_LINUX
class TimerFdWakeTimer : public WakeTimer
{
public:
    explicit TimerFdWakeTimer(QObject *parent)
        : WakeTimer(parent)
        , m_fd(::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        new ZoneWatch(this, [this] { emit clockChanged(); });
        if (m_fd < 0) {
            qWarning("timerfd_create failed: %s", std::strerror(errno));
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { onReadable(); });
    }
    ~TimerFdWakeTimer() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void wakeAt(std::optional<qint64> moment) override
    {
        m_armed = moment;
        if (m_fd < 0)
            return;
        itimerspec spec{};
        // 0 disarms a timerfd: a moment at the epoch itself is long past anyway.
        spec.it_value.tv_sec = moment ? std::max<qint64>(*moment, 1) : 0;
        if (::timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0)
            qWarning("timerfd_settime failed: %s", std::strerror(errno));
    }
    std::optional<qint64> armedAt() const override { return m_armed; }

private:
    void onReadable()
    {
        quint64 expirations = 0;
        const ssize_t n = ::read(m_fd, &expirations, sizeof expirations);
        if (n == ssize_t(sizeof expirations)) {
            m_armed.reset();
            emit woke();
        } else if (n < 0 && errno == ECANCELED) {
            // The clock was set: the timer stays armed for the old reading of the moment.
            emit clockChanged();
        }
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::optional<qint64> m_armed;
};
#endif

// Elsewhere: an ordinary timer, checked again at least every hour so that a
// clock set by hand is noticed within the hour.
class PlainWakeTimer : public WakeTimer
{
public:
    explicit PlainWakeTimer(QObject *parent)
        : WakeTimer(parent)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (!m_armed)
                return;
            if (QDateTime::currentSecsSinceEpoch() >= *m_armed) {
                m_armed.reset();
                emit woke();
            } else {
                emit clockChanged();
            }
        });
        new ZoneWatch(this, [this] { emit clockChanged(); });
    }
    void wakeAt(std::optional<qint64> moment) override
    {
        m_armed = moment;
        m_timer.stop();
        if (!moment)
            return;
        const qint64 ms = std::clamp<qint64>((*moment - QDateTime::currentSecsSinceEpoch()) * 1000, 0, 3600 * 1000);
        m_timer.start(int(ms));
    }
    std::optional<qint64> armedAt() const override { return m_armed; }

private:
    QTimer m_timer;
    std::optional<qint64> m_armed;
};
} // namespace

std::unique_ptr<WakeTimer> WakeTimer::system(QObject *parent)
{
#ifdef Q_OS_LINUX
    return std::make_unique<TimerFdWakeTimer>(parent);
#else
    return std::make_unique<PlainWakeTimer>(parent);
#endif
}
