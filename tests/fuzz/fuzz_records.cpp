// The history records and their pages, with the values the screens show.
#include "FuzzSupport.h"
#include "Records.h"

// Reads the fuzzed JSON as each history record type and as both page types, each in its own
// fuzzAttempt call, and returns early when the bytes are not JSON. Reminder and usage records also
// run every display getter and discard the results. They are then written out, parsed and read
// again, and the copy must keep the same id and date, so toJson and fromJson have to agree on
// those fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto json = fuzzJson(data, size);
    if (!json)
        return 0;
    fuzzAttempt([&] {
        const ReminderRecord r = ReminderRecord::fromJson(*json);
        r.statusText(), r.statusColor(), r.typeIcon(), r.typeColor(), r.formattedReminderDate(), r.reminderDaysText();
        const ReminderRecord again = ReminderRecord::fromJson(parseJson(jsonText(r.toJson())));
        FUZZ_CHECK(again.id == r.id && again.reminderDate == r.reminderDate);
    });
    fuzzAttempt([&] {
        const UsageRecord r = UsageRecord::fromJson(*json);
        r.statusText(), r.statusColor(), r.statusMessage(), r.formattedPhone(), r.formattedTime();
        const UsageRecord again = UsageRecord::fromJson(parseJson(jsonText(r.toJson())));
        FUZZ_CHECK(again.id == r.id && again.createdAt == r.createdAt);
    });
    fuzzAttempt([&] {
        const RechargeRecord r = RechargeRecord::fromJson(*json);
        r.isVip(), r.isSms(), r.isGift(), r.isAlipay(), r.isWechat();
    });
    fuzzAttempt([&] { UsageResponse::fromJson(*json); });
    fuzzAttempt([&] { RechargeResponse::fromJson(*json); });
    return 0;
}
