#pragma once

#include "ArticleHtml.h"
#include "OfflineNotice.h"

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <memory>
#include <optional>

// One article's page: its body fetched by id and drawn as rich text. The
// tutorial and the news detail screens differ only in their header.
class ArticleDetailScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(qint64 articleId READ articleId WRITE setArticleId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
    // The body is being checked and laid out (off the interface thread).
    Q_PROPERTY(bool rendering READ rendering NOTIFY changed)
    Q_PROPERTY(QObject *document READ documentObject NOTIFY changed)
    Q_PROPERTY(qreal documentHeight READ documentHeight NOTIFY changed)
    // The laid-out body as a screen reader reads it: {text, heading, top, height}
    // in document coordinates, one per heading or paragraph (ArticleHtml::readingParts).
    Q_PROPERTY(QVariantList readingParts READ readingParts NOTIFY changed)
    // The width the body is laid out at; the view sets it from the card.
    Q_PROPERTY(qreal layoutWidth READ layoutWidth WRITE setLayoutWidth NOTIFY changed)
    // The system's text size (Theme.textScale): the body grows with it.
    Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY changed)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    explicit ArticleDetailScreenState(QObject *parent = nullptr);
    // Starts loading at once (tests).
    ArticleDetailScreenState(qint64 articleId, qreal layoutWidth, QObject *parent = nullptr);
    ~ArticleDetailScreenState() override;

    qint64 articleId() const { return m_articleId; }
    void setArticleId(qint64 id);
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    bool hasContent() const { return m_content.has_value(); }
    const std::optional<QString> &content() const { return m_content; }
    bool rendering() const { return m_rendering; }
    ArticleDocument *document() const { return m_document.get(); }
    QObject *documentObject() const { return m_document.get(); }
    qreal documentHeight() const;
    QVariantList readingParts() const;
    qreal layoutWidth() const { return m_layoutWidth; }
    void setLayoutWidth(qreal width);
    qreal textScale() const { return m_textScale; }
    void setTextScale(qreal scale);
    // Shown while the body is the one kept; "重试" loads it again.
    OfflineNotice *offline() { return &m_offline; }

    Q_INVOKABLE void loadArticle();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void startLayout();

    qint64 m_articleId = 0;
    bool m_loading = true;
    QString m_errorText;
    std::optional<QString> m_content;
    bool m_rendering = false;
    std::unique_ptr<ArticleDocument> m_document;
    std::vector<ArticleHtml::ReadingPart> m_readingParts;
    qreal m_layoutWidth = 0;
    qreal m_textScale = 1;
    quint64 m_loadGeneration = 0;
    quint64 m_layoutGeneration = 0;
    OfflineNotice m_offline;
};
