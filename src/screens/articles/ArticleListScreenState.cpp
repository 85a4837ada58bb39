/*
 * Backs the tutorials, news and about-us article lists with one screen state. The kind picks the
 * server category, texts, icons, colours and detail route, while a paged model fetches pages
 * through fetchArticles and reports its state through changed. A QML instance first loads in
 * componentComplete, after its kind is set, while the kind constructor loads at once. Opening a
 * row navigates to the kind's detail route with the article's id and title.
 */
#include "ArticleListScreenState.h"

#include "ApiService.h"
#include "Navigator.h"

namespace {
// One page of the list; arguments by value, as the list may be gone when it resumes.
QCoro::Task<PageReply<ArticleSummary>> fetchArticles(int category, int page)
{
    // Each page is its own request; the fetch's storedAt is passed on in the reply along with the
    // items.
    const Fetched<Json> fetched = co_await ApiService::getArticleList(category, page);
    ArticlePage data = ArticlePage::fromJson(fetched.value);
    PageReply<ArticleSummary> reply;
    reply.items = std::move(data.list);
    reply.storedAt = fetched.storedAt;
    // The host counts pages; a first page without a count allows no further one,
    // a further page without one keeps the last count.
    reply.total = data.total ? data.total : (page == 1 ? std::optional<qint64>(1) : std::nullopt);
    co_return reply;
}
} // namespace

ArticleListModel::ArticleListModel(QObject *parent)
    : PagedList({.firstPage = 1, .headerRows = 0, .inlineStates = false, .footer = Footer::LoadingMore}, parent)
{
}

QVariant ArticleListModel::itemData(const ArticleSummary &article, int role) const
{
    switch (role) {
    case ArticleIdRole: return article.id ? QVariant(*article.id) : QVariant();
    case TitleRole: return article.title;
    case DescRole: return article.desc.value_or(QString());
    case ShowDescRole: return article.desc && !article.desc->isEmpty();
    }
    return {};
}

QHash<int, QByteArray> ArticleListModel::itemRoleNames() const
{
    return {{ArticleIdRole, "articleId"}, {TitleRole, "title"}, {DescRole, "desc"}, {ShowDescRole, "showDesc"}};
}

ArticleListScreenState::ArticleListScreenState(QObject *parent)
    : QObject(parent)
{
    connect(&m_model, &PagedListModel::stateChanged, this, &ArticleListScreenState::changed);
    // The lambda reads category() on every call, so each fetch uses the kind current at that
    // moment, not the one at construction.
    m_model.setFetch([this](int page) { return fetchArticles(category(), page); });
    m_model.reportFirstPages(&m_offline);
    // The offline notice's retry reloads the whole list through loadArticles.
    m_offline.setRetry([this] { loadArticles(); });
}

ArticleListScreenState::ArticleListScreenState(Kind kind, QObject *parent)
    : ArticleListScreenState(parent)
{
    m_kind = kind;
    // Loads here because componentComplete is only called by the QML engine, never for an instance
    // built in C++.
    loadArticles();
}

// The QML engine calls this after the initial property values, kind included, are assigned, so the
// first fetch asks for the right category.
void ArticleListScreenState::componentComplete() { loadArticles(); }

void ArticleListScreenState::setKind(Kind kind)
{
    if (m_kind == kind)
        return;
    // Only the kind-derived properties are notified; rows already loaded stay until the next
    // loadArticles.
    m_kind = kind;
    emit kindChanged();
}

int ArticleListScreenState::category() const
{
    switch (m_kind) {
    case Tutorials: return 2;
    case News: return 3;
    case About: return 1;
    }
    // Reached only for a value outside Kind, and it falls back to the Tutorials category.
    return 2;
}

QString ArticleListScreenState::title() const
{
    switch (m_kind) {
    case Tutorials: return QStringLiteral("教程");
    case News: return QStringLiteral("消息中心");
    case About: return QStringLiteral("关于我们");
    }
    return {};
}

QColor ArticleListScreenState::accent() const
{
    return QColor::fromRgba(m_kind == About ? 0xFF9C27B0 : 0xFF667EEA);
}

QString ArticleListScreenState::loadingText() const
{
    switch (m_kind) {
    case Tutorials: return QStringLiteral("正在加载教程...");
    case News: return QStringLiteral("正在加载新闻...");
    case About: return QStringLiteral("正在加载...");
    }
    return {};
}

QString ArticleListScreenState::emptyIcon() const { return m_kind == About ? QStringLiteral("info_outline") : QStringLiteral("article"); }

QString ArticleListScreenState::emptyText() const
{
    switch (m_kind) {
    case Tutorials: return QStringLiteral("暂无教程");
    case News: return QStringLiteral("暂无新闻");
    case About: return QStringLiteral("暂无内容");
    }
    return {};
}

QString ArticleListScreenState::tileIcon() const
{
    switch (m_kind) {
    case Tutorials: return QStringLiteral("school");
    case News: return QStringLiteral("newspaper");
    case About: return QStringLiteral("menu_book");
    }
    return {};
}

QColor ArticleListScreenState::tileColor() const
{
    switch (m_kind) {
    case Tutorials: return QColor::fromRgba(0xFF2575FC);
    case News: return QColor::fromRgba(0xFFFF6A6B);
    case About: return Qt::white;
    }
    return {};
}

QColor ArticleListScreenState::tileBackground() const
{
    switch (m_kind) {
    case Tutorials: return QColor::fromRgba(0x1A2575FC); // the icon colour at 10 %
    case News: return QColor::fromRgba(0x1AFF6A6B);
    case About: return QColor::fromRgba(0xFF9C27B0); // gradient start
    }
    return {};
}

QColor ArticleListScreenState::tileGradientEnd() const
{
    // For the other two kinds the gradient runs from the background colour to itself, so the tile
    // looks flat.
    return m_kind == About ? QColor::fromRgba(0xFFCE93D8) : tileBackground();
}

QString ArticleListScreenState::detailRoute() const
{
    return m_kind == Tutorials ? QStringLiteral("TutorialDetail") : QStringLiteral("NewsDetail");
}

void ArticleListScreenState::loadArticles() { m_model.reload(); }

void ArticleListScreenState::onScroll(qreal position, qreal maxExtent)
{
    // Asks for more once the view is within 100 units of its end: with maxExtent 2000, any
    // position of 1900 or more calls loadMore.
    if (position >= maxExtent - 100)
        loadMore();
}

void ArticleListScreenState::loadMore() { m_model.loadMore(); }

void ArticleListScreenState::openArticle(int index)
{
    // Indexes outside the loaded rows open nothing; the size is cast to int for the signed
    // comparison.
    if (index < 0 || index >= int(m_model.items().size()))
        return;
    const ArticleSummary &article = m_model.items()[size_t(index)];
    if (!article.id)
        return;
    // The detail screen receives the id and the title as named parameters.
    Navigator::instance().open(detailRoute(), {{QStringLiteral("articleId"), *article.id}, {QStringLiteral("title"), article.title}});
}
