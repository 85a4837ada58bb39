/*
 * Exposes a flat list of calendar events to QML, one row each, with colours, tag text and
 * accessible text derived per role through EventPresentation and readingText. setEvents replaces
 * the whole list with a model reset.
 */
#include "CalendarEventModel.h"

#include "EventPresentation.h"
#include "ReadingText.h"

#include <QColor>

int CalendarEventModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_events.size());
}

const Event *CalendarEventModel::eventAt(int row) const
{
    // Null for any row outside the list. The pointer lasts only until the next setEvents, which
    // replaces the vector's elements.
    return row >= 0 && row < int(m_events.size()) ? &m_events[size_t(row)] : nullptr;
}

QString CalendarEventModel::categoryIcon(std::optional<qint64> category)
{
    // A missing category reads as 0 and, like any number not listed, gets the generic event icon.
    switch (category.value_or(0)) {
    case 2: return QStringLiteral("work");
    case 3: return QStringLiteral("home");
    case 4: return QStringLiteral("health_and_safety");
    case 5: return QStringLiteral("school");
    case 6: return QStringLiteral("people");
    default: return QStringLiteral("event");
    }
}

QVariant CalendarEventModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and indexes with a parent, so the row lies within m_events before it
    // is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Event &e = m_events[size_t(index.row())];
    switch (role) {
    case EventIdRole: return e.id;
    case TitleRole: return e.title;
    case DescriptionRole: return e.description;
    case TagTextRole: return EventPresentation::tagText(e);
    case ReminderRole: return e.reminder;
    case ColorRole: return QColor::fromRgba(EventPresentation::categoryColor(e.category));
    case LightColorRole: return QColor::fromRgba(EventPresentation::categoryLightColor(e.category));
    case IconRole: return categoryIcon(e.category);
    case AccessibleNameRole: return e.title;
    case AccessibleDescriptionRole: return readingText({e.description, EventPresentation::tagText(e), e.reminder});
    default: return {};
    }
}

QHash<int, QByteArray> CalendarEventModel::roleNames() const
{
    return {{EventIdRole, "eventId"},     {TitleRole, "title"},
            {DescriptionRole, "description"}, {TagTextRole, "tagText"},
            {ReminderRole, "reminder"},   {ColorRole, "categoryColor"},
            {LightColorRole, "categoryLightColor"}, {IconRole, "categoryIcon"},
            {AccessibleNameRole, "accessibleName"}, {AccessibleDescriptionRole, "accessibleDescription"}};
}

void CalendarEventModel::setEvents(std::vector<Event> events)
{
    // A reset rather than row inserts or removals, since every row may change at once.
    beginResetModel();
    m_events = std::move(events);
    endResetModel();
}
