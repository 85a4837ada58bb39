/*
 * Paints the slice of a laid-out QTextDocument that faces the item. documentY says where the
 * item's top lies in the document, and each change of document or offset schedules a repaint.
 */
#include "ArticleText.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>

ArticleText::ArticleText(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ArticleText::setDocument(QTextDocument *document)
{
    if (m_document == document)
        return;
    m_document = document;
    emit documentChanged();
    update();
}

void ArticleText::setDocumentY(qreal y)
{
    if (qFuzzyCompare(m_documentY, y))
        return;
    m_documentY = y;
    emit documentYChanged();
    update();
}

void ArticleText::paint(QPainter *painter)
{
    if (!m_document)
        return;
    // With documentY 1200 and height 800, document rows 1200 to 2000 land in the item, and the
    // clip keeps the layout from drawing the rest.
    painter->translate(0, -m_documentY);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, m_documentY, width(), height());
    context.palette.setColor(QPalette::Text, QColor(0xFF333333));
    painter->setClipRect(context.clip);
    m_document->documentLayout()->draw(painter, context);
}
