// Token payload reading: the input as a whole token text, and as the
// payload of a well-formed three-part token.
#include "FuzzSupport.h"
#include "JwtUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    JwtUtils::getExpiresInFromToken(text);
    JwtUtils::getUserIdFromToken(text);

    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString token = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2ln");
    const auto lifetime = JwtUtils::getExpiresInFromToken(token);
    const auto id = JwtUtils::getUserIdFromToken(token);
    if (lifetime || id)
        FUZZ_CHECK(JwtUtils::decodePayload(token).is_object());
    return 0;
}
