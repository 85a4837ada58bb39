/*
 * Reads, writes and describes three kinds of history record from the server, plus the page type
 * that carries usage and recharge histories. Each fromJson first requires an object, then fills
 * every field through the jsonread helpers: plain fields fall back to zero or empty text and
 * optional ones stay absent. Each toJson writes the same keys back, with absent optionals as null.
 * The display helpers use only the status, type, phone and date fields, so they can be called on
 * any parsed record in any order.
 */
#include "Records.h"

#include "Error.h"
#include "JsonRead.h"

using namespace jsonread;

namespace {
// Status colours shared by ReminderRecord and UsageRecord, so the same status gets the same colour
// in both histories.
constexpr quint32 kGreen = 0xFF4CD964;
constexpr quint32 kOrange = 0xFFFF9500;
constexpr quint32 kRed = 0xFFFF3B30;

// Zero-pads to two digits for formattedTime: 5 gives "05" and 12 stays "12".
QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
} // namespace

// ---------------------------------------------------------------- ReminderRecord

ReminderRecord ReminderRecord::fromJson(const Json &json)
{
    requireObject(json, "reminderRecord");
    ReminderRecord r;
    // Unlike UsageRecord, which uses intOr, id and eventId are read through optTruncatedInt and
    // fall back to 0 when it yields nothing.
    r.id = optTruncatedInt(json, "id").value_or(0);
    r.eventId = optTruncatedInt(json, "eventId").value_or(0);
    r.eventTitle = stringOr(json, "eventTitle");
    r.reminderDate = stringOr(json, "reminderDate");
    r.reminderType = stringOr(json, "reminderType");
    r.reminderTypeText = stringOr(json, "reminderTypeText");
    r.status = stringOr(json, "status");
    r.reminderConfigId = optTruncatedInt(json, "reminderConfigId");
    r.reminderDays = optInt(json, "reminderDays");
    r.reminderTime = optString(json, "reminderTime");
    r.reminderOrder = optInt(json, "reminderOrder");
    r.smsResult = optString(json, "smsResult");
    r.voiceResult = optString(json, "voiceResult");
    r.emailResult = optString(json, "emailResult");
    r.wechatResult = optString(json, "wechatResult");
    r.errorMessage = optString(json, "errorMessage");
    r.resultSummary = optString(json, "resultSummary");
    r.createdAt = optString(json, "createdAt");
    r.updatedAt = optString(json, "updatedAt");
    return r;
}

// Writes every key on each call, so a record read and written back keeps the same key set; absent
// optionals appear as null rather than being dropped.
Json ReminderRecord::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["eventId"] = eventId;
    j["eventTitle"] = ss(eventTitle);
    j["reminderDate"] = ss(reminderDate);
    j["reminderType"] = ss(reminderType);
    j["reminderTypeText"] = ss(reminderTypeText);
    j["status"] = ss(status);
    j["reminderConfigId"] = orNull(reminderConfigId);
    j["reminderDays"] = orNull(reminderDays);
    j["reminderTime"] = orNull(reminderTime);
    j["reminderOrder"] = orNull(reminderOrder);
    j["smsResult"] = orNull(smsResult);
    j["voiceResult"] = orNull(voiceResult);
    j["emailResult"] = orNull(emailResult);
    j["wechatResult"] = orNull(wechatResult);
    j["errorMessage"] = orNull(errorMessage);
    j["resultSummary"] = orNull(resultSummary);
    j["createdAt"] = orNull(createdAt);
    j["updatedAt"] = orNull(updatedAt);
    return j;
}

QString ReminderRecord::statusText() const
{
    // One status gives three outcomes: SENT is success, SUBMITTED is still in flight, and every
    // other value, including an empty or unknown status, reads as failure.
    if (isSent())
        return QStringLiteral("成功");
    return isSubmitted() ? QStringLiteral("发送中") : QStringLiteral("失败");
}

quint32 ReminderRecord::statusColor() const
{
    // Uses the same three-way split as statusText, so the text and the colour never disagree.
    if (isSent())
        return kGreen;
    return isSubmitted() ? kOrange : kRed;
}

QString ReminderRecord::typeIcon() const
{
    // Upper-casing makes the match case-insensitive, so "sms" and "Sms" both give "sms"; any other
    // type falls through to the generic "notifications" icon.
    const QString t = reminderType.toUpper();
    if (t == QLatin1String("SMS"))
        return QStringLiteral("sms");
    if (t == QLatin1String("VOICE"))
        return QStringLiteral("phone");
    if (t == QLatin1String("EMAIL"))
        return QStringLiteral("email");
    if (t == QLatin1String("WECHAT"))
        return QStringLiteral("chat");
    return QStringLiteral("notifications");
}

quint32 ReminderRecord::typeColor() const
{
    // Uses the same case-insensitive match as typeIcon; an unknown type gets the final default
    // colour.
    const QString t = reminderType.toUpper();
    if (t == QLatin1String("SMS"))
        return 0xFF4CD964;
    if (t == QLatin1String("VOICE"))
        return 0xFF5AC8FA;
    if (t == QLatin1String("EMAIL"))
        return 0xFFFF9500;
    if (t == QLatin1String("WECHAT"))
        return 0xFF1AAD19;
    return 0xFF999999;
}

QString ReminderRecord::formattedReminderDate() const
{
    if (reminderDate.isEmpty())
        return {};
    // Reshapes a timestamp for display: "YYYY-MM-DDTHH:MM:SS" becomes "YYYY-MM-DD HH:MM", because
    // each T becomes a blank and left(16) drops the seconds; a shorter value is returned whole.
    QString s = reminderDate;
    s.replace(QLatin1Char('T'), QLatin1Char(' '));
    return s.left(16);
}

QString ReminderRecord::reminderDaysText() const
{
    // An absent offset and an offset of 0 both mean the event day itself; 3 gives "提前3天".
    if (!reminderDays || *reminderDays == 0)
        return QStringLiteral("当天");
    return QStringLiteral("提前%1天").arg(*reminderDays);
}

// ---------------------------------------------------------------- UsageRecord

QString usageTypeText(UsageType type)
{
    // Every value other than sms maps to the voice text, so the result is always one of two
    // strings.
    return type == UsageType::sms ? QStringLiteral("UsageType.sms") : QStringLiteral("UsageType.voice");
}

UsageRecord UsageRecord::fromJson(const Json &json)
{
    requireObject(json, "usageRecord");
    UsageRecord r;
    // Numeric fields default to 0 through intOr; createdAt is parsed as a DateTime so that
    // formattedTime can take it apart.
    r.id = intOr(json, "id", 0);
    r.userId = intOr(json, "userId", 0);
    r.type = stringOr(json, "type");
    r.amount = intOr(json, "amount", 0);
    r.balanceBefore = intOr(json, "balanceBefore", 0);
    r.balanceAfter = intOr(json, "balanceAfter", 0);
    r.phone = stringOr(json, "phone");
    r.eventId = optInt(json, "eventId");
    r.reminderRecordId = optInt(json, "reminderRecordId");
    r.eventTitle = optString(json, "eventTitle");
    r.status = stringOr(json, "status");
    r.errorMessage = optString(json, "errorMessage");
    r.createdAt = optDateTime(json, "createdAt");
    return r;
}

Json UsageRecord::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["userId"] = userId;
    j["type"] = ss(type);
    j["amount"] = amount;
    j["balanceBefore"] = balanceBefore;
    j["balanceAfter"] = balanceAfter;
    j["phone"] = ss(phone);
    j["eventId"] = orNull(eventId);
    j["reminderRecordId"] = orNull(reminderRecordId);
    j["eventTitle"] = orNull(eventTitle);
    j["status"] = ss(status);
    j["errorMessage"] = orNull(errorMessage);
    j["createdAt"] = orNull(createdAt);
    return j;
}

QString UsageRecord::statusText() const
{
    if (isSuccess())
        return QStringLiteral("成功");
    return isSubmitted() ? QStringLiteral("发送中") : QStringLiteral("失败");
}

quint32 UsageRecord::statusColor() const
{
    if (isSuccess())
        return kGreen;
    return isSubmitted() ? kOrange : kRed;
}

std::optional<QString> UsageRecord::statusMessage() const
{
    // SUBMITTED always gets the fixed waiting message, even when an error text is present. A
    // failure shows the server's error only when that error is non-empty, and success yields
    // nothing.
    if (isSubmitted())
        return QStringLiteral("已提交运营商，等待送达回执");
    if (!isSuccess() && errorMessage && !errorMessage->isEmpty())
        return errorMessage;
    return std::nullopt;
}

QString UsageRecord::formattedPhone() const
{
    // Masks the middle four digits only for 11-character numbers, so "12345678901" becomes
    // "123****8901"; any other length, including empty, is shown unchanged.
    if (phone.size() != 11)
        return phone;
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

QString UsageRecord::formattedTime() const
{
    // A missing timestamp gives empty text rather than a placeholder.
    if (!createdAt)
        return {};
    const QDateTime t = createdAt->toQDateTime();
    // The unpadded year fills %1, then the multi-argument arg fills %2 to %5 in order with the
    // padded month, day, hour and minute.
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(t.date().year())
        .arg(two(t.date().month()), two(t.date().day()), two(t.time().hour()), two(t.time().minute()));
}

// ---------------------------------------------------------------- RechargeRecord

RechargeRecord RechargeRecord::fromJson(const Json &json)
{
    requireObject(json, "rechargeRecord");
    RechargeRecord r;
    r.id = intOr(json, "id", 0);
    r.userId = intOr(json, "userId", 0);
    r.productId = stringOr(json, "productId");
    // Upper-cased here so that isVip and isSms can compare against upper-case literals.
    r.type = stringOr(json, "type").toUpper();
    r.amount = intOr(json, "amount", 0);
    r.appleTransactionId = optString(json, "appleTransactionId");
    r.alipayTradeNo = optString(json, "alipayTradeNo");
    r.channel = optString(json, "channel");
    r.environment = optString(json, "environment");
    r.purchaseDate = optDateTime(json, "purchaseDate");
    r.expiresDate = optDateTime(json, "expiresDate");
    r.status = stringOr(json, "status");
    r.errorMessage = optString(json, "errorMessage");
    r.createdAt = optDateTime(json, "createdAt");
    return r;
}

bool RechargeRecord::isGift() const
{
    // Either field may carry the marker. An absent optional never equals the literal, so a record
    // with neither field is not a gift.
    return channel == QStringLiteral("REFERRAL") || environment == QStringLiteral("REFERRAL");
}

bool RechargeRecord::isAlipay() const
{
    return channel == QStringLiteral("ALIPAY") || environment == QStringLiteral("ALIPAY");
}

bool RechargeRecord::isWechatToken(const std::optional<QString> &value)
{
    // An absent value becomes empty text and matches nothing. Otherwise the match ignores case and
    // accepts the listed spellings or anything starting with WECHAT or WXPAY; for example,
    // "wechat_app" upper-cases to "WECHAT_APP" and matches.
    const QString v = value.value_or(QString()).toUpper();
    return v == QLatin1String("WECHAT") || v == QLatin1String("WECHATPAY") || v == QLatin1String("WXPAY")
        || v == QLatin1String("WX_PAY") || v.startsWith(QLatin1String("WECHAT")) || v.startsWith(QLatin1String("WXPAY"));
}

bool RechargeRecord::isWechat() const { return isWechatToken(channel) || isWechatToken(environment); }

// ---------------------------------------------------------------- pages

template<typename Record>
RecordPage<Record> RecordPage<Record>::fromJson(const Json &json)
{
    requireObject(json, "page");
    RecordPage page;
    // A missing content key leaves the page empty, but a present non-list throws. Each item is
    // parsed by the record type's own fromJson, so one item that throws fails the whole page.
    if (const Json *content = field(json, "content")) {
        if (!content->is_array())
            throw typeError(QStringLiteral("\"content\" must be a list"));
        for (const Json &item : *content)
            page.content.push_back(Record::fromJson(item));
    }
    // These fallbacks match the struct's initialisers: page 0, size 10, totalPages 1.
    page.page = intOr(json, "page", 0);
    page.size = intOr(json, "size", 10);
    page.totalElements = intOr(json, "totalElements", 0);
    page.totalPages = intOr(json, "totalPages", 1);
    page.hasNext = boolOr(json, "hasNext", false);
    page.hasPrevious = boolOr(json, "hasPrevious", false);
    return page;
}

// Explicit instantiations for the two page types the header declares extern; other files link
// against these, so a new record type needs a line here and one in the header.
template struct RecordPage<UsageRecord>;
template struct RecordPage<RechargeRecord>;
