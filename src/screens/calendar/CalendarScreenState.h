#pragma once

#include "CalendarEventModel.h"
#include "CalendarMonthModel.h"
#include "OfflineNotice.h"

#include <QDate>
#include <QObject>
#include <QQmlEngine>

#include <map>
#include <set>
#include <vector>

// The calendar tab: a month with a dot on every day that has events, the
// month and year selectors, the "每天重复" switch and the events of the
// selected day. Which days have events is the service's answer; the screen
// computes none of it.
class CalendarScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CalendarMonthModel *days READ days CONSTANT)
    Q_PROPERTY(CalendarEventModel *dayEvents READ dayEvents CONSTANT)
    Q_PROPERTY(QString yearText READ yearText NOTIFY focusChanged)
    Q_PROPERTY(QString monthText READ monthText NOTIFY focusChanged)
    Q_PROPERTY(int focusedYearIndex READ focusedYearIndex NOTIFY focusChanged)
    Q_PROPERTY(int focusedMonth READ focusedMonth NOTIFY focusChanged)
    Q_PROPERTY(bool canGoPrevious READ canGoPrevious NOTIFY focusChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY focusChanged)
    Q_PROPERTY(QString dayTitle READ dayTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString eventCountText READ eventCountText NOTIFY dayEventsChanged)
    Q_PROPERTY(bool showDaily READ showDaily WRITE setShowDaily NOTIFY showDailyChanged)
    Q_PROPERTY(QStringList weekdayLabels READ weekdayLabels CONSTANT)
    Q_PROPERTY(QStringList yearEntries READ yearEntries CONSTANT)
    Q_PROPERTY(QStringList monthEntries READ monthEntries CONSTANT)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;

    explicit CalendarScreenState(QObject *parent = nullptr);

    CalendarMonthModel *days() { return &m_days; }
    CalendarEventModel *dayEvents() { return &m_dayEventModel; }
    // Shown while the marks or the day's events are kept answers; "重试" loads both again.
    OfflineNotice *offline() { return &m_offline; }
    QDate focusedDay() const { return m_focusedDay; }
    QDate selectedDay() const { return m_selectedDay; }
    const std::set<int> &markedDays() const { return m_markedDays; }
    bool showDaily() const { return m_showDaily; }
    // The cached events of that date's day number, or none.
    std::vector<Event> eventsForDay(const QDate &date) const;

    QString yearText() const;  // "2026年"
    QString monthText() const; // "12月"
    int focusedYearIndex() const { return m_focusedDay.year() - kFirstYear; }
    int focusedMonth() const { return m_focusedDay.month(); }
    bool canGoPrevious() const;
    bool canGoNext() const;
    QString dayTitle() const;       // "3月8日的事件"
    QString eventCountText() const; // "2个事件"
    QStringList weekdayLabels() const;
    QStringList yearEntries() const;
    QStringList monthEntries() const;

    // Marks of the shown month and events of the selected day.
    Q_INVOKABLE void loadCalendarData();
    Q_INVOKABLE void loadCalendarDays();
    Q_INVOKABLE void loadDayEvents();

    // A day of the shown month was tapped.
    Q_INVOKABLE void onDaySelected(int day);
    // The arrow keys on the month grid: the selection moves by days (±1, ±7),
    // into the neighbouring month when it leaves the one shown.
    Q_INVOKABLE void moveSelection(int days);
    // The month view was swiped by delta months (±1).
    Q_INVOKABLE void onPageChanged(int delta);
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    Q_INVOKABLE void goToToday();
    // Open the sheets (yearSheetRequested / monthSheetRequested) and take their results.
    Q_INVOKABLE void selectYear();
    Q_INVOKABLE void selectMonth();
    Q_INVOKABLE void applyYear(int year);
    Q_INVOKABLE void applyYearEntry(int index) { applyYear(kFirstYear + index); }
    Q_INVOKABLE void applyMonth(int month);
    Q_INVOKABLE void setShowDaily(bool on);
    // A card of the day list was tapped.
    Q_INVOKABLE void openEvent(int row);

signals:
    void focusChanged();
    void selectionChanged();
    void dayEventsChanged();
    void showDailyChanged();
    void yearSheetRequested(int yearIndex);
    void monthSheetRequested(int month);
    // The view slides the month in from the side of the swipe or chevron.
    void monthStepped(int delta);

private:
    // Focus and selection in one state change; the cache is emptied when the month is changed.
    void changeMonth(const QDate &focus, const QDate &selection);
    void setFocusAndSelection(const QDate &focus, const QDate &selection);
    void applyMarkedDays(const std::vector<int> &days, const std::optional<DateTime> &storedAt);
    void applyDayEvents(int day, std::vector<Event> events, const std::optional<DateTime> &storedAt);
    void refreshDayList();
    void showEventDetail(const Event &event);

    CalendarMonthModel m_days;
    CalendarEventModel m_dayEventModel;
    QDate m_focusedDay;
    QDate m_selectedDay;
    std::set<int> m_markedDays;
    std::map<int, std::vector<Event>> m_dayEventCache; // by day of the month only
    bool m_showDaily = true;
    OfflineNotice m_offline;
    // A reply is applied only when no later request of its kind was made and,
    // for day events, the month was not changed meanwhile.
    quint64 m_daysGeneration = 0;
    quint64 m_eventsGeneration = 0;
};
