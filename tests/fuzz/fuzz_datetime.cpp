// ISO-8601 reading and writing, and calendar arithmetic on any three numbers.
#include "DateTime.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    const auto parsed = DateTime::parse(text);
    // The usual shape is read by hand and every other by the general
    // pattern; a sign before the year sends any text to the pattern.
    if (!text.isEmpty() && text[0] >= u'0' && text[0] <= u'9')
        FUZZ_CHECK(DateTime::parse(QLatin1Char('+') + text) == parsed);
    if (parsed) {
        FUZZ_CHECK(parsed->isValid());
        FUZZ_CHECK(DateTime::holdsYear(parsed->date().year()));
        // Written and read again: the same instant in the same zone.
        const auto again = DateTime::parse(parsed->toIso8601());
        FUZZ_CHECK(again && *again == *parsed);
    }
    const QDate carried = carriedDate(fuzzInt64(data, size, 0), fuzzInt64(data, size, 1), fuzzInt64(data, size, 2));
    if (carried.isValid()) {
        FUZZ_CHECK(DateTime::holdsYear(carried.year()));
        FUZZ_CHECK(DateTime::local(carried.year(), carried.month(), carried.day()).isValid());
    }
    return 0;
}
