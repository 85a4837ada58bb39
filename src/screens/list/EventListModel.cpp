#include "EventListModel.h"

#include "DateFormatter.h"
#include "EventPresentation.h"

#include <QColor>

int EventListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    if (m_bodyHidden)
        return 1;
    if (!showsEvents())
        return 2;
    return 1 + int(m_events.size()) + footerCount();
}

EventListModel::Kind EventListModel::kindAt(int row) const
{
    if (row == 0)
        return SearchRow;
    if (m_loading)
        return ProgressRow;
    if (m_error)
        return ErrorRow;
    if (m_events.empty())
        return EmptyRow;
    if (row <= int(m_events.size()))
        return EventRow;
    return m_loadingMore && row == int(m_events.size()) + 1 ? LoadingMoreRow : EndRow;
}

QVariant EventListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Kind kind = kindAt(index.row());
    if (role == KindRole)
        return kind;
    // Rows that are not events answer every role with an empty value of its type.
    const Event *e = kind == EventRow ? &m_events[size_t(index.row() - 1)] : nullptr;
    switch (role) {
    case EventIdRole: return e ? QVariant(e->id) : QVariant(qint64(0));
    case TitleRole: return e ? e->title : QString();
    case DateTextRole: return e ? DateFormatter::formatEventDate(*e) : QString();
    case RepeatTextRole: return e ? EventPresentation::repeatTypeText(*e) : QString();
    case DescriptionRole: return e ? e->description : QString();
    case ShowDescriptionRole: return e && !e->description.trimmed().isEmpty();
    case DaysTextRole: return e ? EventPresentation::daysText(*e) : QString();
    case TagTextRole: return e ? EventPresentation::tagText(*e) : QString();
    case ColorRole: return QColor::fromRgba(EventPresentation::categoryColor(e ? e->category : std::nullopt));
    case LightColorRole: return QColor::fromRgba(EventPresentation::categoryLightColor(e ? e->category : std::nullopt));
    case CompletedRole: return e && e->status == QStringLiteral("COMPLETED");
    default: return {};
    }
}

QHash<int, QByteArray> EventListModel::roleNames() const
{
    return {
        {KindRole, "kind"},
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
    };
}

const Event *EventListModel::eventWithId(qint64 id) const
{
    for (const Event &e : m_events) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

void EventListModel::changeBody(const std::function<void()> &change)
{
    // Row 0 (the search field) stays: its editor keeps text and focus.
    const int oldCount = rowCount();
    if (oldCount > 1) {
        beginRemoveRows({}, 1, oldCount - 1);
        m_bodyHidden = true;
        endRemoveRows();
    }
    m_bodyHidden = true;
    change();
    const int newCount = [this] {
        m_bodyHidden = false;
        const int n = rowCount();
        m_bodyHidden = true;
        return n;
    }();
    if (newCount > 1)
        beginInsertRows({}, 1, newCount - 1);
    m_bodyHidden = false;
    if (newCount > 1)
        endInsertRows();
}

void EventListModel::setLoading(bool loading)
{
    if (m_loading != loading)
        changeBody([&] { m_loading = loading; });
}

void EventListModel::setError(bool error)
{
    if (m_error != error)
        changeBody([&] { m_error = error; });
}

void EventListModel::replaceEvents(std::vector<Event> events, bool hasMore)
{
    changeBody([&] {
        m_events.assign(std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        m_hasMore = hasMore;
        m_loading = false;
        m_error = false;
    });
}

void EventListModel::appendEvents(std::vector<Event> events, bool hasMore)
{
    if (!showsEvents()) {
        changeBody([&] {
            m_events.insert(m_events.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
            m_hasMore = hasMore;
            m_loadingMore = false;
        });
        return;
    }
    // Footer first: it may change independently of the new rows.
    setLoadingMore(false);
    if (!events.empty()) {
        const int first = 1 + int(m_events.size());
        beginInsertRows({}, first, first + int(events.size()) - 1);
        m_events.insert(m_events.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        endInsertRows();
    }
    setHasMore(hasMore);
}

void EventListModel::setLoadingMore(bool loadingMore)
{
    if (m_loadingMore == loadingMore)
        return;
    if (!showsEvents()) {
        m_loadingMore = loadingMore;
        return;
    }
    const int row = 1 + int(m_events.size());
    if (loadingMore) {
        beginInsertRows({}, row, row);
        m_loadingMore = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_loadingMore = false;
        endRemoveRows();
    }
}

void EventListModel::setHasMore(bool hasMore)
{
    if (m_hasMore == hasMore)
        return;
    if (!showsEvents()) {
        m_hasMore = hasMore;
        return;
    }
    const int row = 1 + int(m_events.size()) + (m_loadingMore ? 1 : 0);
    if (!hasMore) {
        beginInsertRows({}, row, row);
        m_hasMore = false;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_hasMore = true;
        endRemoveRows();
    }
}

void EventListModel::removeEventsWithId(qint64 id)
{
    for (int i = int(m_events.size()) - 1; i >= 0; --i) {
        if (m_events[size_t(i)].id != id)
            continue;
        if (m_events.size() == 1) {
            // The last event: the body turns into the empty view.
            changeBody([&] { m_events.clear(); });
            return;
        }
        beginRemoveRows({}, i + 1, i + 1);
        m_events.erase(m_events.begin() + i);
        endRemoveRows();
    }
}
