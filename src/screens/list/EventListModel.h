#pragma once

#include "Event.h"
#include "PagedList.h"

// The rows of the event list: the search field, then a progress, error or
// empty row, or one row per event and a loading or end row after the last.
class EventListModel : public PagedList<Event>
{
public:
    enum Role {
        EventIdRole = FirstItemRole,
        TitleRole,
        DateTextRole,
        RepeatTextRole,
        DescriptionRole,
        ShowDescriptionRole,
        DaysTextRole,
        TagTextRole,
        ColorRole,
        LightColorRole,
        CompletedRole,
        // Everything the card shows after its title, as one text for a screen reader.
        ReadingRole,
    };

    explicit EventListModel(QObject *parent = nullptr);

    const Event *eventWithId(qint64 id) const;

protected:
    QVariant itemData(const Event &event, int role) const override;
    QHash<int, QByteArray> itemRoleNames() const override;
};
