#include "ArticleHtml.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

ArticleDocument::ArticleDocument(QObject *parent)
    : QTextDocument(parent)
{
}

QStringList ArticleDocument::requestedResources() const
{
    QMutexLocker lock(&m_mutex);
    return m_requested;
}

QImage ArticleDocument::placeholderImage()
{
    // A grey picture frame with a hill and a sun, drawn once.
    static const QImage image = [] {
        QImage img(160, 90, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFEEEEEE));
        p.drawRoundedRect(QRectF(0, 0, 160, 90), 8, 8);
        p.setBrush(QColor(0xFFCCCCCC));
        p.drawEllipse(QPointF(104, 32), 8, 8);
        QPainterPath hills;
        hills.moveTo(48, 68);
        hills.lineTo(70, 40);
        hills.lineTo(86, 58);
        hills.lineTo(96, 48);
        hills.lineTo(112, 68);
        hills.closeSubpath();
        p.drawPath(hills);
        return img;
    }();
    return image;
}

QVariant ArticleDocument::loadResource(int type, const QUrl &name)
{
    {
        QMutexLocker lock(&m_mutex);
        m_requested << name.toString();
    }
    // Always a valid answer: an empty one would make the text engine try the
    // name as a local file path.
    switch (type) {
    case QTextDocument::ImageResource:
        return placeholderImage();
    case QTextDocument::StyleSheetResource:
        return QString();
    default:
        return QByteArray();
    }
}

namespace ArticleHtml {

QString styleSheet(qreal textScale)
{
    // Sizes in the sheet are pixels at the system's text size.
    auto px = [textScale](int size) { return QString::number(qRound(size * textScale)) + QStringLiteral("px"); };
    return QStringLiteral(
               "body { font-size: %1; color: #333333; line-height: 180%; }"
               // Blocks do not take the line height and colour from the body: each is given them.
               "p, li, h1, h2, h3, h4, h5, h6, div, blockquote, pre, td, th, dd, dt { line-height: 180%; color: #333333; }"
               "h1 { font-size: %2; font-weight: 700; color: #333333; margin-top: 16px; margin-bottom: 12px; margin-left: 0; margin-right: 0; }"
               "h2 { font-size: %3; font-weight: 700; color: #333333; margin-top: 14px; margin-bottom: 10px; margin-left: 0; margin-right: 0; }"
               "h3 { font-size: %4; font-weight: 600; color: #333333; margin-top: 12px; margin-bottom: 8px; margin-left: 0; margin-right: 0; }"
               "p { margin-top: 0; margin-bottom: 12px; margin-left: 0; margin-right: 0; }"
               "ul { margin-top: 0; margin-bottom: 12px; margin-left: 16px; margin-right: 0; }"
               "ol { margin-top: 0; margin-bottom: 12px; margin-left: 16px; margin-right: 0; }"
               "li { margin-top: 0; margin-bottom: 6px; }"
               "strong { font-weight: 700; }"
               "a { color: #2575FC; text-decoration: underline; }")
        .arg(px(kBodyPixelSize), px(24), px(20), px(18));
}

namespace {
bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char(':'); }

// Elements that never hold others, and those whose end tag is usually left
// out (a new one ends the last): neither deepens the nesting.
bool isFlat(QStringView tag)
{
    static const QStringList flat{
        QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("embed"),
        QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"), QStringLiteral("link"), QStringLiteral("meta"),
        QStringLiteral("param"), QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr"), QStringLiteral("p"),
        QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("tr"), QStringLiteral("td"),
        QStringLiteral("th"), QStringLiteral("option"), QStringLiteral("thead"), QStringLiteral("tbody"), QStringLiteral("tfoot"),
        QStringLiteral("colgroup"), QStringLiteral("rt"), QStringLiteral("rp"), QStringLiteral("optgroup")};
    for (const QString &f : flat) {
        if (tag.compare(f, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
// The engine appends an image that follows a list or a paragraph to that
// block, where it takes the list's indent and the text's line spacing. Each
// image gets a block of its own instead, with single spacing.
void separateImages(QTextDocument &doc)
{
    std::vector<int> images;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (!it.fragment().charFormat().isImageFormat())
                continue;
            for (int i = 0; i < it.fragment().length(); ++i)
                images.push_back(it.fragment().position() + i);
        }
    }
    QTextBlockFormat own;
    own.setLineHeight(100, QTextBlockFormat::ProportionalHeight);
    own.setBottomMargin(12);
    // From the end, so that the positions still to come stay valid.
    for (auto at = images.rbegin(); at != images.rend(); ++at) {
        QTextCursor cursor(&doc);
        cursor.setPosition(*at);
        const QTextBlock block = cursor.block();
        const int end = block.position() + block.length() - 1;
        if (*at + 1 < end) { // text after the image keeps its block's look
            cursor.setPosition(*at + 1);
            cursor.insertBlock(block.blockFormat(), cursor.charFormat());
            cursor.setPosition(*at);
        }
        if (*at > block.position())
            cursor.insertBlock(own);
        else
            cursor.setBlockFormat(own);
    }
}

// Two corrections after parsing. Headings carry the engine's own size step
// besides the size the style sheet gives them, and the step wins when the
// font is made: it goes where a size is set. Images wider than the text
// column are scaled down to it.
// A proportional line height multiplies the font's own line height, which
// for Noto Sans CJK is about 1.45 times its size: "180%" would space 16 px
// text 42 px apart. The pitch is meant as a multiple of the text's size, so
// each such block gets that as its least height (a larger glyph in the line
// still gets room).
void pitchLines(QTextDocument &doc)
{
    const int defaultSize = doc.defaultFont().pixelSize();
    QTextCursor cursor(&doc);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        if (bf.lineHeightType() != QTextBlockFormat::ProportionalHeight || qFuzzyCompare(bf.lineHeight(), 100))
            continue;
        // The largest text of the block; a fragment without a size of its own has the default.
        int size = 0;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            size = std::max(size, f.hasProperty(QTextFormat::FontPixelSize) ? f.intProperty(QTextFormat::FontPixelSize) : defaultSize);
        }
        if (size <= 0)
            size = defaultSize;
        bf.setLineHeight(size * bf.lineHeight() / 100, QTextBlockFormat::MinimumHeight);
        cursor.setPosition(b.position());
        cursor.setBlockFormat(bf);
    }
}

void adjustFormats(QTextDocument &doc, qreal width)
{
    std::vector<std::pair<int, QTextCharFormat>> fixes; // fragment start and its new format
    std::vector<int> lengths;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        const qreal indent = bf.leftMargin() + doc.indentWidth() * (bf.indent() + (b.textList() ? b.textList()->format().indent() : 0));
        const qreal column = std::max<qreal>(48, width - indent - bf.rightMargin());
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            QTextCharFormat f = it.fragment().charFormat();
            bool changed = false;
            if (f.hasProperty(QTextFormat::FontSizeAdjustment) && f.hasProperty(QTextFormat::FontPixelSize)) {
                f.clearProperty(QTextFormat::FontSizeAdjustment);
                changed = true;
            }
            if (f.isImageFormat()) {
                QTextImageFormat image = f.toImageFormat();
                const QSizeF natural = ArticleDocument::placeholderImage().size();
                const qreal w = image.width() > 0 ? image.width() : natural.width();
                const qreal h = image.height() > 0 ? image.height() : (image.width() > 0 ? natural.height() * w / natural.width() : natural.height());
                if (w > column) {
                    image.setWidth(column);
                    image.setHeight(h * column / w);
                    f = image;
                    changed = true;
                }
            }
            if (!changed)
                continue;
            fixes.emplace_back(it.fragment().position(), f);
            lengths.push_back(it.fragment().length());
        }
    }
    QTextCursor cursor(&doc);
    for (size_t i = 0; i < fixes.size(); ++i) {
        cursor.setPosition(fixes[i].first);
        cursor.setPosition(fixes[i].first + lengths[i], QTextCursor::KeepAnchor);
        cursor.setCharFormat(fixes[i].second);
    }
}
} // namespace

int nestingDepth(QStringView html)
{
    int depth = 0;
    int deepest = 0;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        if (html[i] != QLatin1Char('<')) {
            ++i;
            continue;
        }
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const bool closing = i + 1 < n && html[i + 1] == QLatin1Char('/');
        qsizetype nameStart = i + (closing ? 2 : 1);
        qsizetype nameEnd = nameStart;
        while (nameEnd < n && isNameChar(html[nameEnd]))
            ++nameEnd;
        const qsizetype close = html.indexOf(QLatin1Char('>'), nameEnd);
        if (nameEnd == nameStart || close < 0) { // "<" as text, "<!doctype", or cut off
            i = close < 0 ? n : close + 1;
            continue;
        }
        const QStringView tag = html.mid(nameStart, nameEnd - nameStart);
        const bool selfClosing = html[close - 1] == QLatin1Char('/');
        i = close + 1;
        if (isFlat(tag) || selfClosing)
            continue;
        if (closing) {
            depth = std::max(0, depth - 1);
            continue;
        }
        deepest = std::max(deepest, ++depth);
        // Raw text: no tags inside.
        if (tag.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0 || tag.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            const qsizetype end = html.indexOf(QLatin1String("</"), i);
            i = end < 0 ? n : end;
        }
    }
    return deepest;
}

std::optional<QString> refusalOf(QStringView html)
{
    if (html.size() > kMaxLength)
        return QStringLiteral("文章内容过大，无法显示");
    if (nestingDepth(html) > kMaxDepth)
        return QStringLiteral("文章结构过于复杂，无法显示");
    return std::nullopt;
}

std::vector<ReadingPart> readingParts(const QTextDocument &doc, int maxParts)
{
    struct Block
    {
        QString text;
        bool heading;
        QRectF rect;
    };
    std::vector<Block> blocks;
    QAbstractTextDocumentLayout *layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text = b.text();
        // Images are object characters in the text: nothing to read.
        text.remove(QChar::ObjectReplacementCharacter);
        text = text.trimmed();
        if (text.isEmpty())
            continue;
        if (const QTextList *list = b.textList()) {
            const QString marker = list->itemText(b);
            if (list->format().style() <= QTextListFormat::ListDecimal && !marker.isEmpty())
                text = marker + QLatin1Char(' ') + text;
        }
        blocks.push_back({text, b.blockFormat().headingLevel() > 0, layout->blockBoundingRect(b)});
    }
    // Blocks per part: one, unless the body has more than maxParts of them.
    const size_t perPart = std::max<size_t>(1, (blocks.size() + size_t(maxParts) - 1) / size_t(std::max(1, maxParts)));
    std::vector<ReadingPart> parts;
    size_t inPart = 0;
    QRectF area;
    for (const Block &block : blocks) {
        if (parts.empty() || inPart == perPart) {
            parts.push_back({block.text, block.heading, block.rect.top(), block.rect.height()});
            area = block.rect;
            inPart = 1;
        } else {
            ReadingPart &part = parts.back();
            part.text += QLatin1Char('\n') + block.text;
            part.heading = false;
            area = area.united(block.rect);
            part.top = area.top();
            part.height = area.height();
            ++inPart;
        }
    }
    return parts;
}

std::unique_ptr<ArticleDocument> layout(const QString &html, qreal width, qreal textScale)
{
    auto doc = std::make_unique<ArticleDocument>();
    QFont font = QGuiApplication::font(); // the theme's family
    font.setPixelSize(qRound(kBodyPixelSize * textScale));
    doc->setDefaultFont(font);
    doc->setDocumentMargin(0);
    doc->setIndentWidth(24);
    doc->setDefaultStyleSheet(styleSheet(textScale));
    doc->setHtml(html);
    separateImages(*doc);
    adjustFormats(*doc, width);
    pitchLines(*doc);
    doc->setTextWidth(width);
    // Lays the whole document out now, on the calling thread.
    doc->documentLayout()->documentSize();
    return doc;
}

} // namespace ArticleHtml
