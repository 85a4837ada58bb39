// ISO-8601 reading and writing, and calendar arithmetic on any three numbers.
#include "DateTime.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = DateTime::parse(fuzzText(data, size));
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
