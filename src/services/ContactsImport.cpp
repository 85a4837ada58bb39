/*
 * Turns the dates on contact cards into event candidates, marks those the account already holds or
 * that repeat an earlier candidate, and creates the chosen ones one at a time through the API.
 * Card files are parsed on the global thread pool while the calling coroutine waits. preview
 * fetches every account event through CalendarExport::fetchAllEvents and compares them by trimmed
 * title and date. createAll needs a signed-in user and stops at the first network failure or when
 * its step listener returns false; summaryText turns the resulting counts into the message shown.
 */
#include "ContactsImport.h"

#include "ApiService.h"
#include "AuthService.h"
#include "CalendarExport.h"
#include "DateFormatter.h"
#include "Error.h"
#include "Logging.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace ContactsImport {
namespace {
// Debug lines only when asked, as the other categories (Logging.h).
Q_LOGGING_CATEGORY(lcImport, "vantelo.import", QtInfoMsg)

bool yearsAgree(std::optional<qint64> a, std::optional<qint64> b) { return !a || !b || *a == *b; }

// Lunar and solar dates never match each other. Month and day must be equal, and a year missing on
// either side matches any year, so a candidate with no year matches an event stored with a year.
bool sameDate(const Candidate &c, const Event &e)
{
    // As the list shows it: lunar whenever the lunar month and day are there.
    const bool eventLunar = e.lunarMonth && e.lunarDay;
    if (c.lunar != eventLunar)
        return false;
    if (c.lunar)
        return e.lunarMonth == c.month && e.lunarDay == c.day && yearsAgree(e.lunarYear, c.year);
    return e.solarMonth && e.solarDay && *e.solarMonth == c.month && *e.solarDay == c.day && yearsAgree(e.solarYear, c.year);
}

// Applies the same date rule between two candidates. The candidate's year is widened to
// optional<qint64> so yearsAgree can take it.
bool sameCandidate(const Candidate &a, const Candidate &b)
{
    return a.lunar == b.lunar && a.month == b.month && a.day == b.day
        && yearsAgree(a.year ? std::optional<qint64>(*a.year) : std::nullopt, b.year ? std::optional<qint64>(*b.year) : std::nullopt);
}

// Runs read on a pool thread and resumes when the promise finishes. Outcome and the promise are
// shared so that both the worker lambda and the coroutine keep them alive. On the worker, either
// contents is set or error is set, never both. An exception raised on the worker is rethrown here,
// on the awaiting side.
QCoro::Task<VCard::Contents> readElsewhere(std::function<VCard::Contents()> read)
{
    struct Outcome
    {
        std::optional<VCard::Contents> contents;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, outcome, read = std::move(read)] {
        try {
            outcome->contents.emplace(read());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        // finish comes after outcome is filled on both paths, so the coroutine never resumes to a
        // half-set outcome.
        promise->finish();
    });
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->contents);
}

// The service's own words: the create call wraps them in its prefix.
QString reasonOf(const Error &e)
{
    // For an App error that wraps a cause, the cause's text is shown instead of the wrapper's
    // prefixed text.
    return displayText(e.cause() && e.kind() == Error::Kind::App ? *e.cause() : e);
}
} // namespace

const std::vector<ReminderChoice> &reminderChoices()
{
    static const std::vector<ReminderChoice> choices{ReminderChoice::None, ReminderChoice::OnTheDay, ReminderChoice::OneDayBefore,
                                                     ReminderChoice::ThreeDaysBefore};
    return choices;
}

QString reminderLabel(ReminderChoice choice)
{
    switch (choice) {
    case ReminderChoice::None:
        return QStringLiteral("不提醒");
    case ReminderChoice::OnTheDay:
        return QStringLiteral("当天 09:00");
    case ReminderChoice::OneDayBefore:
        return QStringLiteral("提前1天 09:00");
    case ReminderChoice::ThreeDaysBefore:
        return QStringLiteral("提前3天 09:00");
    }
    return {};
}

std::optional<int> reminderDays(ReminderChoice choice)
{
    switch (choice) {
    case ReminderChoice::None:
        return std::nullopt;
    case ReminderChoice::OnTheDay:
        return 0;
    case ReminderChoice::OneDayBefore:
        return 1;
    case ReminderChoice::ThreeDaysBefore:
        return 3;
    }
    return std::nullopt;
}

// Only a lunar leap-month date gets a note. Both placeholders take the same formatted lunar month.
QString Candidate::note() const
{
    if (!lunar || !leapMonth)
        return {};
    const QString month = DateFormatter::formatLunarMonth(this->month);
    return QStringLiteral("闰%1，按%1提醒").arg(month);
}

// Each card date becomes one candidate, so a card with a birthday and two anniversaries gives
// three. Dates that are not birthdays take their label in the title, or a default word when the
// label is empty.
std::vector<Candidate> candidatesOf(const VCard::Contents &contents)
{
    std::vector<Candidate> out;
    for (const VCard::Card &card : contents.cards) {
        for (const VCard::ContactDate &d : card.dates) {
            Candidate c;
            c.position = card.position;
            c.name = card.name;
            if (d.kind == VCard::DateKind::Birthday)
                c.title = card.name + QStringLiteral("的生日");
            else
                c.title = card.name + QStringLiteral("的") + (d.label.isEmpty() ? QStringLiteral("纪念日") : d.label);
            c.lunar = d.lunar;
            c.year = d.year;
            c.month = d.month;
            c.day = d.day;
            c.leapMonth = d.leapMonth;
            out.push_back(std::move(c));
        }
    }
    return out;
}

// Every candidate is reset to New first, so calling this again re-marks all of them. Existing
// takes precedence over Repeated. Repeated is checked only against earlier candidates with the
// same trimmed title, including ones already marked Existing. The stored pointers stay valid
// because candidates is not resized here.
void markExisting(std::vector<Candidate> &candidates, const std::vector<Event> &events)
{
    // By title: a big account against a big file stays a look-up per date.
    QHash<QString, std::vector<const Event *>> byTitle;
    for (const Event &e : events)
        byTitle[e.title.trimmed()].push_back(&e);
    QHash<QString, std::vector<const Candidate *>> earlier;
    for (Candidate &c : candidates) {
        c.state = Candidate::State::New;
        const QString title = c.title.trimmed();
        for (const Event *e : byTitle.value(title)) {
            if (sameDate(c, *e)) {
                c.state = Candidate::State::Existing;
                break;
            }
        }
        // operator[] creates the title's list on first use, so this candidate is always recorded
        // for the ones after it.
        std::vector<const Candidate *> &same = earlier[title];
        if (c.state == Candidate::State::New) {
            for (const Candidate *other : same) {
                if (sameCandidate(*other, c)) {
                    c.state = Candidate::State::Repeated;
                    break;
                }
            }
        }
        same.push_back(&c);
    }
}

// Only the lunar or only the solar fields are filled, following c.lunar; the other kind stays
// empty, and the repeat interval is 0.
Event asEvent(const Candidate &c)
{
    Event e;
    e.title = c.title;
    e.category = kCategory;
    e.repeatType = kRepeatType;
    e.repeatInterval = 0;
    (c.lunar ? e.lunarYear : e.solarYear) = c.year ? std::optional<qint64>(*c.year) : std::nullopt;
    (c.lunar ? e.lunarMonth : e.solarMonth) = c.month;
    (c.lunar ? e.lunarDay : e.solarDay) = c.day;
    return e;
}

int Preview::existingCount() const
{
    int n = 0;
    for (const Candidate &c : candidates)
        n += c.state == Candidate::State::Existing ? 1 : 0;
    return n;
}

QCoro::Task<VCard::Contents> readFile(QString path)
{
    return readElsewhere([path] { return VCard::readFile(path); });
}

QCoro::Task<VCard::Contents> readBytes(QByteArray bytes)
{
    return readElsewhere([bytes] { return VCard::read(bytes); });
}

QCoro::Task<Preview> preview(VCard::Contents contents)
{
    Preview p;
    p.candidates = candidatesOf(contents);
    p.problems = std::move(contents.problems);
    const std::vector<Event> events = co_await CalendarExport::fetchAllEvents({});
    p.accountEvents = int(events.size());
    markExisting(p.candidates, events);
    qCDebug(lcImport).noquote() << QStringLiteral("通讯录导入: %1 张名片, %2 个日期, 已存在 %3 个, 账户已有 %4 个事件")
                                       .arg(contents.cardCount)
                                       .arg(p.candidates.size())
                                       .arg(p.existingCount())
                                       .arg(p.accountEvents);
    co_return p;
}

// room is the limit minus the events already in the account, never below zero. For example, if the
// limit were 100 and 95 events existed, choosing 5 passes and choosing 6 returns the message.
QString limitProblem(int count, int accountEvents)
{
    const int room = std::max(0, kMaxEventsPerAccount - accountEvents);
    if (count <= room)
        return {};
    return QStringLiteral("每个账户最多 %1 个事件，已有 %2 个，还能导入 %3 个，请减少勾选").arg(kMaxEventsPerAccount).arg(accountEvents).arg(room);
}

// Runs initialize and then refreshUserInfo before currentUser is read, so the id comes from fresh
// user data. An id of 0 or above one billion is rejected.
QCoro::Task<qint64> signedInUserId()
{
    AuthService &auth = AuthService::instance();
    co_await auth.initialize();
    co_await auth.refreshUserInfo();
    const std::optional<User> &user = auth.currentUser();
    if (!user)
        throw appError(QStringLiteral("请先登录"));
    if (user->id == 0 || user->id > 1'000'000'000)
        throw appError(QStringLiteral("用户信息异常，请重新登录"));
    co_return user->id;
}

// The user id is fetched once, before any create call. Other errors count as failed and the loop
// moves on. A network failure adds a failure entry without raising failed, and it leaves the loop
// before onStep runs.
QCoro::Task<Outcome> createAll(std::vector<Candidate> chosen, ReminderChoice reminder, BodyBuilder build, StepListener onStep)
{
    Outcome outcome;
    const qint64 userId = co_await signedInUserId();
    const int total = int(chosen.size());
    for (int i = 0; i < total; ++i) {
        const Candidate &c = chosen[size_t(i)];
        QString failure;
        try {
            co_await ApiService::createEventFull(build(c, reminder, userId));
            ++outcome.created;
        } catch (const Error &e) {
            qCDebug(lcImport).noquote() << QStringLiteral("通讯录导入失败: %1: %2").arg(c.title, e.textForm());
            // Because of the break, networkStopped is the only sign of this case; summaryText
            // checks it before anything else.
            if (e.isNetworkFailure()) {
                // Whether it was stored is unknown: a second import finds it if it was.
                outcome.failures.push_back({c.title, QStringLiteral("网络不可用，未能确认是否已导入")});
                outcome.networkStopped = true;
                break;
            }
            failure = reasonOf(e);
            ++outcome.failed;
            outcome.failures.push_back({c.title, failure});
        }
        // failure is empty when the create succeeded.
        if (onStep && !onStep(Progress{i + 1, total, c.title, failure})) {
            // A stop after the last candidate is not a cancel. With 5 chosen, false returned after
            // step 5 leaves cancelled false, while false after step 3 sets it to true.
            outcome.cancelled = i + 1 < total;
            break;
        }
    }
    qCDebug(lcImport).noquote() << QStringLiteral("通讯录导入结束: 已导入 %1, 失败 %2, 取消 %3, 网络中断 %4")
                                       .arg(outcome.created)
                                       .arg(outcome.failed)
                                       .arg(outcome.cancelled)
                                       .arg(outcome.networkStopped);
    co_return outcome;
}

// The skipped count is candidates minus created minus failed, never below zero. For example, 10
// candidates with 6 created and 1 failed reports 3 skipped. After a network stop, only the created
// count is reported.
QString summaryText(const Outcome &o, int candidateCount)
{
    if (o.networkStopped)
        return QStringLiteral("网络不可用，已导入 %1 个").arg(o.created);
    const QString counts = QStringLiteral("已导入 %1 个，跳过 %2 个，失败 %3 个")
                               .arg(o.created)
                               .arg(std::max(0, candidateCount - o.created - o.failed))
                               .arg(o.failed);
    return o.cancelled ? QStringLiteral("已取消，") + counts : counts;
}

} // namespace ContactsImport
