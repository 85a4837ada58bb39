#pragma once

#include "EventListModel.h"
#include "OfflineNotice.h"

#include <QObject>
#include <QQmlEngine>

// The first tab: the user's active events ten at a time, with search,
// category chips, delete, and the editor, detail and news screens.
class ListScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PagedListModel *model READ model CONSTANT)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(int selectedCategory READ selectedCategoryOrZero NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // The list's error row; a screen reader hears it when a first page fails.
    Q_PROPERTY(QString failureText READ failureText CONSTANT)
    Q_PROPERTY(QVariantList categoryChips READ categoryChips CONSTANT)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    explicit ListScreenState(QObject *parent = nullptr);

    PagedListModel *model() { return &m_model; }
    const EventListModel &events() const { return m_model; }
    QString searchText() const { return m_searchText; }
    std::optional<int> selectedCategory() const { return m_category; }
    int selectedCategoryOrZero() const { return m_category.value_or(0); }
    bool loading() const { return m_model.loading(); }
    bool loadingMore() const { return m_model.loadingMore(); }
    bool hasMore() const { return m_model.hasMore(); }
    int currentPage() const { return m_model.page(); }
    // Marks the error state only; the view shows its own text.
    QString errorText() const;
    QString failureText() const { return QStringLiteral("加载失败，请重试"); }
    // The chip row: {id, label, color}, "全部" (id 0) then the categories 1 to 6.
    QVariantList categoryChips() const;
    // Shown while the first page is the one kept from an earlier visit; "重试" reloads it.
    OfflineNotice *offline() { return &m_offline; }

    Q_INVOKABLE void loadEvents();
    Q_INVOKABLE void onScroll(qreal position, qreal maxExtent);
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void onSearchChanged(const QString &text);
    // 0 stands for "全部".
    Q_INVOKABLE void onCategoryChanged(int category);
    // The delete button asks for confirmation; the dialog's "删除" calls deleteEvent.
    Q_INVOKABLE void requestDelete(qint64 eventId);
    Q_INVOKABLE void deleteEvent(qint64 eventId);
    Q_INVOKABLE void editEvent(qint64 eventId);
    Q_INVOKABLE void showEventDetail(qint64 eventId);
    Q_INVOKABLE void addEvent();
    Q_INVOKABLE void openNews();
    // Back in the foreground the search field gives up its focus; nothing reloads.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

signals:
    void changed();
    void searchFocusCleared();
    void deleteConfirmationRequested(qint64 eventId);
    void deleteDialogClosed();

private:
    void logPage(bool firstPage, int count);
    void logFailure(bool firstPage, const QString &textForm);

    EventListModel m_model;
    OfflineNotice m_offline;
    QString m_searchText;
    std::optional<int> m_category;
};
