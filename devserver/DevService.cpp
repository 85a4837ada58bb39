/*
 * Runs the development service. The constructor builds the shared context and HTTP server, wires
 * auto-payment, seeds a demo account on an empty store, registers the route areas, indexes events
 * and starts the periodic reminder timer. listen() opens the port and then sends overdue reminders
 * once on a separate thread. Every later reminder pass, timed or requested, first joins that
 * thread, so the catch-up pass and another pass never run together. The remaining public methods
 * give direct access to the latest SMS code, order payment and token issuing.
 */
#include "DevService.h"

#include "DevRoutes.h"
#include "EventIndex.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

DevService::DevService(Options options, QObject *parent)
    : QObject(parent)
    , m_context(std::move(options))
    , m_http(m_context.options.http)
{
    // The queued call runs on this object's thread, where the single-shot timer has to be started;
    // the delay is autoPaySeconds converted to milliseconds.
    m_context.scheduleAutoPay = [this](const QString &orderNo) {
        // Orders are made on a worker; the timer lives on this object's thread.
        QMetaObject::invokeMethod(this, [this, orderNo] {
            QTimer::singleShot(m_context.options.autoPaySeconds * 1000, this, [this, orderNo] { payOrder(orderNo); });
        }, Qt::QueuedConnection);
    };
    seedDemo();
    addAccountRoutes(m_http, m_context);
    addEventRoutes(m_http, m_context);
    addRecordRoutes(m_http, m_context);
    addPaymentRoutes(m_http, m_context);
    addContentRoutes(m_http, m_context);
    eventindex::indexUnindexed(m_context);
    // With 0 or less no timer exists, and reminders go out only in the listen() catch-up or
    // through sendRemindersUntil().
    if (m_context.options.remindEverySeconds > 0)
        setReminderInterval(std::chrono::seconds(m_context.options.remindEverySeconds));
}

// The timer is created on first use and then reused; calling this again restarts it with the new
// interval.
void DevService::setReminderInterval(std::chrono::milliseconds every)
{
    if (!m_reminderTimer) {
        m_reminderTimer = new QTimer(this);
        connect(m_reminderTimer, &QTimer::timeout, this, &DevService::remind);
    }
    m_reminderTimer->start(every);
}

// Each tick sends everything due up to now and reports that time and the number of records
// written; an exception is logged and the timer keeps running.
void DevService::remind()
{
    finishCatchUp();
    try {
        const qint64 until = m_context.now();
        emit remindersChecked(until, sendDueReminders(m_context, until));
    } catch (const std::exception &e) {
        m_context.say(QStringLiteral("reminder sender failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Waits for the listen() catch-up pass if it is still running; once joined the thread is no longer
// joinable, so later calls return at once.
void DevService::finishCatchUp()
{
    if (m_catchUp.joinable())
        m_catchUp.join();
}

// Sends reminders due up to a chosen time after any catch-up pass has finished, and returns the
// number of records written.
int DevService::sendRemindersUntil(qint64 secs)
{
    finishCatchUp();
    return sendDueReminders(m_context, secs);
}

DevService::~DevService()
{
    // Sign-ins under way answer through connections: the pool goes before them.
    m_context.hashing.stop();
    // The HTTP server stops next, and the catch-up thread is joined last because it uses the
    // context this object owns.
    m_http.stop();
    finishCatchUp();
}

bool DevService::listen(const QHostAddress &address, quint16 port)
{
    m_context.listenAddress = address;
    if (!m_http.listen(address, port))
        return false;
    // Records the port the server is actually listening on.
    m_context.port = m_http.port();
    // What fell due while the service was down goes out now, once, while the port
    // already answers: after a long pause that can take a while.
    m_catchUp = std::thread([this] {
        // Failures are logged rather than thrown, because an exception escaping a std::thread ends
        // the process.
        try {
            sendDueReminders(m_context, m_context.now());
        } catch (const std::exception &e) {
            m_context.say(QStringLiteral("reminder sender failed: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    return true;
}

// Returns the newest code for the number by sent_at, with the later-inserted row winning a tie, or
// an empty string when none was sent.
QString DevService::lastCodeFor(const QString &phone) const
{
    return m_context.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = run(db, QStringLiteral("SELECT code FROM sms_codes WHERE phone = ? ORDER BY sent_at DESC, rowid DESC LIMIT 1"), {phone});
        return q.next() ? q.value(0).toString() : QString();
    });
}

bool DevService::payOrder(const QString &orderNo) { return ::payOrder(m_context, orderNo); }

QString DevService::issueToken(qint64 userId)
{
    // The session is created in its own transaction, which commits before the token naming it is
    // signed.
    const QString session = m_context.store.transaction([&](QSqlDatabase &db) { return m_context.newSession(db, userId); });
    return m_context.issueToken(userId, session);
}

namespace {
// The demo password is printed at every first start: rounds protect nothing
// there and would hold the first start for most of a second. A password
// set later (reset, change) gets the full rounds.
constexpr int kDemoPasswordRounds = 1000;
} // namespace

// Seeds only when the users table is empty, all inside one transaction, so a restart never seeds
// twice. The demo user is a VIP for 180 days, with 20 SMS and 10 minutes.
void DevService::seedDemo()
{
    DevContext &c = m_context;
    const bool created = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery count = run(db, QStringLiteral("SELECT COUNT(*) FROM users"));
        if (count.next() && count.value(0).toInt() > 0)
            return false;
        const qint64 t = c.now();
        const qint64 userId =
            run(db, QStringLiteral("INSERT INTO users (username, phone, email, password, is_vip, vip_expire, sms, minutes, created_at, updated_at)"
                                   " VALUES (?, ?, ?, ?, 1, ?, 20, 10, ?, ?)"),
                {QStringLiteral("13800138000"), QStringLiteral("13800138000"), QStringLiteral("demo@vantelo.local"),
                 c.hashPassword(c.options.demoPassword, std::min(kDemoPasswordRounds, c.options.passwordIterations)), t + 180 * 86400, t, t})
                .lastInsertId()
                .toLongLong();
        // The local date of the service clock places the monthly and daily demo events in the
        // current month.
        const QDate today = QDateTime::fromSecsSinceEpoch(t).date();
        // Adds the user id and ACTIVE status to each event's JSON and returns the new row id.
        auto addEvent = [&](Json e) {
            e["userId"] = userId;
            e["status"] = "ACTIVE";
            return run(db, QStringLiteral("INSERT INTO events (user_id, data, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                       {userId, qs(e.dump()), t, t})
                .lastInsertId()
                .toLongLong();
        };
        const Json sms = Json::array({Json{{"reminderDays", 1}, {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"sendEmail", 0},
                                           {"sendSms", 1}, {"sendVoice", 0}, {"sendWechat", 0}, {"sendAppPush", 0}}});
        const qint64 birthday = addEvent(Json{{"title", "妈妈的生日"}, {"category", 1}, {"lunarYear", 1965}, {"lunarMonth", 8}, {"lunarDay", 15},
                                              {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"description", "记得提前订蛋糕"}, {"reminderConfigs", sms},
                                              {"customDataList", Json::array({Json{{"dataKey", "礼物"}, {"dataValue", "围巾"}, {"dataOrder", 0}, {"dataType", "text"}}})}});
        addEvent(Json{{"title", "结婚纪念日"}, {"category", 6}, {"solarYear", 2018}, {"solarMonth", 10}, {"solarDay", 1},
                      {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"reminderConfigs", sms}});
        // The day is capped at 28 so it exists in every month: on the 10th it becomes 13, on the
        // 27th it becomes 28.
        addEvent(Json{{"title", "交物业费"}, {"category", 3}, {"solarYear", today.year()}, {"solarMonth", today.month()},
                      {"solarDay", std::min(today.day() + 3, 28)}, {"repeatType", "MONTHLY"}, {"repeatInterval", 3}});
        addEvent(Json{{"title", "英语打卡"}, {"category", 5}, {"solarYear", today.year()}, {"solarMonth", today.month()},
                      {"solarDay", 1}, {"repeatType", "DAILY"}, {"repeatInterval", 0}});
        // A sent reminder record and a matching SMS usage entry dated 30 days back; the balance
        // goes from 21 to 20, agreeing with the user's seeded 20 SMS.
        run(db, QStringLiteral("INSERT INTO reminder_records (event_id, data) VALUES (?, ?)"),
            {birthday, qs(Json{{"eventTitle", "妈妈的生日"}, {"reminderDate", ss(c.isoLocal(t - 86400 * 30))}, {"reminderType", "SMS"},
                               {"reminderTypeText", "短信"}, {"status", "SENT"}, {"reminderDays", 1}, {"reminderTime", "09:00"},
                               {"reminderOrder", 1}, {"resultSummary", "短信已送达"}}.dump())});
        run(db, QStringLiteral("INSERT INTO usage (user_id, type, data) VALUES (?, 'SMS', ?)"),
            {userId, qs(Json{{"type", "SMS"}, {"amount", 1}, {"balanceBefore", 21}, {"balanceAfter", 20}, {"phone", "13800138000"},
                             {"eventId", birthday}, {"eventTitle", "妈妈的生日"}, {"status", "SENT"}, {"createdAt", ss(c.isoLocal(t - 86400 * 30))}}.dump())});
        return true;
    });
    // The sign-in line is printed only on the start that created the account.
    if (created)
        c.say(QStringLiteral("created the demo account: sign in with 13800138000 / %1").arg(c.options.demoPassword));
}
