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
class FirstFrameProbe : public QObject
{
    Q_OBJECT
public:
    // elapsedMs: milliseconds since the process started; called once, when the frame is swapped.
    FirstFrameProbe(QQuickWindow *window, std::function<qint64()> elapsedMs, std::chrono::milliseconds settle,
                    QObject *parent = nullptr);

signals:
    void finished(qint64 firstFrameMs);

private:
    void settleAndReport();

    std::function<qint64()> m_elapsedMs;
    std::chrono::milliseconds m_settle;
    std::atomic<qint64> m_firstFrameMs{-1};
};
