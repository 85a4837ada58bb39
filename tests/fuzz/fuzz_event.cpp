// An event answer: the reader, the computed date and days, the texts and
// the reference date the detail screen counts from.
#include "DateFormatter.h"
#include "Event.h"
#include "FuzzSupport.h"
#include "LunarCalendar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto json = fuzzJson(data, size);
    if (!json)
        return 0;
    Event event;
    try {
        event = Event::fromJson(*json);
    } catch (const Error &) {
        return 0;
    }
    FUZZ_CHECK(event.date.isValid());
    FUZZ_CHECK(event.elapsedDays >= 0);
    FUZZ_CHECK(LunarCalendar::getCorrectDateForWeekday(event).isValid());
    DateFormatter::formatEventDate(event);
    getCategoryName(event.category);
    // The form sent back reads again as the same event.
    const Event again = Event::fromJson(parseJson(jsonText(event.toJson())));
    FUZZ_CHECK(again.id == event.id);
    FUZZ_CHECK(again.solarYear == event.solarYear && again.lunarDay == event.lunarDay);
    FUZZ_CHECK(again.reminderConfigs.has_value() == event.reminderConfigs.has_value());
    if (event.customDataList)
        jsonText(Json(*event.customDataList));
    return 0;
}
