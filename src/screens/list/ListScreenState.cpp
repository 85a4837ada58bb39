#include "ListScreenState.h"

#include "ApiService.h"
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
QString categoryText(std::optional<int> c) { return c ? QString::number(*c) : QStringLiteral("null"); }
} // namespace

ListScreenState::ListScreenState(QObject *parent)
    : QObject(parent)
{
    // Coming back to the foreground drops the search field's focus; nothing reloads.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            emit searchFocusCleared();
    });
    loadEvents();
}

QVariantList ListScreenState::categoryChips() const
{
    // "全部" first, then the categories 1 to 6.
    QVariantList chips{QVariantMap{{QStringLiteral("id"), 0},
                                   {QStringLiteral("label"), QStringLiteral("全部")},
                                   {QStringLiteral("color"), QColor::fromRgba(0xFF2575FC)}}};
    for (const auto &[id, name] : categoryMap()) {
        chips << QVariantMap{{QStringLiteral("id"), id},
                             {QStringLiteral("label"), name},
                             {QStringLiteral("color"), QColor::fromRgba(EventPresentation::categoryColor(id))}};
    }
    return chips;
}

void ListScreenState::loadEvents()
{
    m_loading = true;
    m_errorText.clear();
    m_currentPage = 0;
    m_hasMore = true;
    m_model.setHasMore(true);
    m_model.setLoading(true);
    emit changed();

    const std::optional<QString> search = m_searchText.isEmpty() ? std::nullopt : std::optional(m_searchText);
    [](QPointer<ListScreenState> self, std::optional<int> category, std::optional<QString> search) -> QCoro::Task<> {
        try {
            EventPage page = co_await ApiService::getActiveEventsWithPagination(category, 0, search);
            if (!self)
                co_return;
            qCDebug(lcScreen).noquote() << QStringLiteral("首页加载完成: eventsCount=%1, totalElements=%2, hasNext=%3, _hasMore=%4, search=%5, category=%6")
                                               .arg(page.events.size()).arg(page.totalElements)
                                               .arg(boolText(page.hasNext), boolText(page.hasNext),
                                                    search.value_or(QStringLiteral("null")), categoryText(category));
            self->m_hasMore = page.hasNext;
            self->m_loading = false;
            self->m_model.replaceEvents(std::move(page.events), page.hasNext);
            emit self->changed();
        } catch (...) {
            qCDebug(lcScreen).noquote() << "Error loading events: " + toError(std::current_exception()).textForm();
            if (!self)
                co_return;
            self->m_loading = false;
            self->m_errorText = QStringLiteral("加载事件失败");
            self->m_model.setError(true);
            self->m_model.setLoading(false);
            emit self->changed();
        }
    }(this, m_category, search);
}

void ListScreenState::onScroll(qreal position, qreal maxExtent)
{
    if (position >= maxExtent - 100)
        loadMore();
}

void ListScreenState::setLoadingMore(bool on)
{
    m_loadingMore = on;
    m_model.setLoadingMore(on);
    emit changed();
}

void ListScreenState::loadMore()
{
    if (m_loadingMore || !m_hasMore) {
        qCDebug(lcScreen).noquote() << QStringLiteral("加载更多跳过: _isLoadingMore=%1, _hasMore=%2")
                                           .arg(boolText(m_loadingMore), boolText(m_hasMore));
        return;
    }
    qCDebug(lcScreen).noquote() << QStringLiteral("开始加载更多: currentPage=%1").arg(m_currentPage);
    setLoadingMore(true);
    ++m_currentPage;

    const std::optional<QString> search = m_searchText.isEmpty() ? std::nullopt : std::optional(m_searchText);
    [](QPointer<ListScreenState> self, std::optional<int> category, int page,
       std::optional<QString> search) -> QCoro::Task<> {
        try {
            EventPage result = co_await ApiService::getActiveEventsWithPagination(category, page, search);
            if (!self)
                co_return;
            const auto count = result.events.size();
            self->m_hasMore = result.hasNext;
            self->m_loadingMore = false;
            self->m_model.appendEvents(std::move(result.events), result.hasNext);
            qCDebug(lcScreen).noquote() << QStringLiteral("加载更多完成: newEventsCount=%1, totalLoaded=%2, hasNext=%3, _hasMore=%4, nextPage=%5")
                                               .arg(count).arg(self->m_model.events().size())
                                               .arg(boolText(result.hasNext), boolText(self->m_hasMore))
                                               .arg(self->m_currentPage + 1);
            emit self->changed();
        } catch (...) {
            qCDebug(lcScreen).noquote() << "Error loading more events: " + toError(std::current_exception()).textForm();
            if (!self)
                co_return;
            // The next trigger asks for the same page again.
            --self->m_currentPage;
            self->setLoadingMore(false);
        }
    }(this, m_category, m_currentPage, search);
}

void ListScreenState::onSearchChanged(const QString &text)
{
    m_searchText = text;
    emit changed();
    loadEvents();
}

void ListScreenState::onCategoryChanged(int category)
{
    m_category = category >= 1 ? std::optional(category) : std::nullopt;
    emit changed();
    loadEvents();
}

void ListScreenState::requestDelete(qint64 eventId)
{
    emit searchFocusCleared();
    emit deleteConfirmationRequested(eventId);
}

void ListScreenState::deleteEvent(qint64 eventId)
{
    [](QPointer<ListScreenState> self, qint64 id) -> QCoro::Task<> {
        std::optional<Error> failure;
        try {
            co_await ApiService::deleteEvent(id);
        } catch (...) {
            failure = toError(std::current_exception());
        }
        if (failure)
            qCDebug(lcScreen).noquote() << "Error deleting event: " + failure->textForm();
        if (!self)
            co_return;
        if (!failure)
            self->m_model.removeEventsWithId(id);
        emit self->deleteDialogClosed();
        if (failure)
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
    EventDetailScreenState::open(*event);
}

void ListScreenState::addEvent()
{
    emit searchFocusCleared();
    [](QPointer<ListScreenState> self) -> QCoro::Task<> {
        const QVariant result = co_await Navigator::instance().push(QStringLiteral("AddEvent"));
        if (self && result == QVariant(true))
            self->loadEvents();
    }(this);
}

void ListScreenState::openNews() { Navigator::instance().open(QStringLiteral("NewsList")); }
