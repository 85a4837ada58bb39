#pragma once

#include "Article.h"
#include "PagedList.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

// The rows of an article list: one per article, then a loading row while a
// further page loads.
class ArticleListModel : public PagedList<ArticleSummary>
{
public:
    enum Role { ArticleIdRole = FirstItemRole, TitleRole, DescRole, ShowDescRole };

    explicit ArticleListModel(QObject *parent = nullptr);

protected:
    QVariant itemData(const ArticleSummary &article, int role) const override;
    QHash<int, QByteArray> itemRoleNames() const override;
};

// The three article lists (tutorials, news, about us) are one screen that
// differs by the kind it is given: category, header, texts, icons and the
// detail screen it opens.
class ArticleListScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(PagedListModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY changed)
    Q_PROPERTY(qint64 total READ total NOTIFY changed)
    // What differs between the three lists.
    Q_PROPERTY(int category READ category NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(bool hasHeader READ hasHeader NOTIFY kindChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY kindChanged)
    Q_PROPERTY(QString loadingText READ loadingText NOTIFY kindChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY kindChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY kindChanged)
    Q_PROPERTY(QString tileIcon READ tileIcon NOTIFY kindChanged)
    Q_PROPERTY(QColor tileColor READ tileColor NOTIFY kindChanged)
    Q_PROPERTY(QColor tileBackground READ tileBackground NOTIFY kindChanged)
    Q_PROPERTY(QColor tileGradientEnd READ tileGradientEnd NOTIFY kindChanged)
    Q_PROPERTY(bool tileGradient READ tileGradient NOTIFY kindChanged)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    enum Kind { Tutorials, News, About };
    Q_ENUM(Kind)

    explicit ArticleListScreenState(QObject *parent = nullptr);
    // Starts loading at once (tests).
    explicit ArticleListScreenState(Kind kind, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    PagedListModel *model() { return &m_model; }
    const ArticleListModel &articles() const { return m_model; }
    // Shown while the first page is the one kept; "重试" loads the list again.
    OfflineNotice *offline() { return &m_offline; }
    bool loading() const { return m_model.loading(); }
    bool loadingMore() const { return m_model.loadingMore(); }
    QString errorText() const { return m_model.errorText(); }
    bool empty() const { return m_model.status() == PagedListModel::Empty; }
    int currentPage() const { return m_model.page(); }
    qint64 total() const { return m_model.total(); }

    int category() const;
    QString title() const;
    bool hasHeader() const { return m_kind != Tutorials; }
    QColor accent() const;
    QString loadingText() const;
    QString emptyIcon() const;
    QString emptyText() const;
    QString tileIcon() const;
    QColor tileColor() const;
    QColor tileBackground() const;
    QColor tileGradientEnd() const;
    bool tileGradient() const { return m_kind == About; }
    // The route of the detail screen this list opens.
    QString detailRoute() const;

    Q_INVOKABLE void loadArticles();
    Q_INVOKABLE void onScroll(qreal position, qreal maxExtent);
    Q_INVOKABLE void loadMore();
    // Opens the article of a row; rows without an id open nothing.
    Q_INVOKABLE void openArticle(int index);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void kindChanged();

private:
    Kind m_kind = Tutorials;
    ArticleListModel m_model;
    OfflineNotice m_offline;
};
