/*
 * Maps each loaded event to the roles of a list card. PagedList supplies the header, status and
 * footer rows and asks itemData only for event rows. The texts come from DateFormatter and
 * EventPresentation, and the colors from the event's category.
 */
#include "EventListModel.h"

#include "DateFormatter.h"
#include "EventPresentation.h"
#include "ReadingText.h"

#include <QColor>

// Pages are counted from 0, and one header row (the search field) comes before the events.
EventListModel::EventListModel(QObject *parent)
    : PagedList({.firstPage = 0, .headerRows = 1, .inlineStates = true, .footer = Footer::LoadingMoreOrEnd}, parent)
{
}

QVariant EventListModel::itemData(const Event &e, int role) const
{
    switch (role) {
    case EventIdRole: return e.id;
    case TitleRole: return e.title;
    case DateTextRole: return DateFormatter::formatEventDate(e);
    case RepeatTextRole: return EventPresentation::repeatTypeText(e);
    case DescriptionRole: return e.description;
    // A description made only of blanks hides the description line.
    case ShowDescriptionRole: return !e.description.trimmed().isEmpty();
    case DaysTextRole: return EventPresentation::daysText(e);
    case TagTextRole: return EventPresentation::tagText(e);
    case ColorRole: return QColor::fromRgba(EventPresentation::categoryColor(e.category));
    case LightColorRole: return QColor::fromRgba(EventPresentation::categoryLightColor(e.category));
    // Only the exact status "COMPLETED" counts as completed.
    case CompletedRole: return e.status == QStringLiteral("COMPLETED");
    case ReadingRole:
        // Built from the same texts the card shows. The last part is "已完成" for a completed event
        // and an empty text otherwise.
        return readingText({DateFormatter::formatEventDate(e), EventPresentation::repeatTypeText(e), e.description,
                            EventPresentation::daysText(e), EventPresentation::tagText(e),
                            e.status == QStringLiteral("COMPLETED") ? QStringLiteral("已完成") : QString()});
    default: return {};
    }
}

QHash<int, QByteArray> EventListModel::itemRoleNames() const
{
    return {
        {EventIdRole, "eventId"},
        {TitleRole, "title"},
        {DateTextRole, "dateText"},
        {RepeatTextRole, "repeatText"},
        {DescriptionRole, "description"},
        {ShowDescriptionRole, "showDescription"},
        {DaysTextRole, "daysText"},
        {TagTextRole, "tagText"},
        {ColorRole, "categoryColor"},
        {LightColorRole, "categoryLightColor"},
        {CompletedRole, "completed"},
        {ReadingRole, "readingText"},
    };
}

const Event *EventListModel::eventWithId(qint64 id) const
{
    // A linear search over the loaded events only. It returns null when the id is not among the
    // pages loaded so far.
    for (const Event &e : items()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}
