#pragma once

#include "DateTime.h"
#include "Json.h"

#include <QDate>
#include <QString>

#include <optional>
#include <type_traits>
#include <vector>

enum class ReminderType { sms, email, voice, wechat, app };
QString reminderTypeName(ReminderType type); // "sms" … "app"

// One reminder rule of an event.
struct ReminderConfig
{
    std::optional<qint64> id;
    std::optional<qint64> eventId;
    std::optional<qint64> reminderDays;
    std::optional<QString> reminderTime;
    std::optional<qint64> reminderOrder;
    ReminderType type = ReminderType::app;
    std::optional<qint64> sendSms;
    std::optional<qint64> sendEmail;
    std::optional<qint64> sendVoice;
    std::optional<qint64> sendWechat;

    static ReminderConfig fromJson(const Json &json);
    Json toJson() const;
};

// Category ids 1 to 6 and their names.
QString getCategoryName(std::optional<qint64> category);
const std::vector<std::pair<int, QString>> &categoryMap();

// One important date of the user. date and elapsedDays are computed when parsed.
struct Event
{
    qint64 id = 0;
    QString title;
    QDate date;
    std::optional<qint64> category;
    QString description;
    QString reminder;
    qint64 elapsedDays = 0;
    QString tag;
    std::optional<QString> daysDisplayText;
    std::optional<qint64> solarYear, solarMonth, solarDay;
    std::optional<qint64> lunarYear, lunarMonth, lunarDay;
    std::optional<QString> repeatType;
    std::optional<qint64> repeatInterval;
    std::optional<QString> status;
    std::optional<qint64> userId;
    std::optional<DateTime> nextReminderDate;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    std::optional<std::vector<ReminderConfig>> reminderConfigs;
    std::optional<std::vector<Json>> customDataList;

    static Event fromJson(const Json &json);
    Json toJson() const;
};

// Lists of events grow by moving them, never by copying.
static_assert(std::is_nothrow_move_constructible_v<Event>);
