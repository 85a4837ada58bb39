#pragma once

#include "EventDraft.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>
#include <vector>

// What the date dialog gives back on "确定".
struct DatePickerResult
{
    FormDate date;
    bool hasYear = true;
    std::optional<int> selectedYear;
};

// The date dialog: a year (or "不选年份"), a month and a Monday-first grid of
// its days. Lunar events get day 30 in every month and never a day 31; their
// grid is otherwise drawn like a solar one.
class DatePickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "不选年份", "1900年" … "2100年", and a stored year outside those in its place
    Q_PROPERTY(QStringList yearLabels READ yearLabels NOTIFY yearLabelsChanged)
    Q_PROPERTY(QStringList monthLabels READ monthLabels CONSTANT)
    Q_PROPERTY(QStringList weekHeader READ weekHeader CONSTANT)
    // 0 for "不选年份", else the position of the year in yearLabels.
    Q_PROPERTY(int yearIndex READ yearIndex NOTIFY changed)
    Q_PROPERTY(int shownMonth READ shownMonth NOTIFY changed)
    Q_PROPERTY(int chosenDay READ chosenDayOrZero NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
    // Rows × 7 cells, row by row: {day (0 = blank), selected, today}.
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(int rowCount READ gridRowCount NOTIFY changed)
public:
    static constexpr int kFirstYear = 1900;
    static constexpr int kLastYear = 2100;

    using QObject::QObject;

    // Sets up the dialog from the form's date.
    void start(const FormDate &date, bool hasYear, bool lunar);

    QStringList yearLabels() const;
    QStringList monthLabels() const;
    QStringList weekHeader() const;
    int yearIndex() const;
    std::optional<int> chosenYear() const { return m_chosenYear; }
    int shownMonth() const { return m_shownMonth; }
    std::optional<int> chosenDay() const { return m_chosenDay; }
    int chosenDayOrZero() const { return m_chosenDay.value_or(0); }
    FormDate pickedDate() const { return m_picked; }
    bool canConfirm() const { return m_chosenDay.has_value(); }
    QVariantList cells() const;
    int gridRowCount() const;
    DatePickerResult result() const;

    Q_INVOKABLE void tapDay(int day);
    Q_INVOKABLE void chooseYearIndex(int index);
    Q_INVOKABLE void chooseMonth(int month);
    // Keyboard: moves the chosen day by delta days within the shown month.
    Q_INVOKABLE void moveDay(int delta);

    // A missing year means the current year in all three.
    static int getDaysInMonth(std::optional<int> year, int month);
    static int getFirstDayOfWeek(std::optional<int> year, int month);
    // Rows of 7 cells; 0 stands for a blank cell.
    static std::vector<std::vector<int>> generateCalendarGrid(std::optional<int> year, int month);

signals:
    void changed();
    void yearLabelsChanged();

private:
    // The years of the list in order, without "不选年份".
    std::vector<int> years() const;
    int daysShown() const;
    std::vector<std::vector<int>> grid() const;

    FormDate m_picked;
    std::optional<int> m_chosenYear;
    // The form's year when the list would not hold it (an 1850 in a family
    // history): offered too, so confirming never turns it into "no year".
    std::optional<int> m_storedYearOutsideList;
    int m_shownMonth = 1;
    std::optional<int> m_chosenDay;
    bool m_lunar = false;
};
