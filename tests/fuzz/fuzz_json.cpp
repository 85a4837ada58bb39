// The JSON reader and the log masking on any text.
#include "FuzzSupport.h"
#include "LogMask.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    maskSecrets(text);
    const auto json = fuzzJson(data, size);
    if (!json)
        return 0;
    // What was read writes out and reads back the same.
    const QString written = jsonText(*json);
    FUZZ_CHECK(parseJson(written) == *json);
    const Json masked = maskSecrets(*json);
    FUZZ_CHECK(masked.type() == json->type());
    jsonText(masked);
    return 0;
}
