#pragma once

#include "Event.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <vector>

// The event cards of the selected day, in the order the service sent them.
class CalendarEventModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CalendarScreenState")
public:
    enum Role {
        EventIdRole = Qt::UserRole + 1,
        TitleRole,
        DescriptionRole,
        TagTextRole,
        ReminderRole,
        ColorRole,
        LightColorRole,
        IconRole,
        // A screen reader reads the card as its title, then the rest it shows.
        AccessibleNameRole,
        AccessibleDescriptionRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<Event> &events() const { return m_events; }
    const Event *eventAt(int row) const;
    void setEvents(std::vector<Event> events);

    // The Material icon of a category: calendar, briefcase, house, shield, cap, people.
    static QString categoryIcon(std::optional<qint64> category);

private:
    std::vector<Event> m_events;
};
