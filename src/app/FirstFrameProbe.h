#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>

class QQuickWindow;

// Times the first frame of a window for the self-test. The time is taken when
// the frame is swapped (on the render thread, if there is one); `finished`
// comes `settle` later, so that warnings of bindings that settle after the
// first frame still count, without that wait being part of the figure.
// Qt only: the bare window of the start-up figures compiles it in too.
class FirstFrameProbe : public QObject
{
    Q_OBJECT
public:
    // Waits `duration`, then calls `then`; a plain timer unless given.
    using Wait = std::function<void(std::chrono::milliseconds duration, std::function<void()> then)>;

    // elapsedMs: milliseconds since the process started; called once, when the frame is swapped.
    FirstFrameProbe(QQuickWindow *window, std::function<qint64()> elapsedMs, std::chrono::milliseconds settle,
                    QObject *parent = nullptr, Wait wait = {});

signals:
    // peakRssKiB: the process's peak resident set (VmHWM) when the frame was swapped, 0 if unknown.
    void finished(qint64 firstFrameMs, qint64 peakRssKiB);

private:
    void settleAndReport();

    std::function<qint64()> m_elapsedMs;
    std::chrono::milliseconds m_settle;
    Wait m_wait;
    std::atomic<qint64> m_firstFrameMs{-1};
    std::atomic<qint64> m_peakRssKiB{0};
};
