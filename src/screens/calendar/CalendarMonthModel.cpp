/*
 * Lays out one month as a flat grid of cells for a Sunday-first calendar view. showMonth resets
 * the model and computes each day's short and full lunar labels once. setSelected and setMarked
 * change only flags and announce them with one dataChanged over every row instead of a reset. Rows
 * before the 1st are blank cells, and dateAt maps a row back to its date. rowCount is zero until
 * showMonth has run, so selection and marks have no rows to show before that.
 */
#include "CalendarMonthModel.h"

#include "DateFormatter.h"
#include "LunarCalendar.h"

int CalendarMonthModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_leading + m_daysInMonth;
}

QDate CalendarMonthModel::dateAt(int row) const
{
    // Row numbers include the leading blanks. With 3 leading cells (a Wednesday 1st), row 3 gives
    // day 1, and row 2 gives day 0, which is out of range and so a blank.
    const int day = row - m_leading + 1;
    if (day < 1 || day > m_daysInMonth)
        return {};
    return QDate(m_year, m_month, day);
}

QVariant CalendarMonthModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QDate date = dateAt(index.row());
    // Blank cells still answer the bound roles with typed defaults (0, empty text, false), so
    // delegate bindings never get an invalid variant for these roles.
    if (!date.isValid()) {
        switch (role) {
        case DayRole: return 0;
        case LunarRole:
        case AccessibleNameRole: return QString();
        case TodayRole:
        case SelectedRole:
        case MarkedRole: return false;
        default: return {};
        }
    }
    const bool today = date == m_today;
    const bool selected = date == m_selected;
    // Marks are kept by day number only, so they apply to whichever month is currently shown.
    const bool marked = m_marked.count(date.day()) > 0;
    switch (role) {
    case DayRole: return date.day();
    // m_lunar holds one label per day at index day − 1; value() returns an empty string for an
    // index past its end.
    case LunarRole: return m_lunar.value(date.day() - 1);
    case TodayRole: return today;
    case SelectedRole: return selected;
    case MarkedRole: return marked;
    case AccessibleNameRole: {
        // The spoken name grows in a fixed order: month and day, then the full lunar date if any,
        // then today, selected and marked.
        QString name = QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
        const QString lunar = m_lunarFull.value(date.day() - 1);
        if (!lunar.isEmpty())
            name += QStringLiteral("，农历") + lunar;
        if (today)
            name += QStringLiteral("，今天");
        if (selected)
            name += QStringLiteral("，已选中");
        if (marked)
            name += QStringLiteral("，有事件");
        return name;
    }
    default: return {};
    }
}

QHash<int, QByteArray> CalendarMonthModel::roleNames() const
{
    return {{DayRole, "day"},           {LunarRole, "lunar"},   {TodayRole, "today"},
            {SelectedRole, "selected"}, {MarkedRole, "marked"}, {AccessibleNameRole, "accessibleName"}};
}

void CalendarMonthModel::showMonth(int year, int month, const QDate &today)
{
    // Returning early avoids a model reset that would rebuild every delegate. The m_daysInMonth
    // check makes the first call run even when it asks for the initial 1900-01 defaults.
    if (year == m_year && month == m_month && today == m_today && m_daysInMonth > 0)
        return;
    beginResetModel();
    m_year = year;
    m_month = month;
    m_today = today;
    const QDate first(year, month, 1);
    // QDate::dayOfWeek runs from 1 for Monday to 7 for Sunday, so % 7 is the number of blank cells
    // in a Sunday-first row: a Sunday 1st needs 0 and a Saturday 1st needs 6.
    m_leading = first.dayOfWeek() % 7; // Sunday (7) starts the week
    m_daysInMonth = first.daysInMonth();
    m_lunar.clear();
    m_lunarFull.clear();
    for (int d = 1; d <= m_daysInMonth; ++d) {
        const QDate date(year, month, d);
        m_lunar << DateFormatter::lunarDayLabel(date);
        const auto lunar = LunarCalendar::solarToLunar(date);
        // A leap lunar month gets the 闰 prefix. A date the conversion cannot map gets an empty
        // string, so the list stays aligned with day numbers.
        m_lunarFull << (lunar ? (lunar->leap ? QStringLiteral("闰") : QString()) + DateFormatter::formatLunarMonth(lunar->month)
                                    + DateFormatter::formatLunarDay(lunar->day)
                              : QString());
    }
    endResetModel();
    // weekCount is notified through this signal, so it is emitted after the reset has set the new
    // row count.
    emit monthChanged();
}

void CalendarMonthModel::setSelected(const QDate &selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The accessible name is refreshed too because it includes the selected state.
    refresh({SelectedRole, AccessibleNameRole});
}

void CalendarMonthModel::setMarked(std::set<int> days)
{
    if (days == m_marked)
        return;
    m_marked = std::move(days);
    refresh({MarkedRole, AccessibleNameRole});
}

void CalendarMonthModel::refresh(const QList<int> &roles)
{
    // One range covers all rows, blanks included. It is skipped when there are no rows, because
    // index(rowCount() - 1) would then be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), roles);
}
