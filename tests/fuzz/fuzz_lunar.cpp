// Lunar to solar conversion, its fallback, and the texts of lunar dates, on
// any numbers an answer may carry.
#include "DateFormatter.h"
#include "Event.h"
#include "FuzzSupport.h"
#include "LunarCalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qint64 y = fuzzInt64(data, size, 0);
    const qint64 m = fuzzInt64(data, size, 1);
    const qint64 d = fuzzInt64(data, size, 2);
    const int year = int(uint32_t(y));
    const int month = int(uint32_t(m));
    const int day = int(uint32_t(d));

    if (const auto exact = LunarCalendar::solarDateOf(year, month, day)) {
        FUZZ_CHECK(exact->isValid() && exact->year() >= 1900 && exact->year() <= 2101);
        FUZZ_CHECK(LunarCalendar::lunarToSolar(year, month, day) == *exact);
    }
    const QDate converted = LunarCalendar::lunarToSolar(year, month, day);
    if (converted.isValid())
        FUZZ_CHECK(DateTime::holdsYear(converted.year()));
    LunarCalendar::fallbackLunarToSolar(year, month, day);
    DateFormatter::formatLunarMonth(m);
    DateFormatter::formatLunarDay(d);

    // An event holding the full 64-bit numbers, as a hand-built one could.
    Event event;
    event.date = QDate(2026, 1, 1);
    event.lunarYear = y;
    event.lunarMonth = m;
    event.lunarDay = d;
    FUZZ_CHECK(LunarCalendar::getCorrectDateForWeekday(event).isValid());
    DateFormatter::formatEventDate(event);
    event.lunarMonth.reset();
    event.solarYear = y;
    event.solarMonth = m;
    event.solarDay = d;
    FUZZ_CHECK(LunarCalendar::getCorrectDateForWeekday(event).isValid());
    DateFormatter::formatEventDate(event);
    return 0;
}
