#pragma once

#include "Event.h"
#include "Json.h"
#include "VCard.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Birthdays and anniversaries from a contacts file into the user's events:
// the candidates the cards give, those the user already has, and their
// creation one after another through the normal create request. The screen
// and the command line both come here.
namespace ContactsImport {

// What the local service takes per account; the real one has a limit of its own.
inline constexpr int kMaxEventsPerAccount = 2000;

// The one reminder rule every imported event gets, at 09:00 with no channel
// ticked: nothing costs credit until the user ticks one in the editor.
enum class ReminderChoice { None, OnTheDay, OneDayBefore, ThreeDaysBefore };
inline constexpr ReminderChoice kDefaultReminder = ReminderChoice::OnTheDay;
// In the order the screen offers them.
const std::vector<ReminderChoice> &reminderChoices();
// "不提醒", "当天 09:00", "提前1天 09:00", "提前3天 09:00"
QString reminderLabel(ReminderChoice choice);
// Days before the date; none for ReminderChoice::None.
std::optional<int> reminderDays(ReminderChoice choice);
inline const QString kReminderTime = QStringLiteral("09:00");

struct Candidate
{
    enum class State {
        New,
        Existing, // the user has an event of that title on that date
        Repeated, // an earlier card of the file gives the same
    };

    int position = 0; // of its card in the file
    QString name;
    QString title; // "张伟的生日", "李娜和王强的结婚纪念日", "张伟的纪念日"
    bool lunar = false;
    std::optional<int> year;
    int month = 0;
    int day = 0;
    // Sent as the regular month of that number: the app keeps no leap months.
    bool leapMonth = false;
    State state = State::New;

    // "闰四月，按四月提醒" for a birthday in a leap month, else empty.
    QString note() const;
};

// Category and repeat rule of every imported event: 重要日子, every year.
inline constexpr int kCategory = 1;
inline const QString kRepeatType = QStringLiteral("YEARLY");

std::vector<Candidate> candidatesOf(const VCard::Contents &contents);
// Marks the candidates whose title and date (solar or lunar; a missing year
// matches any) an event of the user already has, and the later of two
// candidates that are the same.
void markExisting(std::vector<Candidate> &candidates, const std::vector<Event> &events);
// The candidate as the event it would become, for the list's texts.
Event asEvent(const Candidate &candidate);

struct Preview
{
    std::vector<Candidate> candidates;
    std::vector<VCard::Problem> problems;
    int accountEvents = 0; // the user's events now
    int existingCount() const;
};
// The reader on a pool thread: a large file costs the interface thread nothing.
QCoro::Task<VCard::Contents> readFile(QString path);
QCoro::Task<VCard::Contents> readBytes(QByteArray bytes);
// The user's events (every page, through the session) against the file's candidates.
QCoro::Task<Preview> preview(VCard::Contents contents);

// Empty when `count` more events fit in the account, else what the user reads.
QString limitProblem(int count, int accountEvents);

// The create request's body of a candidate, as the event editor builds it.
using BodyBuilder = std::function<Json(const Candidate &, ReminderChoice, qint64 userId)>;

struct Failure
{
    QString title;
    QString reason; // the service's message
};

struct Outcome
{
    int created = 0;
    int failed = 0;
    std::vector<Failure> failures;
    bool cancelled = false;
    // A request failed for want of a network: the import stopped there (no
    // retry: the event may have been stored while its answer was lost).
    bool networkStopped = false;
};

struct Progress
{
    int done = 0;
    int total = 0;
    QString title;   // of the request just answered
    QString failure; // its reason, empty when it was created
};
// Called after every request; returning false stops the import (the user cancelled).
using StepListener = std::function<bool(const Progress &)>;

// The user id the bodies carry, checked as the add form checks it.
QCoro::Task<qint64> signedInUserId();
// Creates the candidates in their order, one request at a time.
QCoro::Task<Outcome> createAll(std::vector<Candidate> chosen, ReminderChoice reminder, BodyBuilder build, StepListener onStep);

// "已导入 N 个，跳过 M 个，失败 K 个", or "网络不可用，已导入 N 个".
QString summaryText(const Outcome &outcome, int candidateCount);

} // namespace ContactsImport
