// A user answer and the session's stored form of it.
#include "FuzzSupport.h"
#include "User.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto json = fuzzJson(data, size);
    if (!json)
        return 0;
    User user;
    try {
        user = User::fromJson(*json);
    } catch (const Error &) {
        return 0;
    }
    // What the session saves reads back as the same user.
    FUZZ_CHECK(User::fromJson(parseJson(jsonText(user.toJson()))) == user);
    user.copyWith(std::nullopt, QStringLiteral("x"));
    return 0;
}
