#pragma once

// The shape every paged list of the app shares: a first-page load, further
// pages appended as the user scrolls, an error and an end, and a generation
// number so that a reply to a load the user has since replaced is dropped.
//
// How a screen builds one:
//
//   1. Derive a model from PagedList<Item> and give it its rows:
//        class ArticleListModel : public PagedList<Json> {
//        public:
//            enum Role { TitleRole = FirstItemRole, DescRole };
//            ArticleListModel() : PagedList({.firstPage = 1, .inlineStates = false,
//                                            .footer = Footer::LoadingMore}) {}
//        protected:
//            QVariant itemData(const Json &a, int role) const override;
//            QHash<int, QByteArray> itemRoleNames() const override;
//        };
//   2. In the screen state, hand it the request and start it:
//        m_model.setFetch([this](int page) { return fetchArticles(m_category, page); });
//        m_model.reload();
//      fetchArticles is a static coroutine taking its arguments by value that
//      turns the service's answer into a PageReply<Item>. The lambda itself must
//      not be a coroutine: it runs once, synchronously, when a page is asked for.
//   3. The view binds the rows' "kind" role (PagedList.HeaderRow, ItemRow, ...) to
//      its delegates, or, with inlineStates off, shows its own loading, error and
//      empty views from `status`. Its scroll handler calls the screen's loadMore,
//      which calls model.loadMore() (it does nothing while a page loads, after an
//      error or at the end).
//   4. pageLoaded / pageFailed say when a current reply was applied, for log
//      lines and snack-bar messages. Replies of superseded loads never get there.
//
// Rows: headerRows fixed rows first (a search field keeps its editor and focus
// across loads), then, with inlineStates, one LoadingRow, ErrorRow or EmptyRow,
// or else the items and at most one footer row as `footer` says. A further
// page costs an insert of its rows, not a reset of the list.

#include "DateTime.h"
#include "Error.h"
#include "Logging.h"
#include "OfflineNotice.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QQmlEngine>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One page as a screen's request gives it to the list.
template<typename T>
struct PageReply
{
    std::vector<T> items;
    // Whether a further page exists. When absent: while the page is below the
    // last total the service reported (content-host lists count pages that way).
    std::optional<bool> hasMore;
    // The count the service reports; a reply without one keeps the previous count.
    std::optional<qint64> total;
    // The page number the service reports; the requested one when absent.
    std::optional<int> page;
    // Set when the page is an answer the read cache kept, for want of a network.
    std::optional<DateTime> storedAt;
};

class PagedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_NAMED_ELEMENT(PagedList)
    QML_UNCREATABLE("Each screen owns its list")
    Q_PROPERTY(Status status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(int page READ page NOTIFY stateChanged)
    Q_PROPERTY(qint64 total READ total NOTIFY stateChanged)
    Q_PROPERTY(int count READ count NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
public:
    // Empty and Ready both mean "the first page arrived", with no item or with some.
    enum Status { Loading, Failed, Empty, Ready };
    Q_ENUM(Status)
    enum RowKind { HeaderRow, LoadingRow, ErrorRow, EmptyRow, ItemRow, LoadingMoreRow, EndRow };
    Q_ENUM(RowKind)

    // What the row after the last item shows.
    enum class Footer {
        LoadingMore,      // a loading row while a further page loads
        LoadingMoreOrEnd, // that, or an end row once no page is left
        WhileMore,        // a loading row as long as a further page exists
    };
    struct Options
    {
        int firstPage = 0;        // the API host counts pages from 0, the content host from 1
        int headerRows = 0;       // rows above the body that never change
        bool inlineStates = true; // loading, error and empty as a row of the list
        Footer footer = Footer::LoadingMoreOrEnd;
    };

    static constexpr int KindRole = Qt::UserRole + 1;
    static constexpr int FirstItemRole = Qt::UserRole + 16;

    explicit PagedListModel(Options options, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    RowKind kindAt(int row) const;

    Status status() const;
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    // The page last asked for (counted up when a further page is asked for,
    // back down when it fails).
    int page() const { return m_page; }
    qint64 total() const { return m_total.value_or(0); }
    int count() const { return itemCount(); }
    // The text form of the last first-page failure.
    QString errorText() const { return m_errorText; }
    // Set while the first page shown is a kept answer (PageReply::storedAt).
    const std::optional<DateTime> &firstPageStoredAt() const { return m_storedAt; }
    // A further page may be asked for: the first page is shown and came from
    // the service, no page is loading and the last reply said more exist.
    bool canLoadMore() const { return !m_loading && !m_failed && !m_loadingMore && m_hasMore && !m_storedAt; }

    // Notes every first page in the screen's offline banner (part "page"):
    // kept, fresh, or failed (the error view shows, not the banner).
    void reportFirstPages(OfflineNotice *notice);

    // Loads the first page anew; every reply of earlier loads is dropped from now on.
    virtual void reload() = 0;
    // Asks for the next page when canLoadMore(); returns whether it did.
    virtual bool loadMore() = 0;

signals:
    void stateChanged();
    // A reply of the current load was applied; count is the number of its items.
    void pageLoaded(bool firstPage, int count);
    void pageFailed(bool firstPage, const QString &textForm);

protected:
    virtual int itemCount() const = 0;
    virtual QVariant itemDataAt(int index, int role) const = 0;
    virtual QHash<int, QByteArray> itemRoleNames() const = 0;

    // The steps of a load, in the order the template runs them.
    quint64 startFirstPage();
    quint64 startFurtherPage();
    bool isCurrent(quint64 generation) const { return generation == m_generation; }
    void finishPage(bool firstPage, std::optional<bool> hasMore, std::optional<qint64> total,
                    std::optional<int> page, std::optional<DateTime> storedAt, int count);
    void failPage(bool firstPage, const QString &textForm);
    static void logDropped(bool firstPage, int page);

    // Brings the published rows in line with the state. replaceItems: the
    // items were exchanged, so every body row goes and comes back.
    void publish(bool replaceItems = false);
    // Removes item `index` through `erase`, telling the view only about rows it shows.
    void removeItem(int index, const std::function<void()> &erase);

private:
    // The rows the view has been told about.
    struct Layout
    {
        bool showsItems = false;
        int state = -1;  // the one loading, error or empty row, -1 when none
        int items = 0;
        int footer = -1; // -1 when none
        int bodyRows() const { return showsItems ? items + (footer >= 0 ? 1 : 0) : (state >= 0 ? 1 : 0); }
        bool operator==(const Layout &) const = default;
    };
    Layout wanted() const;
    int footerKind() const;

    const Options m_options;
    Layout m_shown;
    quint64 m_generation = 0;
    bool m_loading = true;
    bool m_failed = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_page = 0;
    std::optional<qint64> m_total;
    std::optional<DateTime> m_storedAt;
    QString m_errorText;
};

template<typename T>
class PagedList : public PagedListModel
{
public:
    using Fetch = std::function<QCoro::Task<PageReply<T>>(int page)>;

    using PagedListModel::PagedListModel;

    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    const std::deque<T> &items() const { return m_items; }

    void reload() override
    {
        const quint64 generation = startFirstPage();
        run(this, generation, page(), true);
    }

    bool loadMore() override
    {
        if (!canLoadMore())
            return false;
        const quint64 generation = startFurtherPage();
        run(this, generation, page(), false);
        return true;
    }

    // Removes every item that matches; returns how many went.
    template<typename Pred>
    int removeIf(Pred pred)
    {
        int removed = 0;
        for (int i = int(m_items.size()) - 1; i >= 0; --i) {
            if (!pred(std::as_const(m_items[size_t(i)])))
                continue;
            removeItem(i, [this, i] { m_items.erase(m_items.begin() + i); });
            ++removed;
        }
        if (removed > 0)
            emit stateChanged();
        return removed;
    }

protected:
    virtual QVariant itemData(const T &item, int role) const = 0;

private:
    int itemCount() const final { return int(m_items.size()); }
    QVariant itemDataAt(int index, int role) const final { return itemData(m_items[size_t(index)], role); }

    static QCoro::Task<> run(QPointer<PagedList> self, quint64 generation, int page, bool firstPage)
    {
        std::optional<PageReply<T>> reply;
        QString failure;
        try {
            reply = co_await self->m_fetch(page);
        } catch (...) {
            failure = userTextForm(toError(std::current_exception()));
        }
        if (!self)
            co_return; // the screen was closed
        if (!self->isCurrent(generation)) {
            logDropped(firstPage, page);
            co_return;
        }
        if (!reply) {
            self->failPage(firstPage, failure);
            co_return;
        }
        const int count = int(reply->items.size());
        if (firstPage) {
            // The rows of the old items are not on screen while the first page loads.
            self->m_items.assign(std::make_move_iterator(reply->items.begin()), std::make_move_iterator(reply->items.end()));
        } else {
            self->m_items.insert(self->m_items.end(), std::make_move_iterator(reply->items.begin()),
                                 std::make_move_iterator(reply->items.end()));
        }
        self->finishPage(firstPage, reply->hasMore, reply->total, reply->page, reply->storedAt, count);
    }

    Fetch m_fetch;
    // A deque: appending a page never moves the items already loaded.
    std::deque<T> m_items;
};
