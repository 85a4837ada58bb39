#pragma once

#include "Json.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

struct Event;

// A calendar day as a draft holds it: year, month and day, not necessarily a
// Gregorian date (a lunar month 2 has a day 30; a stored 29 February may come
// without a year).
struct FormDate
{
    int year = 0;
    int month = 1;
    int day = 1;
    friend bool operator==(const FormDate &, const FormDate &) = default;
};

// One reminder rule of a draft. id tells the rules of one draft apart; it is
// never sent.
struct ReminderRule
{
    qint64 id = 0;
    qint64 reminderDays = 0;
    QString reminderTime = QStringLiteral("09:00");
    qint64 reminderOrder = 1;
    QStringList notificationTypes{QStringLiteral("sms")}; // "sms", "voice", "wechat", "email"

    friend bool operator==(const ReminderRule &, const ReminderRule &) = default;
};

// One name-and-value pair of a draft. id and order are the draft's own and
// never sent.
struct CustomField
{
    qint64 id = 0;
    QString key;
    QString value;
    qint64 order = 0; // position when the entry was made
    // The entry as the service sent it when its name or value is not text (a
    // number, an object): the pair shows that part as JSON text, and a part
    // left as shown goes back as it came. Null for every other entry.
    Json stored;

    friend bool operator==(const CustomField &, const CustomField &) = default;
};

// An event as the user writes it, and the body the service takes to create or
// update one. Built from field values (the defaults are those of a new add
// form, apart from the date) or read from a stored Event:
//
//   EventDraft draft{.title = name, .date = {1990, 5, 17}, .repeatType = QStringLiteral("YEARLY"), .repeatInterval = 0};
//   ApiService::createEventFull(draft.createBody(userId));
struct EventDraft
{
    enum class Calendar { Solar, Lunar };

    QString title;             // sent exactly as given
    QString description;       // empty is sent as null
    int category = 1;
    Calendar calendar = Calendar::Solar;
    FormDate date;             // month and day in `calendar`; the year counts only with hasYear
    bool hasYear = true;
    // A repeat option: "NONE", "DAILY", "WEEKLY", "MONTHLY", "YEARLY" or
    // "CUSTOM", which is every repeatInterval repeatUnits.
    QString repeatType = QStringLiteral("NONE");
    int repeatInterval = 1;
    QString repeatUnit = QStringLiteral("DAYS"); // "DAYS", "WEEKS", "MONTHS" or "YEARS"
    std::vector<ReminderRule> reminderRules;
    std::vector<CustomField> customFields;

    // The draft of a stored event. A missing year, month or day is today's;
    // a stored month and day are kept as they are, also when they make no
    // Gregorian date, so that saving untouched sends them back unchanged.
    // Writes the edit form's log lines about what it read.
    static EventDraft fromEvent(const Event &event, QDate today);

    // The repeat type on the wire: "CUSTOM" becomes its unit's type.
    QString repeatTypeToSend() const;
    // The body of a new event, keys in the order the service expects.
    Json createBody(qint64 userId) const;
    // The body that replaces a stored event: as createBody, and every custom
    // entry marked new with the old ones deleted.
    Json updateBody(qint64 userId) const;

    // "DAILY" → "DAYS" …; any other type gives "DAYS".
    static QString unitOf(const QString &repeatType);

    friend bool operator==(const EventDraft &, const EventDraft &) = default;

private:
    Json body(qint64 userId, bool update) const;
};
