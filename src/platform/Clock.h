#pragma once

#include "DateTime.h"

#include <QCoroTask>

#include <chrono>

// The one seam for "now" and for waiting. Tests install a manual clock so
// that back-offs, polls and countdowns run without real sleeping.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual DateTime now() const;
    virtual QCoro::Task<> delay(std::chrono::milliseconds duration);

    static Clock &instance();
    // Not owned; pass nullptr to return to the system clock.
    static void setInstance(Clock *clock);
};
