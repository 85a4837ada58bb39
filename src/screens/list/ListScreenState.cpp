/*
 * Drives the event list tab. The constructor connects the model's state and page signals to
 * changed and the debug log, hands the offline notice to the model, and gives the model a fetch
 * function that reads the current search text and category on each call. It then loads the first
 * page. A search or category change reloads from the first page, and scrolling near the end asks
 * for the next page. Delete, edit, add and detail use the loaded rows, clear the search focus, and
 * guard their coroutines with a QPointer so a destroyed screen is left alone.
 */
#include "ListScreenState.h"

#include "ApiService.h"
#include "Await.h"
#include "Error.h"
#include "EventDetailScreenState.h"
#include "EventPresentation.h"
#include "Logging.h"
#include "Navigator.h"
#include "SnackBarCenter.h"

#include <QGuiApplication>
#include <QPointer>

namespace {
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
// Writes "null" in the log when no category filter is set.
QString categoryText(std::optional<int> c) { return c ? QString::number(*c) : QStringLiteral("null"); }

// The page request of the list; arguments by value, as the list may be gone when it resumes.
QCoro::Task<PageReply<Event>> fetchEvents(std::optional<int> category, int page, std::optional<QString> search)
{
    // The reply carries no error of its own, and it passes on storedAt from the fetch result.
    Fetched<EventPage> result = co_await ApiService::getActiveEventsWithPagination(category, page, std::move(search));
    co_return PageReply<Event>{std::move(result.value.events), result.value.hasNext, result.value.totalElements,
                               std::nullopt, result.storedAt};
}
} // namespace

ListScreenState::ListScreenState(QObject *parent)
    : QObject(parent)
{
    // Every application state change reaches didChangeAppLifecycleState, which acts only on
    // becoming active.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ListScreenState::didChangeAppLifecycleState);
    connect(&m_model, &PagedListModel::stateChanged, this, &ListScreenState::changed);
    connect(&m_model, &PagedListModel::pageLoaded, this, &ListScreenState::logPage);
    connect(&m_model, &PagedListModel::pageFailed, this, &ListScreenState::logFailure);
    // Lets the model report first-page loads to the offline notice.
    m_model.reportFirstPages(&m_offline);
    // The notice's retry reloads the whole list from the first page.
    m_offline.setRetry([this] { loadEvents(); });
    // Every load asks with the search text and category of the moment it starts.
    m_model.setFetch([this](int page) {
        return fetchEvents(m_category, page, m_searchText.isEmpty() ? std::nullopt : std::optional(m_searchText));
    });
    // The first page starts loading as soon as the screen state exists.
    loadEvents();
}

void ListScreenState::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        emit searchFocusCleared();
}

QString ListScreenState::errorText() const
{
    // Any status other than Failed gives an empty text.
    return m_model.status() == PagedListModel::Failed ? QStringLiteral("加载事件失败") : QString();
}

QVariantList ListScreenState::categoryChips() const
{
    // "全部" first, then the categories 1 to 6.
    QVariantList chips{QVariantMap{{QStringLiteral("id"), 0},
                                   {QStringLiteral("label"), QStringLiteral("全部")},
                                   {QStringLiteral("color"), QColor::fromRgba(0xFF2575FC)}}};
    // Chips follow the iteration order of categoryMap, and each takes its category's color.
    for (const auto &[id, name] : categoryMap()) {
        chips << QVariantMap{{QStringLiteral("id"), id},
                             {QStringLiteral("label"), name},
                             {QStringLiteral("color"), QColor::fromRgba(EventPresentation::categoryColor(id))}};
    }
    return chips;
}

// Every reload goes through the fetch function set in the constructor, so it uses the search text
// and category of that moment.
void ListScreenState::loadEvents() { m_model.reload(); }

void ListScreenState::onScroll(qreal position, qreal maxExtent)
{
    // A 100-pixel margin: with maxExtent 2000, any position from 1900 on asks for more.
    if (position >= maxExtent - 100)
        loadMore();
}

void ListScreenState::loadMore()
{
    // No further page while the first one loads or after it failed: its
    // rows would belong to a list that is not on screen.
    if (!m_model.canLoadMore()) {
        // Logs why the request was skipped, using the model's loadingMore and hasMore.
        qCDebug(lcScreen).noquote() << QStringLiteral("加载更多跳过: _isLoadingMore=%1, _hasMore=%2")
                                           .arg(boolText(m_model.loadingMore()), boolText(m_model.hasMore()));
        return;
    }
    qCDebug(lcScreen).noquote() << QStringLiteral("开始加载更多: currentPage=%1").arg(m_model.page());
    m_model.loadMore();
}

void ListScreenState::logPage(bool firstPage, int count)
{
    // hasNext and _hasMore are both filled from the model's hasMore, so the two log fields always
    // agree.
    const QString hasNext = boolText(m_model.hasMore());
    if (firstPage) {
        qCDebug(lcScreen).noquote() << QStringLiteral("首页加载完成: eventsCount=%1, totalElements=%2, hasNext=%3, _hasMore=%4, search=%5, category=%6")
                                           .arg(count).arg(m_model.total())
                                           .arg(hasNext, hasNext, m_searchText.isEmpty() ? QStringLiteral("null") : m_searchText,
                                                categoryText(m_category));
    } else {
        qCDebug(lcScreen).noquote() << QStringLiteral("加载更多完成: newEventsCount=%1, totalLoaded=%2, hasNext=%3, _hasMore=%4, nextPage=%5")
                                           .arg(count).arg(m_model.count())
                                           .arg(hasNext, hasNext)
                                           .arg(m_model.page() + 1);
    }
}

void ListScreenState::logFailure(bool firstPage, const QString &textForm)
{
    qCDebug(lcScreen).noquote() << (firstPage ? QStringLiteral("Error loading events: ") : QStringLiteral("Error loading more events: ")) + textForm;
    // Only a failed first page is announced to a screen reader; a failed later page is only
    // logged.
    if (firstPage)
        SnackBarCenter::instance().announce(failureText());
}

void ListScreenState::onSearchChanged(const QString &text)
{
    // Each change of the text starts a new first-page load with the new text.
    m_searchText = text;
    emit changed();
    loadEvents();
}

void ListScreenState::onCategoryChanged(int category)
{
    // Values below 1, such as 0 for "全部", clear the category filter.
    m_category = category >= 1 ? std::optional(category) : std::nullopt;
    emit changed();
    loadEvents();
}

void ListScreenState::requestDelete(qint64 eventId)
{
    // The field loses its focus before the confirmation dialog opens.
    emit searchFocusCleared();
    emit deleteConfirmationRequested(eventId);
}

void ListScreenState::deleteEvent(qint64 eventId)
{
    // The error is logged before the pointer check, so a failed delete is logged even when the
    // screen is gone.
    [](QPointer<ListScreenState> self, qint64 id) -> QCoro::Task<> {
        const Outcome<void> deleted = co_await attempt(ApiService::deleteEvent(id));
        if (deleted.error)
            qCDebug(lcScreen).noquote() << "Error deleting event: " + deleted.error->textForm();
        if (!self)
            co_return;
        if (!deleted.error)
            self->m_model.removeIf([id](const Event &e) { return e.id == id; });
        // The dialog closes after both outcomes, and the snack bar then reports which one it was.
        emit self->deleteDialogClosed();
        if (deleted.error)
            SnackBarCenter::instance().show(QStringLiteral("删除失败，请重试"), SnackBarCenter::kRed, 4000);
        else
            SnackBarCenter::instance().show(QStringLiteral("删除成功"), SnackBarCenter::kGreen, 1000);
        emit self->changed();
    }(this, eventId);
}

void ListScreenState::editEvent(qint64 eventId)
{
    const Event *event = m_model.eventWithId(eventId);
    if (!event)
        return;
    emit searchFocusCleared();
    // The edit form starts from the event as loaded.
    const QVariantMap props{{QStringLiteral("event"), QVariant::fromValue(*event)}};
    [](QPointer<ListScreenState> self, QVariantMap props) -> QCoro::Task<> {
        const QVariant result = co_await Navigator::instance().push(QStringLiteral("EditEvent"), props);
        // Only an explicit true result reloads the list and shows success; a cancel or any other
        // value does nothing.
        if (!self || result != QVariant(true))
            co_return;
        self->loadEvents();
        SnackBarCenter::instance().show(QStringLiteral("事件编辑成功"), SnackBarCenter::kGreen, 1000);
    }(this, props);
}

void ListScreenState::showEventDetail(qint64 eventId)
{
    const Event *event = m_model.eventWithId(eventId);
    if (!event)
        return;
    emit searchFocusCleared();
    // The detail screen also gets the time the first page was stored.
    EventDetailScreenState::open(*event, m_model.firstPageStoredAt());
}

void ListScreenState::addEvent()
{
    emit searchFocusCleared();
    [](QPointer<ListScreenState> self) -> QCoro::Task<> {
        const QVariant result = co_await Navigator::instance().push(QStringLiteral("AddEvent"));
        // Only a true result from the add screen reloads the list.
        if (self && result == QVariant(true))
            self->loadEvents();
    }(this);
}

// The news list opens without waiting for a result.
void ListScreenState::openNews() { Navigator::instance().open(QStringLiteral("NewsList")); }
