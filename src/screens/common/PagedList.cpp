/*
 * Implements the row bookkeeping shared by the app's paged lists. The load state (loading, failed,
 * more pages, page, total, kept answer) lives in flags, and wanted() derives the row layout those
 * flags call for. publish() moves the view from m_shown to that layout with the fewest insert and
 * remove notices. startFirstPage, startFurtherPage, finishPage and failPage are the steps a load
 * runs through, each ending in publish and stateChanged. The generation counter they return lets
 * the template drop replies of superseded loads, while the items and their data belong to the
 * subclass.
 */
#include "PagedList.h"

PagedListModel::PagedListModel(Options options, QObject *parent)
    : QAbstractListModel(parent)
    , m_options(options)
    , m_page(options.firstPage)
{
    // m_loading starts true, so the first layout is a single loading row with inlineStates, or no
    // body row at all without them.
    m_shown = wanted();
}

int PagedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_options.headerRows + m_shown.bodyRows();
}

PagedListModel::RowKind PagedListModel::kindAt(int row) const
{
    if (row < m_options.headerRows)
        return HeaderRow;
    const int body = row - m_options.headerRows;
    if (!m_shown.showsItems)
        return RowKind(m_shown.state);
    return body < m_shown.items ? ItemRow : RowKind(m_shown.footer);
}

QVariant PagedListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const RowKind kind = kindAt(index.row());
    if (role == KindRole)
        return int(kind);
    const int item = index.row() - m_options.headerRows;
    if (kind != ItemRow || item >= itemCount())
        return {};
    return itemDataAt(item, role);
}

QHash<int, QByteArray> PagedListModel::roleNames() const
{
    QHash<int, QByteArray> names = itemRoleNames();
    names.insert(KindRole, "kind");
    return names;
}

PagedListModel::Status PagedListModel::status() const
{
    if (m_loading)
        return Loading;
    if (m_failed)
        return Failed;
    // Loading is checked before Failed, so a reload after an error reports Loading.
    return itemCount() == 0 ? Empty : Ready;
}

int PagedListModel::footerKind() const
{
    switch (m_options.footer) {
    case Footer::LoadingMore:
        return m_loadingMore ? LoadingMoreRow : -1;
    case Footer::LoadingMoreOrEnd:
        // For example, with this footer, no page loading and no more pages, the list ends with an
        // EndRow; while more pages exist there is no footer.
        return m_loadingMore ? LoadingMoreRow : (m_hasMore ? -1 : EndRow);
    case Footer::WhileMore:
        return m_hasMore ? LoadingMoreRow : -1;
    }
    return -1;
}

PagedListModel::Layout PagedListModel::wanted() const
{
    Layout l;
    switch (status()) {
    case Loading: l.state = LoadingRow; break;
    case Failed: l.state = ErrorRow; break;
    case Empty: l.state = EmptyRow; break;
    case Ready:
        l.showsItems = true;
        l.items = itemCount();
        l.footer = footerKind();
        break;
    }
    // Without inlineStates, every status other than Ready has an empty body, and the view shows
    // its own state from status.
    if (!m_options.inlineStates)
        l.state = -1;
    return l;
}

void PagedListModel::publish(bool replaceItems)
{
    const Layout target = wanted();
    const int first = m_options.headerRows;
    // This is the incremental path. For example, 10 items plus a loading footer becoming 20 items
    // with no footer removes row first+10 and inserts rows first+10 to first+19, so a further page
    // never resets the list.
    if (m_shown.showsItems && target.showsItems && !replaceItems) {
        // More items and a new footer: only the rows that change.
        if (m_shown.footer >= 0 && m_shown.footer != target.footer) {
            const int row = first + m_shown.items;
            beginRemoveRows({}, row, row);
            // m_shown changes between each begin and end call, because rowCount reads it and Qt
            // expects the model to change inside that window.
            m_shown.footer = -1;
            endRemoveRows();
        }
        if (target.items > m_shown.items) {
            beginInsertRows({}, first + m_shown.items, first + target.items - 1);
            m_shown.items = target.items;
            endInsertRows();
        }
        if (target.footer >= 0 && m_shown.footer != target.footer) {
            const int row = first + m_shown.items;
            beginInsertRows({}, row, row);
            m_shown.footer = target.footer;
            endInsertRows();
        }
        Q_ASSERT(m_shown == target);
        return;
    }
    if (m_shown == target && !replaceItems)
        return;
    // Another kind of body: every body row goes, the new ones come. The
    // header rows stay, so a search field keeps its text and focus.
    if (const int n = m_shown.bodyRows(); n > 0) {
        beginRemoveRows({}, first, first + n - 1);
        m_shown = Layout{};
        endRemoveRows();
    }
    m_shown = Layout{};
    if (const int n = target.bodyRows(); n > 0) {
        beginInsertRows({}, first, first + n - 1);
        m_shown = target;
        endInsertRows();
    }
    // This is set again for the case where the target has no body rows, so no insert ran.
    m_shown = target;
}

void PagedListModel::removeItem(int index, const std::function<void()> &erase)
{
    // Items behind a loading or error row are not on screen: nothing to tell.
    if (!m_shown.showsItems) {
        erase();
        return;
    }
    // Removing the last item changes the body to the empty row (or to none), so publish rebuilds
    // the body instead of removing a single row.
    if (m_shown.items == 1) {
        erase();
        publish(); // the last one: the empty view takes its place
        return;
    }
    const int row = m_options.headerRows + index;
    beginRemoveRows({}, row, row);
    erase();
    --m_shown.items;
    endRemoveRows();
}

quint64 PagedListModel::startFirstPage()
{
    // Advancing the generation first makes every reply of the previous load stale, even a further
    // page still on its way.
    ++m_generation;
    m_loading = true;
    m_failed = false;
    m_errorText.clear();
    m_loadingMore = false; // a further page of the old load is dropped when it comes
    m_hasMore = true;
    m_page = m_options.firstPage;
    m_total.reset();
    publish();
    emit stateChanged();
    return m_generation;
}

quint64 PagedListModel::startFurtherPage()
{
    // The generation stays the same: a further page belongs to the current load and is dropped
    // only if a reload starts.
    m_loadingMore = true;
    ++m_page;
    publish();
    emit stateChanged();
    return m_generation;
}

void PagedListModel::finishPage(bool firstPage, std::optional<bool> hasMore, std::optional<qint64> total,
                                std::optional<int> page, std::optional<DateTime> storedAt, int count)
{
    if (total)
        m_total = total;
    if (page)
        m_page = *page;
    // Without an explicit hasMore, more pages exist while page < total. Page 3 of 5 gives true and
    // page 5 gives false; with no total known, the result is false.
    m_hasMore = hasMore.value_or(m_total && m_page < *m_total);
    if (firstPage) {
        m_loading = false;
        m_failed = false;
        // Only the first page is kept: no later page is asked for under a kept one.
        m_storedAt = storedAt;
    } else {
        m_loadingMore = false;
    }
    // A first page replaces the items, so its rows are published as replaced; a further page only
    // appends.
    publish(firstPage);
    emit stateChanged();
    emit pageLoaded(firstPage, count);
}

void PagedListModel::failPage(bool firstPage, const QString &textForm)
{
    if (firstPage) {
        // The page and "more" stay as the load set them; the error row shows.
        m_loading = false;
        m_failed = true;
        m_storedAt.reset();
        m_errorText = textForm;
    } else {
        // The next trigger asks for the same page again.
        --m_page;
        m_loadingMore = false;
    }
    publish();
    emit stateChanged();
    emit pageFailed(firstPage, textForm);
}

void PagedListModel::reportFirstPages(OfflineNotice *notice)
{
    const QString part = QStringLiteral("page");
    // The stored time is read when the signal fires, after finishPage has set it. Qt drops these
    // connections when either the list or the notice is destroyed.
    connect(this, &PagedListModel::pageLoaded, notice, [this, notice, part](bool firstPage) {
        if (firstPage)
            notice->note(part, m_storedAt);
    });
    connect(this, &PagedListModel::pageFailed, notice, [notice, part](bool firstPage) {
        if (firstPage)
            notice->note(part, std::nullopt);
    });
}

void PagedListModel::logDropped(bool firstPage, int page)
{
    qCDebug(lcScreen).noquote() << QStringLiteral("丢弃过期的%1回复: page=%2").arg(firstPage ? QStringLiteral("首页") : QStringLiteral("加载更多")).arg(page);
}
