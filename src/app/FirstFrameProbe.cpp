#include "FirstFrameProbe.h"

#include "Clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickWindow>

FirstFrameProbe::FirstFrameProbe(QQuickWindow *window, std::function<qint64()> elapsedMs,
                                 std::chrono::milliseconds settle, QObject *parent)
    : QObject(parent)
    , m_elapsedMs(std::move(elapsedMs))
    , m_settle(settle)
{
    // Direct: the time of the swap itself, not of the moment this thread gets to it.
    connect(window, &QQuickWindow::frameSwapped, this, [this] {
        m_firstFrameMs = m_elapsedMs();
        QMetaObject::invokeMethod(this, &FirstFrameProbe::settleAndReport, Qt::QueuedConnection);
    }, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
}

void FirstFrameProbe::settleAndReport()
{
    [](QPointer<FirstFrameProbe> self) -> QCoro::Task<> {
        co_await Clock::instance().delay(self->m_settle);
        if (self)
            emit self->finished(self->m_firstFrameMs);
    }(this);
}
