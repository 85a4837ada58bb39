/*
 * Returns the system time and timer waits, unless a clock installed with setInstance stands in for
 * both.
 */
#include "Clock.h"

#include <QCoroTimer>

namespace {
Clock *g_installed = nullptr;
}

DateTime Clock::now() const
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return DateTime::fromMicros(us.count(), false);
}

QCoro::Task<> Clock::delay(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

Clock &Clock::instance()
{
    static Clock system;
    // The installed clock is checked on every call, so setting nullptr returns at once to the
    // static system clock.
    return g_installed ? *g_installed : system;
}

void Clock::setInstance(Clock *clock) { g_installed = clock; }
