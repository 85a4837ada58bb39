#include "Payment.h"

#include "JsonRead.h"

using namespace jsonread;

namespace {
// Text keys take whatever the server sent, written as text.
QString textOr(const Json &obj, const char *key, const QString &fallback)
{
    const Json *v = field(obj, key);
    return v ? display(*v) : fallback;
}
} // namespace

bool fitsInInt64(double value)
{
    // 2^63 is exact as a double; converting anything at or beyond it is undefined.
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0;
}

bool AlipayProduct::priceInRange() const
{
    bool ok = false;
    const double value = price.toDouble(&ok);
    return !ok || fitsInInt64(value);
}

AlipayProduct AlipayProduct::fromJson(const Json &json)
{
    requireObject(json, "product");
    AlipayProduct p;
    p.productId = textOr(json, "productId", {});
    p.type = textOr(json, "type", {}).toUpper();
    p.amount = optTruncatedInt(json, "amount").value_or(0);
    p.vipDays = optTruncatedInt(json, "vipDays").value_or(0);
    p.price = textOr(json, "price", QStringLiteral("0"));
    p.title = textOr(json, "title", {});
    return p;
}
