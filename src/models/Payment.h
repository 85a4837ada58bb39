#pragma once

#include "Json.h"

#include <QMetaType>
#include <QString>

#include <optional>

// One item the server sells: membership days or a pack of SMS or call minutes.
struct AlipayProduct
{
    QString productId;
    QString type;       // "VIP", "SMS" or "VOICE", upper case
    qint64 amount = 0;  // SMS count or call minutes
    qint64 vipDays = 0; // membership days
    QString price;      // yuan, exactly as the server sends it
    QString title;

    // Missing keys take their defaults; an "amount" or "vipDays" that is not a number raises.
    static AlipayProduct fromJson(const Json &json);
    // False when the price is a number a 64-bit integer cannot hold (1e19):
    // such a product cannot be shown or sold and counts as malformed.
    bool priceInRange() const;

    bool operator==(const AlipayProduct &) const = default;
};

// Whether a number converts to a 64-bit integer without overflow (NaN and
// infinities do not).
bool fitsInInt64(double value);

// A QR order as the server made it.
struct AlipayQrOrder
{
    QString orderNo;
    QString qrCode; // the payload to draw; never logged
};

// One finished payment attempt, as the result stream delivers it.
struct IapResult
{
    bool success = false;
    QString message;
    std::optional<QString> orderNo;
    QString productTitle;
    QString productPrice;
    QString productType;

    bool operator==(const IapResult &) const = default;
};

Q_DECLARE_METATYPE(AlipayProduct)
