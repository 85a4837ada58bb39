/*
 * Declares the record types of the reminder, usage and recharge histories and the page template
 * that carries a list of them. Status and type are kept as the server's raw strings. The inline
 * predicates compare those strings with fixed upper-case literals, and the display helpers in
 * Records.cpp build on the predicates.
 */
#pragma once

#include "DateTime.h"
#include "Json.h"

#include <QString>

#include <optional>
#include <vector>

// One attempt of the server to deliver a reminder of an event.
struct ReminderRecord
{
    qint64 id = 0;
    qint64 eventId = 0;
    QString eventTitle;
    // Kept as the server's raw text; formattedReminderDate reshapes it for display.
    QString reminderDate;
    QString reminderType;
    QString reminderTypeText;
    QString status;
    std::optional<qint64> reminderConfigId;
    // Days before the event; absent and 0 both mean the event day itself.
    std::optional<qint64> reminderDays;
    std::optional<QString> reminderTime;
    std::optional<qint64> reminderOrder;
    std::optional<QString> smsResult, voiceResult, emailResult, wechatResult;
    std::optional<QString> errorMessage;
    std::optional<QString> resultSummary;
    std::optional<QString> createdAt, updatedAt;

    static ReminderRecord fromJson(const Json &json);
    Json toJson() const;

    // Exact, case-sensitive comparisons: a lower-case "sent" counts as neither sent nor submitted,
    // so it shows as failed.
    bool isSent() const { return status == QLatin1String("SENT"); }
    bool isSubmitted() const { return status == QLatin1String("SUBMITTED"); }
    QString statusText() const;
    quint32 statusColor() const;
    QString typeIcon() const; // a Material icon name
    quint32 typeColor() const;
    QString formattedReminderDate() const;
    QString reminderDaysText() const;
};

enum class UsageType { sms, voice };
QString usageTypeText(UsageType type); // "UsageType.sms"

// One SMS sent or one call made for a reminder, and its charge.
struct UsageRecord
{
    qint64 id = 0;
    qint64 userId = 0;
    QString type;
    qint64 amount = 0;
    qint64 balanceBefore = 0;
    qint64 balanceAfter = 0;
    QString phone;
    std::optional<qint64> eventId;
    std::optional<qint64> reminderRecordId;
    std::optional<QString> eventTitle;
    QString status;
    std::optional<QString> errorMessage;
    std::optional<DateTime> createdAt;

    static UsageRecord fromJson(const Json &json);
    Json toJson() const;

    bool isSms() const { return type == QLatin1String("SMS"); }
    bool isSubmitted() const { return status == QLatin1String("SUBMITTED"); }
    // Accepts both SENT and SUCCESS, while ReminderRecord::isSent accepts only SENT.
    bool isSuccess() const { return status == QLatin1String("SENT") || status == QLatin1String("SUCCESS"); }
    QString statusText() const;
    quint32 statusColor() const;
    std::optional<QString> statusMessage() const;
    QString formattedPhone() const;
    QString formattedTime() const;
};

// One purchase or gift of membership or credit.
struct RechargeRecord
{
    qint64 id = 0;
    qint64 userId = 0;
    QString productId;
    QString type; // upper-cased when read
    qint64 amount = 0;
    std::optional<QString> appleTransactionId;
    std::optional<QString> alipayTradeNo;
    // isGift, isAlipay and isWechat all check channel and environment, because either field can
    // name the source.
    std::optional<QString> channel;
    std::optional<QString> environment;
    std::optional<DateTime> purchaseDate;
    std::optional<DateTime> expiresDate;
    QString status;
    std::optional<QString> errorMessage;
    std::optional<DateTime> createdAt;

    static RechargeRecord fromJson(const Json &json);

    bool isVip() const { return type == QLatin1String("VIP"); }
    bool isSms() const { return type == QLatin1String("SMS"); }
    bool isGift() const;
    bool isAlipay() const;
    bool isWechat() const;
    // Static so that any optional text can be tested; isWechat applies it to channel and to
    // environment.
    static bool isWechatToken(const std::optional<QString> &value);
};

// One page of a history (usage or recharge).
template<typename Record>
struct RecordPage
{
    std::vector<Record> content;
    qint64 page = 0;
    // These initialisers are also the fallbacks fromJson uses for missing keys.
    qint64 size = 10;
    qint64 totalElements = 0;
    qint64 totalPages = 1;
    bool hasNext = false;
    bool hasPrevious = false;

    static RecordPage fromJson(const Json &json);
};
using UsageResponse = RecordPage<UsageRecord>;
using RechargeResponse = RecordPage<RechargeRecord>;

// Stops every includer from instantiating these types implicitly; the definitions are instantiated
// once, in Records.cpp.
extern template struct RecordPage<UsageRecord>;
extern template struct RecordPage<RechargeRecord>;
