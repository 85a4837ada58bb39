#pragma once

// Shared set-up of the libFuzzer targets: a fixed "now", UTC as the local
// zone (so a local date-time reads back as written), the app's debug log
// off (it would cost more than the reading itself), and a check that stops
// the run on the first broken invariant. Each target is one source file
// that includes this header once.

#include "Clock.h"
#include "Error.h"
#include "Json.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#define FUZZ_CHECK(cond)                                                                                   \
    do {                                                                                                   \
        if (!(cond)) {                                                                                     \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__);              \
            std::abort();                                                                                  \
        }                                                                                                  \
    } while (0)

class FixedClock : public Clock
{
public:
    DateTime now() const override { return DateTime::fromMicros(1'773'136'800'000'000LL); } // 2026-03-10T10:00:00Z
};

inline void fuzzInit()
{
    setenv("TZ", "UTC", 1);
    tzset();
    QLoggingCategory::setFilterRules(QStringLiteral("vantelo.*=false"));
    static FixedClock clock;
    Clock::setInstance(&clock);
}

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzInit();
    return 0;
}

// Runs one reading; a refusal with the app's own error is an expected outcome.
template<typename F>
void fuzzAttempt(F &&read)
{
    try {
        read();
    } catch (const Error &) {
    }
}

inline QString fuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input read as JSON; nothing when the reader refuses it with its own error.
inline std::optional<Json> fuzzJson(const uint8_t *data, size_t size)
{
    try {
        return parseJson(fuzzText(data, size));
    } catch (const Error &) {
        return std::nullopt;
    }
}

// Little-endian 64-bit integers from the start of the input, 0 past its end.
inline qint64 fuzzInt64(const uint8_t *data, size_t size, size_t index)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) {
        const size_t at = index * 8 + i;
        if (at < size)
            v |= uint64_t(data[at]) << (8 * i);
    }
    qint64 out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}
