#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QQmlEngine>

#include <set>

// The cells of the shown month, Sunday first: blank cells up to the weekday of
// the 1st (days of the neighbouring months are not shown), then one cell per day.
class CalendarMonthModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CalendarScreenState")
    Q_PROPERTY(int weekCount READ weekCount NOTIFY monthChanged)
public:
    enum Role {
        DayRole = Qt::UserRole + 1, // 0 for a blank cell
        LunarRole,
        TodayRole,
        SelectedRole,
        MarkedRole,
        AccessibleNameRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int year() const { return m_year; }
    int month() const { return m_month; }
    int weekCount() const { return (rowCount() + 6) / 7; }
    // The date of a cell, invalid for a blank one.
    QDate dateAt(int row) const;
    int rowOfDay(int day) const { return m_leading + day - 1; }

    void showMonth(int year, int month, const QDate &today);
    void setSelected(const QDate &selected);
    void setMarked(std::set<int> days);

signals:
    void monthChanged();

private:
    void refresh(const QList<int> &roles);

    int m_year = 1900;
    int m_month = 1;
    int m_leading = 0;
    int m_daysInMonth = 0;
    QDate m_today;
    QDate m_selected;
    std::set<int> m_marked;
    QStringList m_lunar;     // the label under each day of the month
    QStringList m_lunarFull; // its whole lunar date, for screen readers
};
