#pragma once

#include "EventListModel.h"

#include <QObject>
#include <QQmlEngine>

// The first tab: the user's active events ten at a time, with search,
// category chips, delete, and the editor, detail and news screens.
class ListScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(EventListModel *model READ model CONSTANT)
    Q_PROPERTY(QString searchText READ searchText NOTIFY changed)
    Q_PROPERTY(int selectedCategory READ selectedCategoryOrZero NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QVariantList categoryChips READ categoryChips CONSTANT)
public:
    explicit ListScreenState(QObject *parent = nullptr);

    EventListModel *model() { return &m_model; }
    QString searchText() const { return m_searchText; }
    std::optional<int> selectedCategory() const { return m_category; }
    int selectedCategoryOrZero() const { return m_category.value_or(0); }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int currentPage() const { return m_currentPage; }
    QString errorText() const { return m_errorText; }
    // The chip row: {id, label, color}, "全部" (id 0) then the categories 1 to 6.
    QVariantList categoryChips() const;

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

signals:
    void changed();
    void searchFocusCleared();
    void deleteConfirmationRequested(qint64 eventId);
    void deleteDialogClosed();

private:
    void setLoadingMore(bool on);

    EventListModel m_model;
    QString m_searchText;
    std::optional<int> m_category;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_currentPage = 0;
    QString m_errorText;
};
