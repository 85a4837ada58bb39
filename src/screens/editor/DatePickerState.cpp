/*
 * Drives a month-view date picker: a year list that may be left unchosen, a month, a Monday-first
 * grid of day numbers and the picked date. start seeds the state from a form date, the tap, choose
 * and move calls change it and emit changed, and the getters rebuild labels, grid and cell data
 * from the current state on each read. Without a chosen year, today's year stands in for month
 * lengths, weekdays and the picked date, but result still reports that no year was chosen. A lunar
 * picker always shows 30 days.
 */
#include "DatePickerState.h"

#include "ReadingText.h"

#include "Clock.h"

#include <QDate>

#include <algorithm>

namespace {
QDate today() { return Clock::instance().now().toLocal().date(); }

// Example: firstWeekday 3 (Wednesday) and 31 days give a first row of two zeros then 1–5, three
// full rows 6–26, and a last row 27–31 padded with two zeros: five rows. Zeros are empty cells.
std::vector<std::vector<int>> buildGrid(int firstWeekday, int days)
{
    std::vector<std::vector<int>> rows;
    std::vector<int> row(size_t(firstWeekday - 1), 0);
    for (int d = 1; d <= days; ++d) {
        row.push_back(d);
        if (row.size() == 7) {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    if (!row.empty()) {
        row.resize(7, 0);
        rows.push_back(std::move(row));
    }
    return rows;
}
} // namespace

void DatePickerState::start(const FormDate &date, bool hasYear, bool lunar)
{
    m_picked = date;
    m_chosenYear = hasYear ? std::optional(date.year) : std::nullopt;
    // A stored year outside the fixed range gets its own entry in the year list so it can still
    // show as chosen; yearLabelsChanged is sent only when that extra year changes.
    const bool outsideList = hasYear && (date.year < kFirstYear || date.year > kLastYear);
    if (m_storedYearOutsideList != (outsideList ? std::optional(date.year) : std::nullopt)) {
        m_storedYearOutsideList = outsideList ? std::optional(date.year) : std::nullopt;
        emit yearLabelsChanged();
    }
    // A month outside 1 to 12 is clamped, e.g. 0 shows January.
    m_shownMonth = std::clamp(date.month, 1, 12);
    m_chosenDay = date.day;
    m_lunar = lunar;
    emit changed();
}

std::vector<int> DatePickerState::years() const
{
    std::vector<int> out;
    const std::optional<int> extra = m_storedYearOutsideList;
    // The extra year goes before or after the range, keeping the list ascending.
    if (extra && *extra < kFirstYear)
        out.push_back(*extra);
    for (int y = kFirstYear; y <= kLastYear; ++y)
        out.push_back(y);
    if (extra && *extra > kLastYear)
        out.push_back(*extra);
    return out;
}

QStringList DatePickerState::yearLabels() const
{
    // Label 0 is "不选年份", so years()[i] has label index i + 1; yearIndex and chooseYearIndex rely
    // on this offset.
    QStringList labels{QStringLiteral("不选年份")};
    for (int y : years())
        labels << QString::number(y) + QStringLiteral("年");
    return labels;
}

int DatePickerState::yearIndex() const
{
    if (!m_chosenYear)
        return 0;
    const std::vector<int> ys = years();
    const auto it = std::find(ys.begin(), ys.end(), *m_chosenYear);
    // A chosen year not in the list falls back to the no-year label.
    return it == ys.end() ? 0 : int(it - ys.begin()) + 1;
}

QStringList DatePickerState::monthLabels() const
{
    QStringList labels;
    for (int m = 1; m <= 12; ++m)
        labels << QString::number(m) + QStringLiteral("月");
    return labels;
}

QStringList DatePickerState::weekHeader() const
{
    return {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
            QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
}

int DatePickerState::getDaysInMonth(std::optional<int> year, int month)
{
    const int y = year.value_or(today().year());
    // The day before the first of the next month.
    const QDate next = month == 12 ? QDate(y + 1, 1, 1) : QDate(y, month + 1, 1);
    // Example: February 2024 gives 2024-03-01 minus one day, the 29th.
    return next.addDays(-1).day();
}

int DatePickerState::getFirstDayOfWeek(std::optional<int> year, int month)
{
    return QDate(year.value_or(today().year()), month, 1).dayOfWeek(); // 1 = Monday … 7 = Sunday
}

std::vector<std::vector<int>> DatePickerState::generateCalendarGrid(std::optional<int> year, int month)
{
    return buildGrid(getFirstDayOfWeek(year, month), getDaysInMonth(year, month));
}

int DatePickerState::daysShown() const
{
    // Lunar months have 29 or 30 days whatever the Gregorian month's length.
    return m_lunar ? 30 : getDaysInMonth(m_chosenYear, m_shownMonth);
}

std::vector<std::vector<int>> DatePickerState::grid() const
{
    return buildGrid(getFirstDayOfWeek(m_chosenYear, m_shownMonth), daysShown());
}

int DatePickerState::gridRowCount() const { return int(grid().size()); }

QVariantList DatePickerState::cells() const
{
    const QDate now = today();
    // An unchosen year counts as the current one when marking today.
    const bool todayMonth = m_chosenYear.value_or(now.year()) == now.year() && m_shownMonth == now.month();
    QVariantList out;
    for (const auto &row : grid()) {
        for (int d : row) {
            bool selected = false;
            if (d > 0 && m_chosenDay) {
                // With a year the whole picked date must match; without one, only the picked month
                // and the chosen day are compared.
                selected = m_chosenYear ? (m_picked.year == *m_chosenYear && m_picked.month == m_shownMonth && m_picked.day == d)
                                        : (m_picked.month == m_shownMonth && d == *m_chosenDay);
            }
            const bool isToday = d > 0 && todayMonth && d == now.day();
            // What a screen reader calls the day: its date, and whether it is today or chosen.
            QString name;
            if (d > 0) {
                name = readingText({QStringLiteral("%1月%2日").arg(m_shownMonth).arg(d), isToday ? QStringLiteral("今天") : QString(),
                                    selected ? QStringLiteral("已选中") : QString()});
            }
            // Padding cells are included with day 0 and an empty name, so the flat list fills a
            // seven-column grid row by row.
            out << QVariantMap{{QStringLiteral("day"), d},
                               {QStringLiteral("selected"), selected},
                               {QStringLiteral("today"), isToday},
                               {QStringLiteral("accessibleName"), name}};
        }
    }
    return out;
}

void DatePickerState::tapDay(int day)
{
    // A day below 1 or past the shown month's length is ignored; for a lunar picker the limit is
    // 30.
    if (day < 1 || day > daysShown())
        return;
    m_chosenDay = day;
    // The picked year falls back to today's year while m_chosenYear stays empty, so result() still
    // reports no year.
    m_picked = FormDate{m_chosenYear.value_or(today().year()), m_shownMonth, day};
    emit changed();
}

void DatePickerState::chooseYearIndex(int index)
{
    const std::vector<int> ys = years();
    // Valid indexes run from 0 to years().size(), because of the no-year label at 0.
    if (index < 0 || index > int(ys.size()))
        return;
    // Only the chosen year changes; the picked date keeps its year until the next tap.
    m_chosenYear = index == 0 ? std::nullopt : std::optional(ys[size_t(index - 1)]);
    emit changed();
}

void DatePickerState::chooseMonth(int month)
{
    if (month < 1 || month > 12)
        return;
    m_shownMonth = month;
    emit changed();
}

void DatePickerState::moveDay(int delta)
{
    // Starts from the selected day when it is in the shown month, else from day 1.
    if (m_chosenDay && m_picked.month == m_shownMonth)
        tapDay(std::clamp(*m_chosenDay + delta, 1, daysShown()));
    else
        tapDay(1);
}

DatePickerResult DatePickerState::result() const
{
    // The year is given both as a flag and as the optional value.
    return DatePickerResult{m_picked, m_chosenYear.has_value(), m_chosenYear};
}
