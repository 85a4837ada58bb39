/*
 * Builds the device-reminders screen from the DeviceReminders singleton. refresh() turns the next
 * kShown entries into QML rows and reruns on each changed() of the singleton, while enabled, busy,
 * the empty text and the offline text are read live from the singleton. setEnabled() starts a
 * coroutine that awaits the switch, then clears m_switching, re-checks the notification service
 * and refreshes. The service check runs once at start through the event loop and again after a
 * successful switch on.
 */
#include "DeviceRemindersScreenState.h"

#include "Clock.h"
#include "DeviceReminders.h"
#include "SnackBarCenter.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

namespace {
// Local date from the app's Clock, used for the "today"/"tomorrow" choices and the offline time.
QDate today() { return Clock::instance().now().toLocal().date(); }
} // namespace

DeviceRemindersScreenState::DeviceRemindersScreenState(QObject *parent)
    : QObject(parent)
{
    // Connected before the first refresh, so no later change of the plan is missed.
    connect(&DeviceReminders::instance(), &DeviceReminders::changed, this, &DeviceRemindersScreenState::refresh);
    refresh();
    // Asking the notification service is a D-Bus round trip: after the screen is up.
    if (enabled())
        QTimer::singleShot(0, this, &DeviceRemindersScreenState::checkService);
}

bool DeviceRemindersScreenState::enabled() const { return DeviceReminders::instance().isEnabled(); }

// Busy while our own switch is in flight or the singleton is still syncing.
bool DeviceRemindersScreenState::busy() const { return m_switching || DeviceReminders::instance().isSyncing(); }

QString DeviceRemindersScreenState::placeText() const { return DeviceReminders::instance().placeText(); }

QString DeviceRemindersScreenState::whenText(const QDateTime &moment, const QDate &today)
{
    static const char *const weekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
    const QDate day = moment.date();
    const QString time = moment.time().toString(QStringLiteral("HH:mm"));
    // Negative for past days, which fall through to the dated form. Example: today 2026-03-10 and
    // a moment on 2026-03-12 09:00 give days = 2 in the same year, so the text is "3月12日 周四
    // 09:00".
    const qint64 days = today.daysTo(day);
    if (days == 0)
        return QStringLiteral("今天 ") + time;
    if (days == 1)
        return QStringLiteral("明天 ") + time;
    // dayOfWeek() runs 1 (Monday) to 7 (Sunday), hence the minus one to index the table.
    const QString weekday = QString::fromUtf8(weekdays[day.dayOfWeek() - 1]);
    if (day.year() == today.year())
        return QStringLiteral("%1月%2日 %3 %4").arg(day.month()).arg(day.day()).arg(weekday, time);
    return QStringLiteral("%1年%2月%3日 %4 %5").arg(day.year()).arg(day.month()).arg(day.day()).arg(weekday, time);
}

void DeviceRemindersScreenState::refresh()
{
    QVariantList rows;
    // When disabled the list is emptied but changed() still fires, so the screen drops old rows.
    if (!enabled()) {
        m_rows = rows;
        emit changed();
        return;
    }
    const QDate now = today();
    // upcoming() is asked for at most kShown (5) entries.
    for (const ReminderPlan::Due &due : DeviceReminders::instance().upcoming(kShown)) {
        const QString when = whenText(QDateTime::fromSecsSinceEpoch(due.moment), now);
        const QString rule = ReminderPlan::ruleText(due.daysBefore, due.at);
        // The lunar date, when present, follows the title in full-width parentheses.
        const QString title = due.lunarText.isEmpty() ? due.title : due.title + QStringLiteral("（") + due.lunarText + QStringLiteral("）");
        rows << QVariantMap{{QStringLiteral("title"), title},
                            {QStringLiteral("when"), when},
                            {QStringLiteral("rule"), rule},
                            {QStringLiteral("reading"), title + QStringLiteral("，") + when + QStringLiteral("，") + rule}};
    }
    m_rows = rows;
    emit changed();
}

QString DeviceRemindersScreenState::emptyText() const
{
    // Order matters: disabled first, then a running sync, and only then "no reminders".
    if (!enabled())
        return QStringLiteral("开启后，这里显示接下来的五条提醒");
    if (DeviceReminders::instance().isSyncing())
        return QStringLiteral("正在读取事件…");
    return QStringLiteral("暂无即将到来的提醒");
}

QString DeviceRemindersScreenState::offlineText() const
{
    if (!enabled())
        return {};
    const ReminderStore::SyncState state = DeviceReminders::instance().syncState();
    if (!state.offline)
        return {};
    // Offline with no sync at all gets the generic text; otherwise the time of the kept events is
    // named.
    if (!state.syncedAt)
        return QStringLiteral("离线：暂时无法读取事件，联网后自动更新");
    const QDateTime at = QDateTime::fromSecsSinceEpoch(*state.syncedAt);
    // The same day shows only HH:mm; any other day adds month and day.
    const QString when = at.date() == today() ? at.time().toString(QStringLiteral("HH:mm"))
                                              : QStringLiteral("%1月%2日 %3").arg(at.date().month()).arg(at.date().day()).arg(at.time().toString(QStringLiteral("HH:mm")));
    return QStringLiteral("离线：按 %1 保存的事件提醒，联网后自动更新").arg(when);
}

QString DeviceRemindersScreenState::serviceText() const
{
    // Nothing until the check has answered (nullopt); the warning shows only on a definite "no
    // service".
    if (!enabled() || !m_serviceAvailable || *m_serviceAvailable)
        return {};
    return QStringLiteral("此桌面没有通知服务：提醒只在应用运行时显示在应用底部");
}

void DeviceRemindersScreenState::checkService()
{
    m_serviceAvailable = DeviceReminders::instance().notificationServiceAvailable();
    emit changed();
}

void DeviceRemindersScreenState::setEnabled(bool on)
{
    // Ignored while a switch is in flight or when the switch already has this value.
    if (m_switching || on == enabled())
        return;
    m_switching = true;
    emit changed();
    // The QPointer lets the coroutine notice the screen was destroyed during the await.
    [](QPointer<DeviceRemindersScreenState> self, bool on) -> QCoro::Task<> {
        const bool now = co_await DeviceReminders::instance().setEnabled(on);
        if (!self)
            co_return;
        self->m_switching = false;
        // Asked for on but still off: a red snack bar for 3000 ms.
        if (on && !now)
            SnackBarCenter::instance().show(QStringLiteral("无法开启本机提醒"), SnackBarCenter::kRed, 3000);
        // The service is only checked when reminders ended up on.
        if (now)
            self->checkService();
        // refresh() emits changed(), which also publishes m_switching becoming false.
        self->refresh();
    }(this, on);
}
