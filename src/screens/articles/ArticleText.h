#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QTextDocument>

// Draws the part of a laid-out article that is in view. The item is as tall
// as the viewport, not as the article, so a long article costs a viewport's
// worth of painting per frame and never needs an oversized texture.
class ArticleText : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // A QTextDocument; typed as QObject so that QML tools know the type.
    Q_PROPERTY(QObject *document READ documentObject WRITE setDocumentObject NOTIFY documentChanged)
    // Where the item's top lies in the document.
    Q_PROPERTY(qreal documentY READ documentY WRITE setDocumentY NOTIFY documentYChanged)
public:
    explicit ArticleText(QQuickItem *parent = nullptr);

    QTextDocument *document() const { return m_document; }
    void setDocument(QTextDocument *document);
    QObject *documentObject() const { return m_document; }
    void setDocumentObject(QObject *document) { setDocument(qobject_cast<QTextDocument *>(document)); }
    qreal documentY() const { return m_documentY; }
    void setDocumentY(qreal y);

    void paint(QPainter *painter) override;

signals:
    void documentChanged();
    void documentYChanged();

private:
    QPointer<QTextDocument> m_document;
    qreal m_documentY = 0;
};
