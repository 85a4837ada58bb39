/*
 * Holds the feedback form's fields and sends them. The view writes type, content and contact
 * through the setters, and each setter emits changed only when the stored value moves. Content is
 * cut to 500 UTF-16 units at a character boundary before it is stored. submit checks the trimmed
 * content and keeps the check's message in m_contentError, then runs a coroutine that posts the
 * fields and, on success, clears content and contact and emits fieldsCleared. m_submitting blocks
 * a second submission until the request ends.
 */
#include "FeedbackScreenState.h"

#include "ApiService.h"
#include "Await.h"
#include "Error.h"
#include "SnackBarCenter.h"

#include <QColor>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

FeedbackScreenState::FeedbackScreenState(QObject *parent)
    : QObject(parent)
{
}

QVariantList FeedbackScreenState::types()
{
    auto type = [](const char *key, const QString &label, const char *icon, quint32 color) {
        return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("color"), QColor::fromRgba(color)}};
    };
    return {type("suggestion", QStringLiteral("功能建议"), "lightbulb_outline", 0xFFFF9800),
            type("bug", QStringLiteral("Bug 反馈"), "bug_report", 0xFFF44336),
            type("complaint", QStringLiteral("投诉"), "campaign", 0xFFE91E63),
            type("other", QStringLiteral("其他"), "help_outline", 0xFF2196F3)};
}

void FeedbackScreenState::setSelectedType(const QString &key)
{
    if (m_selectedType == key)
        return;
    // Only keys listed in types() are taken; an unknown key leaves the selection as it was and
    // emits nothing.
    for (const QVariant &t : types()) {
        if (t.toMap().value(QStringLiteral("key")).toString() == key) {
            m_selectedType = key;
            emit changed();
            return;
        }
    }
}

QString FeedbackScreenState::takenContent(const QString &text)
{
    if (text.size() <= kMaxContentLength)
        return text;
    // Counted in UTF-16 units like the counter, but cut only between characters:
    // half an emoji would go out as U+FFFD.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // Example: in a 502-unit text with an emoji's surrogate pair at units 499 and 500, position
    // 500 is inside the pair and not a boundary, so the finder moves back to 499 and 499 units are
    // kept.
    graphemes.setPosition(kMaxContentLength);
    if (!graphemes.isAtBoundary())
        graphemes.toPreviousBoundary();
    // The max with 0 keeps the length passed to left from going below zero.
    return text.left(std::max<qsizetype>(graphemes.position(), 0));
}

void FeedbackScreenState::setContent(const QString &text)
{
    const QString taken = takenContent(text);
    // When typing past the limit, the cut text equals what is already stored, so nothing is
    // stored, but changed still fires so the field drops the extra characters.
    if (m_content == taken) {
        if (taken != text)
            emit changed(); // the view shows the cut text again
        return;
    }
    m_content = taken;
    emit changed();
}

void FeedbackScreenState::setContact(const QString &text)
{
    if (m_contact == text)
        return;
    m_contact = text;
    emit changed();
}

std::optional<QString> FeedbackScreenState::validateContent(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("请输入反馈内容");
    // The length counts UTF-16 units of the trimmed text: "abcd" fails and "abcde" passes.
    if (trimmed.size() <= 4)
        return QStringLiteral("反馈内容至少 5 个字");
    return std::nullopt;
}

void FeedbackScreenState::submit()
{
    if (m_submitting)
        return; // one submission at a time
    const std::optional<QString> problem = validateContent(m_content);
    // A passing check clears the earlier message, and a failing one replaces it.
    m_contentError = problem.value_or(QString());
    if (problem) {
        emit changed();
        return;
    }
    m_submitting = true;
    emit changed();
    const QString contact = m_contact.trimmed();
    // The coroutine takes the form as a QPointer and the fields by value, so it can tell whether
    // the form was destroyed and does not see edits made while the request runs. A contact that is
    // empty after trimming goes out as nullopt.
    [](QPointer<FeedbackScreenState> self, std::optional<QString> contact, QString content, QString type) -> QCoro::Task<> {
        const Outcome<Json> sent = co_await attempt(ApiService::submitFeedback(std::move(contact), std::move(content), std::move(type)));
        // If the form was destroyed during the request, nothing more happens, and no snack bar is
        // shown either.
        if (!self)
            co_return;
        if (sent.error) {
            SnackBarCenter::instance().show(writeFailureText(*sent.error), SnackBarCenter::kRed, 4000, true);
        } else {
            SnackBarCenter::instance().show(QStringLiteral("反馈提交成功，感谢您的建议！"), SnackBarCenter::kGreen, 4000, true);
            self->m_content.clear();
            self->m_contact.clear();
            emit self->fieldsCleared();
        }
        // The flag is reset after both success and failure, so a failed submission can be sent
        // again.
        self->m_submitting = false;
        emit self->changed();
    }(this, contact.isEmpty() ? std::nullopt : std::optional(contact), m_content.trimmed(), m_selectedType);
}
