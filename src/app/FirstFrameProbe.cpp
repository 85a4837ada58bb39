#include "FirstFrameProbe.h"

#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace {
// "VmHWM:   61234 kB" of /proc/self/status (Linux); 0 elsewhere.
qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// For the memory comparison of tools/bench: VANTELO_SMAPS_AT_FRAME=FILE copies
// /proc/self/smaps there when the first frame is swapped.
void copyMapsIfAsked()
{
    const QString target = qEnvironmentVariable("VANTELO_SMAPS_AT_FRAME");
    if (target.isEmpty())
        return;
    QFile maps(QStringLiteral("/proc/self/smaps"));
    QFile out(target);
    if (maps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(maps.readAll());
}
} // namespace

FirstFrameProbe::FirstFrameProbe(QQuickWindow *window, std::function<qint64()> elapsedMs,
                                 std::chrono::milliseconds settle, QObject *parent, Wait wait)
    : QObject(parent)
    , m_elapsedMs(std::move(elapsedMs))
    , m_settle(settle)
    , m_wait(std::move(wait))
{
    // Direct: the time of the swap itself, not of the moment this thread gets to it.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        m_firstFrameMs = m_elapsedMs();
        m_peakRssKiB = peakRssKiB();
        copyMapsIfAsked();
        QMetaObject::invokeMethod(this, &FirstFrameProbe::settleAndReport, Qt::QueuedConnection);
    }, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

void FirstFrameProbe::settleAndReport()
{
    if (m_wait) {
        m_wait(m_settle, [self = QPointer(this)] {
            if (self)
                emit self->finished(self->m_firstFrameMs, self->m_peakRssKiB);
        });
        return;
    }
    QTimer::singleShot(m_settle, this, [this] { emit finished(m_firstFrameMs, m_peakRssKiB); });
}
