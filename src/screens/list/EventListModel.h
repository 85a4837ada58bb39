#pragma once

#include "Event.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <deque>
#include <functional>
#include <vector>

// The rows of the event list. Row 0 is always the search field; then a
// progress row, an error or empty row, or one row per event followed by a
// loading row (while a further page loads) or an end row (when no page is left).
// A page is appended with beginInsertRows: its cost is the page, not the list.
class EventListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ListScreenState")
public:
    enum Kind { SearchRow, ProgressRow, ErrorRow, EmptyRow, EventRow, LoadingMoreRow, EndRow };
    Q_ENUM(Kind)
    enum Role {
        KindRole = Qt::UserRole + 1,
        EventIdRole,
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
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Kind kindAt(int row) const;
    const std::deque<Event> &events() const { return m_events; }
    const Event *eventWithId(qint64 id) const;

    // State changes of the screen, each one model change.
    void setLoading(bool loading);
    void setError(bool error);
    void replaceEvents(std::vector<Event> events, bool hasMore);
    void appendEvents(std::vector<Event> events, bool hasMore);
    void setLoadingMore(bool loadingMore);
    void setHasMore(bool hasMore);
    void removeEventsWithId(qint64 id);

private:
    bool showsEvents() const { return !m_loading && !m_error && !m_events.empty(); }
    int footerCount() const { return (m_loadingMore ? 1 : 0) + (m_hasMore ? 0 : 1); }
    // Replaces every row but the search field by what the change leaves.
    void changeBody(const std::function<void()> &change);

    // A deque: appending a page never moves the events already loaded.
    std::deque<Event> m_events;
    bool m_loading = true;
    bool m_error = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    bool m_bodyHidden = false;
};
