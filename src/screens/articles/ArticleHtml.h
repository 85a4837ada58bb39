#pragma once

// Article bodies are untrusted HTML. They are drawn as rich text by a
// QTextDocument that fetches nothing: every image, style sheet or other
// resource the HTML names is answered from memory (images by a neutral
// placeholder), so no file is read and no request is sent. Nothing in the
// HTML runs, and links are drawn only.

#include <QMutex>
#include <QStringList>
#include <QTextDocument>

#include <memory>
#include <optional>
#include <vector>

class ArticleDocument : public QTextDocument
{
    Q_OBJECT
public:
    explicit ArticleDocument(QObject *parent = nullptr);

    // Every resource the document asked for, in order (any thread).
    QStringList requestedResources() const;
    // What an image the HTML names is drawn as.
    static QImage placeholderImage();

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    mutable QMutex m_mutex;
    QStringList m_requested;
};

namespace ArticleHtml {

// Bodies above this many characters, or nested deeper than kMaxDepth, are
// refused instead of laid out.
inline constexpr qsizetype kMaxLength = 4 * 1024 * 1024;
inline constexpr int kMaxDepth = 256;
// Body text at the system's text size.
inline constexpr int kBodyPixelSize = 16;

// The per-tag styles of article bodies, their sizes times `textScale`.
QString styleSheet(qreal textScale = 1);
// The message shown instead of a body that is too large or too deeply nested.
std::optional<QString> refusalOf(QStringView html);
// The deepest element nesting of the HTML, as a tolerant scan counts it.
int nestingDepth(QStringView html);

// Builds and lays out the document at the given text width, its text
// `textScale` times the styles' sizes. Safe on any thread; the document
// belongs to the calling thread until moved.
std::unique_ptr<ArticleDocument> layout(const QString &html, qreal width, qreal textScale = 1);

// A piece of a laid-out body as a screen reader reads it: a heading, or a
// paragraph (a list entry, a table cell) in plain text, where it lies in the
// document.
struct ReadingPart
{
    QString text;
    bool heading = false;
    qreal top = 0;
    qreal height = 0;

    friend bool operator==(const ReadingPart &, const ReadingPart &) = default;
};
// Bodies read as at most this many parts: beyond it, neighbouring blocks
// (headings too) share a part, so that a long body stays quick to show.
inline constexpr int kMaxReadingParts = 300;
// The parts of a laid-out document, in reading order. Images and empty
// blocks say nothing; a numbered entry starts with its number.
std::vector<ReadingPart> readingParts(const QTextDocument &doc, int maxParts = kMaxReadingParts);

} // namespace ArticleHtml
