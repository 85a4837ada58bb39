/*
 * Drives the calendar tab. It keeps the shown month (the focus) and the selected day, which can
 * lie in different months after a swipe, and feeds both into the month grid. Day marks and the
 * selected day's events are fetched from ApiService through detached coroutines. Each reply is
 * applied only if its generation counter still matches, so a later request or a month change wins
 * over a slow answer. Day events are cached by day number alone and cleared by changeMonth, while
 * a swipe keeps them. Every applied reply tells the offline banner whether it was a kept answer,
 * and the banner's retry reloads both.
 */
#include "CalendarScreenState.h"

#include "ApiService.h"
#include "Clock.h"
#include "DateTime.h"
#include "Error.h"
#include "EventDetailScreenState.h"
#include "Logging.h"
#include "Navigator.h"

#include <QPointer>

#include <algorithm>
#include <iterator>

namespace {
// Today in local time from the shared clock. It is used for the initial selection and for the
// grid's today flag.
QDate today() { return Clock::instance().now().toLocal().date(); }
// The parts of the screen the offline banner follows.
const QString kMarksPart = QStringLiteral("days");
const QString kDayPart = QStringLiteral("day");
} // namespace

CalendarScreenState::CalendarScreenState(QObject *parent)
    : QObject(parent)
{
    // The retry reloads both the marks and the day's events, since either part may have shown a
    // kept answer.
    m_offline.setRetry([this] { loadCalendarData(); });
    const QDate now = today();
    // Focus and selection start as invalid dates, so this call counts as a change of both.
    setFocusAndSelection(now, now);
    loadCalendarData();
}

std::vector<Event> CalendarScreenState::eventsForDay(const QDate &date) const
{
    // Only the day number is looked up, so a date in another month gets whatever is cached under
    // the same number.
    const auto it = m_dayEventCache.find(date.day());
    return it == m_dayEventCache.end() ? std::vector<Event>{} : it->second;
}

QString CalendarScreenState::yearText() const { return QString::number(m_focusedDay.year()) + QStringLiteral("年"); }
QString CalendarScreenState::monthText() const { return QString::number(m_focusedDay.month()) + QStringLiteral("月"); }

bool CalendarScreenState::canGoPrevious() const
{
    // Only the year of the previous month's first day is checked against the lower bound.
    return carriedDate(m_focusedDay.year(), m_focusedDay.month() - 1, 1).year() >= kFirstYear;
}

bool CalendarScreenState::canGoNext() const
{
    return carriedDate(m_focusedDay.year(), m_focusedDay.month() + 1, 1).year() <= kLastYear;
}

QString CalendarScreenState::dayTitle() const
{
    return QStringLiteral("%1月%2日的事件").arg(m_selectedDay.month()).arg(m_selectedDay.day());
}

QString CalendarScreenState::eventCountText() const
{
    return QString::number(eventsForDay(m_selectedDay).size()) + QStringLiteral("个事件");
}

QStringList CalendarScreenState::weekdayLabels() const
{
    // Labels by weekday (Monday = 1 … Sunday = 7); the columns start on Sunday.
    static const char *const byWeekday[] = {"一", "二", "三", "四", "五", "六", "日"};
    QStringList labels;
    for (int column = 0; column < 7; ++column) {
        // Column 0 is Sunday (weekday 7) and columns 1–6 are Monday to Saturday, matching the
        // grid. byWeekday is indexed by weekday − 1.
        const int weekday = column == 0 ? 7 : column;
        labels << QString::fromUtf8(byWeekday[weekday - 1]);
    }
    return labels;
}

QStringList CalendarScreenState::yearEntries() const
{
    QStringList years;
    for (int y = kFirstYear; y <= kLastYear; ++y)
        years << QString::number(y) + QStringLiteral("年");
    return years;
}

QStringList CalendarScreenState::monthEntries() const
{
    QStringList months;
    for (int m = 1; m <= 12; ++m)
        months << QString::number(m) + QStringLiteral("月");
    return months;
}

// ---------------------------------------------------------------- loading

void CalendarScreenState::loadCalendarData()
{
    // Both counters are advanced before the request, so any earlier marks or events reply still
    // under way will be dropped.
    const quint64 daysGeneration = ++m_daysGeneration;
    const quint64 eventsGeneration = ++m_eventsGeneration;
    // The marks of the month shown and the events of the day selected, which
    // after a swipe lies in another month: the list is titled with that day.
    [](QPointer<CalendarScreenState> self, QDate shown, QDate selected, bool daily, quint64 daysGeneration,
       quint64 eventsGeneration) -> QCoro::Task<> {
        try {
            // The two requests run one after the other. Nothing is applied until both have
            // answered, and an exception from either skips applying both.
            const Fetched<std::vector<int>> days = co_await ApiService::getCalendarDays(shown.year(), shown.month(), daily);
            // self is a QPointer, so it is checked after each await in case the screen was
            // destroyed meanwhile.
            if (!self)
                co_return;
            Fetched<std::vector<Event>> events = co_await ApiService::getCalendarEvents(selected.year(), selected.month(), selected.day(), daily);
            if (!self)
                co_return;
            if (self->m_daysGeneration == daysGeneration)
                self->applyMarkedDays(days.value, days.storedAt);
            // The events are stored under the day selected now, not under the day asked for. The
            // two agree because every path that moves the selection to another date also advances
            // m_eventsGeneration.
            if (self->m_eventsGeneration == eventsGeneration)
                self->applyDayEvents(self->m_selectedDay.day(), std::move(events.value), events.storedAt);
        } catch (...) {
            // A failure is only logged; nothing is applied and the offline banner is not updated.
            qCDebug(lcScreen).noquote() << "Error loading calendar data: " + toError(std::current_exception()).textForm();
        }
    }(this, m_focusedDay, m_selectedDay, m_showDaily, daysGeneration, eventsGeneration);
}

void CalendarScreenState::loadCalendarDays()
{
    // Only the marks counter moves here, so a day-events reply still in flight for the selection
    // stays valid.
    const quint64 generation = ++m_daysGeneration;
    [](QPointer<CalendarScreenState> self, int year, int month, bool daily, quint64 generation) -> QCoro::Task<> {
        try {
            const Fetched<std::vector<int>> days = co_await ApiService::getCalendarDays(year, month, daily);
            // A reply for a month that is no longer shown, or overtaken by a later request, is dropped.
            if (self && self->m_daysGeneration == generation)
                self->applyMarkedDays(days.value, days.storedAt);
        } catch (...) {
            qCDebug(lcScreen).noquote() << "Error loading calendar days: " + toError(std::current_exception()).textForm();
        }
    }(this, m_focusedDay.year(), m_focusedDay.month(), m_showDaily, generation);
}

void CalendarScreenState::loadDayEvents()
{
    const quint64 generation = ++m_eventsGeneration;
    [](QPointer<CalendarScreenState> self, QDate day, bool daily, quint64 generation) -> QCoro::Task<> {
        try {
            Fetched<std::vector<Event>> events = co_await ApiService::getCalendarEvents(day.year(), day.month(), day.day(), daily);
            if (self && self->m_eventsGeneration == generation)
                self->applyDayEvents(self->m_selectedDay.day(), std::move(events.value), events.storedAt);
        } catch (...) {
            qCDebug(lcScreen).noquote() << "Error loading day events: " + toError(std::current_exception()).textForm();
        }
    }(this, m_selectedDay, m_showDaily, generation);
}

void CalendarScreenState::applyMarkedDays(const std::vector<int> &days, const std::optional<DateTime> &storedAt)
{
    // Tells the banner whether the marks came from a kept answer (storedAt set) or from the
    // service.
    m_offline.note(kMarksPart, storedAt);
    // Only real day numbers can dot a cell; repeats count once.
    std::set<int> marked;
    // For example, [3, 3, 0, 15, 40] becomes {3, 15}.
    std::copy_if(days.begin(), days.end(), std::inserter(marked, marked.end()), [](int d) { return d >= 1 && d <= 31; });
    m_markedDays = marked;
    // The grid model compares the set with the one it holds and refreshes its rows only when they
    // differ.
    m_days.setMarked(std::move(marked));
}

void CalendarScreenState::applyDayEvents(int day, std::vector<Event> events, const std::optional<DateTime> &storedAt)
{
    m_offline.note(kDayPart, storedAt);
    // A reply replaces any events cached earlier for that day number; the list is then rebuilt
    // from the selected day.
    m_dayEventCache[day] = std::move(events);
    refreshDayList();
}

void CalendarScreenState::refreshDayList()
{
    m_dayEventModel.setEvents(eventsForDay(m_selectedDay));
    emit dayEventsChanged();
}

// ---------------------------------------------------------------- user actions

void CalendarScreenState::setFocusAndSelection(const QDate &focus, const QDate &selection)
{
    // The change flags are taken before assignment, so each signal fires only on a real change.
    // The grid is updated every time and returns early itself when nothing changed; today() is
    // read again so the today flag follows the clock.
    const bool focusMoved = focus != m_focusedDay;
    const bool selectionMoved = selection != m_selectedDay;
    m_focusedDay = focus;
    m_selectedDay = selection;
    m_days.showMonth(focus.year(), focus.month(), today());
    m_days.setSelected(selection);
    if (focusMoved)
        emit focusChanged();
    if (selectionMoved)
        emit selectionChanged();
}

void CalendarScreenState::changeMonth(const QDate &focus, const QDate &selection)
{
    setFocusAndSelection(focus, selection);
    // The cache is keyed by day number alone, so it cannot outlive the month;
    // a day-event reply still under way belonged to the month left.
    m_dayEventCache.clear();
    // Advancing the counter without starting a request is what drops that reply.
    ++m_eventsGeneration;
    m_offline.note(kDayPart, std::nullopt); // no day's events are shown now
    refreshDayList();
}

void CalendarScreenState::onDaySelected(int day)
{
    // A day number outside the shown month is ignored, for example 31 in a 30-day month.
    if (day < 1 || day > m_focusedDay.daysInMonth())
        return;
    const QDate date(m_focusedDay.year(), m_focusedDay.month(), day);
    setFocusAndSelection(date, date);
    refreshDayList(); // what the cache holds for that day number until the reply arrives
    loadDayEvents();
}

void CalendarScreenState::moveSelection(int days)
{
    // After a swipe the selection may lie in another month: keys start from the month shown.
    const bool shown = m_selectedDay.year() == m_focusedDay.year() && m_selectedDay.month() == m_focusedDay.month();
    // When the selection lies in another month, the first key press moves it to the 1st of the
    // shown month, whatever the step.
    const QDate from = shown ? m_selectedDay : QDate(m_focusedDay.year(), m_focusedDay.month(), 1);
    const QDate to = shown ? from.addDays(days) : from;
    // A step that gives an invalid date or leaves 1900–2100 is ignored.
    if (!to.isValid() || to.year() < kFirstYear || to.year() > kLastYear)
        return;
    if (to.year() == m_focusedDay.year() && to.month() == m_focusedDay.month()) {
        onDaySelected(to.day());
        return;
    }
    changeMonth(QDate(to.year(), to.month(), 1), to);
    // This line is reached only when the month changes, so to differs from from. For example, +1
    // from the 31st gives 1, and −7 from the 3rd gives −1.
    emit monthStepped(to > from ? 1 : -1);
    // Unlike the chevrons, both marks and events are loaded here, because the selection has moved
    // into the new month.
    loadCalendarData();
}

void CalendarScreenState::onPageChanged(int delta)
{
    const QDate focus = carriedDate(m_focusedDay.year(), m_focusedDay.month() + delta, 1);
    // A delta of 0 is rejected after focus is computed, and so is a swipe beyond the year bounds.
    if (delta == 0 || focus.year() < kFirstYear || focus.year() > kLastYear)
        return;
    // The selection and the cache stay; only the marks follow the new month.
    setFocusAndSelection(focus, m_selectedDay);
    emit monthStepped(delta);
    // Only the marks are fetched. m_eventsGeneration is untouched, so a pending events reply for
    // the kept selection still applies.
    loadCalendarDays();
}

void CalendarScreenState::previousMonth()
{
    const QDate focus = carriedDate(m_focusedDay.year(), m_focusedDay.month() - 1, 1);
    if (focus.year() < kFirstYear)
        return;
    // The selection takes the same day number in the previous month through carriedDate. Only the
    // marks are loaded, so the day list stays as changeMonth left it until a day is selected or
    // all data reloads.
    changeMonth(focus, carriedDate(m_focusedDay.year(), m_focusedDay.month() - 1, m_selectedDay.day()));
    emit monthStepped(-1);
    loadCalendarDays();
}

void CalendarScreenState::nextMonth()
{
    const QDate focus = carriedDate(m_focusedDay.year(), m_focusedDay.month() + 1, 1);
    if (focus.year() > kLastYear)
        return;
    changeMonth(focus, carriedDate(m_focusedDay.year(), m_focusedDay.month() + 1, m_selectedDay.day()));
    emit monthStepped(1);
    loadCalendarDays();
}

void CalendarScreenState::goToToday()
{
    const QDate now = today();
    setFocusAndSelection(now, now);
    // The cache is not cleared here. The list shows the cache's entry for today's day number until
    // the reply arrives.
    refreshDayList();
    loadCalendarData();
}

void CalendarScreenState::selectYear() { emit yearSheetRequested(focusedYearIndex()); }
void CalendarScreenState::selectMonth() { emit monthSheetRequested(m_focusedDay.month()); }

void CalendarScreenState::applyYear(int year)
{
    // An out-of-range year is clamped rather than refused; for example, 2150 becomes 2100.
    year = std::clamp(year, kFirstYear, kLastYear);
    // The focus keeps its month in the new year, and the selection keeps its month and day.
    changeMonth(QDate(year, m_focusedDay.month(), 1), carriedDate(year, m_selectedDay.month(), m_selectedDay.day()));
    loadCalendarDays();
}

void CalendarScreenState::applyMonth(int month)
{
    if (month < 1 || month > 12)
        return;
    // The selection keeps the selected day's year, which differs from the shown
    // year after a swipe across the year's end.
    changeMonth(QDate(m_focusedDay.year(), month, 1), carriedDate(m_selectedDay.year(), month, m_selectedDay.day()));
    loadCalendarDays();
}

void CalendarScreenState::setShowDaily(bool on)
{
    if (on == m_showDaily)
        return;
    m_showDaily = on;
    emit showDailyChanged();
    // Both the marks and the day's events depend on the switch, so both reload.
    loadCalendarData();
}

void CalendarScreenState::openEvent(int row)
{
    if (const Event *event = m_dayEventModel.eventAt(row))
        showEventDetail(*event);
}

// The event detail screen, given the event as the calendar loaded it (kept or fresh).
void CalendarScreenState::showEventDetail(const Event &event)
{
    // The detail screen also gets the stored time the banner holds for the day's events.
    EventDetailScreenState::open(event, m_offline.storedAt(kDayPart));
}
