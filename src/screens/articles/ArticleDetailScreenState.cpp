/*
 * Drives an article page. loadArticle() fetches the body; startLayout() then lays it out on a pool
 * thread through layoutElsewhere() and installs the finished document. Each step bumps its own
 * generation counter and drops results from older runs, so a reload or a change of width or text
 * scale discards work already in flight. From QML, the id is set first and componentComplete()
 * starts the load. Later width and scale changes lay out the kept body again without fetching it.
 * Every visible change goes out through the single changed() signal.
 */
#include "ArticleDetailScreenState.h"

#include "ApiService.h"
#include "Article.h"
#include "Error.h"

#include <QAbstractTextDocumentLayout>
#include <QCoroFuture>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

namespace {
// A laid-out body, or why it was refused.
struct Layout
{
    // Null when refusal is set; otherwise it is already moved to the target thread.
    std::unique_ptr<ArticleDocument> document;
    std::vector<ArticleHtml::ReadingPart> parts;
    QString refusal;
};
using LayoutPtr = std::shared_ptr<Layout>;

// Checks and lays the body out on a pool thread and hands the document to
// `target`: a large body costs the interface thread nothing but the hand-over.
QFuture<LayoutPtr> layoutElsewhere(QString html, qreal width, qreal textScale, QThread *target)
{
    auto promise = std::make_shared<QPromise<LayoutPtr>>();
    QFuture<LayoutPtr> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, html = std::move(html), width, textScale, target] {
        auto result = std::make_shared<Layout>();
        if (auto refusal = ArticleHtml::refusalOf(html)) {
            result->refusal = *refusal;
        } else {
            result->document = ArticleHtml::layout(html, width, textScale);
            result->parts = ArticleHtml::readingParts(*result->document);
            // This runs on the pool thread that created the document, the only thread allowed to
            // push it to the target thread.
            result->document->moveToThread(target);
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}
} // namespace

ArticleDetailScreenState::ArticleDetailScreenState(QObject *parent)
    : QObject(parent)
{
    // Retry from the offline notice fetches the body again.
    m_offline.setRetry([this] { loadArticle(); });
}

ArticleDetailScreenState::ArticleDetailScreenState(qint64 articleId, qreal layoutWidth, QObject *parent)
    : ArticleDetailScreenState(parent)
{
    m_articleId = articleId;
    m_layoutWidth = layoutWidth;
    // Loads at once, whereas a QML instance waits for componentComplete.
    loadArticle();
}

ArticleDetailScreenState::~ArticleDetailScreenState() = default;

void ArticleDetailScreenState::componentComplete() { loadArticle(); }

void ArticleDetailScreenState::setArticleId(qint64 id)
{
    // Changing the id does not fetch anything; only loadArticle() does.
    if (m_articleId == id)
        return;
    m_articleId = id;
    emit changed();
}

QVariantList ArticleDetailScreenState::readingParts() const
{
    QVariantList parts;
    if (!m_document)
        return parts;
    parts.reserve(qsizetype(m_readingParts.size()));
    for (const ArticleHtml::ReadingPart &p : m_readingParts) {
        parts << QVariantMap{{QStringLiteral("text"), p.text},
                             {QStringLiteral("heading"), p.heading},
                             {QStringLiteral("top"), p.top},
                             {QStringLiteral("height"), p.height}};
    }
    return parts;
}

qreal ArticleDetailScreenState::documentHeight() const
{
    return m_document ? m_document->documentLayout()->documentSize().height() : 0;
}

void ArticleDetailScreenState::setLayoutWidth(qreal width)
{
    // Changes under half a pixel are ignored, so a width moving from 360.2 to 360.6 causes no new
    // layout.
    if (qAbs(width - m_layoutWidth) < 0.5)
        return;
    m_layoutWidth = width;
    emit changed();
    startLayout();
}

void ArticleDetailScreenState::setTextScale(qreal scale)
{
    // Zero or negative scales are ignored and keep the previous one.
    if (scale <= 0 || qFuzzyCompare(scale, m_textScale))
        return;
    m_textScale = scale;
    emit changed();
    startLayout();
}

void ArticleDetailScreenState::loadArticle()
{
    m_loading = true;
    m_errorText.clear();
    emit changed();
    const quint64 generation = ++m_loadGeneration;
    // The QPointer lets the coroutine notice, after the await, that the screen was destroyed.
    [](QPointer<ArticleDetailScreenState> self, qint64 id, quint64 generation) -> QCoro::Task<> {
        std::optional<QString> content;
        std::optional<DateTime> storedAt;
        QString failure;
        try {
            const Fetched<Json> article = co_await ApiService::getArticleInfo(id);
            content = articleContent(article.value);
            storedAt = article.storedAt;
        } catch (...) {
            // Any exception becomes user text. The content stays empty, so startLayout() does
            // nothing afterwards.
            failure = userTextForm(toError(std::current_exception()));
        }
        if (!self || generation != self->m_loadGeneration)
            co_return; // closed, or a newer load runs
        self->m_offline.note(QStringLiteral("article"), storedAt);
        self->m_loading = false;
        self->m_errorText = failure;
        self->m_content = std::move(content);
        // The previous layout is dropped, so the new body is never drawn with the old document.
        self->m_document.reset();
        self->m_readingParts.clear();
        emit self->changed();
        self->startLayout();
    }(this, m_articleId, generation);
}

void ArticleDetailScreenState::startLayout()
{
    // With no body yet, or no width from the view, nothing is laid out. A later setLayoutWidth
    // starts it.
    if (!m_content || m_layoutWidth <= 0)
        return;
    m_rendering = true;
    emit changed();
    const quint64 generation = ++m_layoutGeneration;
    [](QPointer<ArticleDetailScreenState> self, QString html, qreal width, qreal textScale, quint64 generation) -> QCoro::Task<> {
        // The target thread is read before the await, while the screen is known to be alive.
        const LayoutPtr result = co_await layoutElsewhere(std::move(html), width, textScale, self->thread());
        // Taken out at once, so that an unused document is deleted here, on its own thread.
        std::unique_ptr<ArticleDocument> doc = std::move(result->document);
        // A stale or orphaned result returns here, and the document is destroyed at coroutine exit
        // on this thread.
        if (!self || generation != self->m_layoutGeneration)
            co_return;
        self->m_rendering = false;
        if (!result->refusal.isEmpty()) {
            // Too large or too deep to lay out within reason: a message instead.
            self->m_errorText = result->refusal;
            // A refused body clears the content, so hasContent turns false and the error text is
            // shown instead.
            self->m_content.reset();
        }
        // On refusal the document is null, which clears the one shown before.
        self->m_document = std::move(doc);
        self->m_readingParts = std::move(result->parts);
        emit self->changed();
    }(this, *m_content, m_layoutWidth, m_textScale, generation);
}
