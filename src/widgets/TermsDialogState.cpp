/*
 * Both openers set the title and hand a fetch task to load, which sets Loading, awaits the fetch
 * in a detached coroutine and ends in Failed, Empty for a null document, or Loaded with the terms
 * text.
 */
#include "TermsDialogState.h"

#include "Await.h"
#include "Documents.h"
#include "Error.h"

#include <QPointer>

void TermsDialogState::open(const QString &title)
{
    m_title = title;
    load(Documents::fetchTermsContent(Documents::termsAddress(title)), true);
}

void TermsDialogState::openPrivacyPolicy()
{
    m_title = QStringLiteral("隐私政策");
    load(Documents::fetchPrivacyContent(), false);
}

void TermsDialogState::load(QCoro::Task<Json> fetch, bool withErrorDetail)
{
    m_status = Loading;
    m_content.clear();
    m_errorText.clear();
    const int generation = ++m_generation;
    // Content and error text are cleared first, so a reopen never shows the previous document
    // while loading.
    emit changed();

    [](QPointer<TermsDialogState> self, QCoro::Task<Json> fetch, int generation, bool withErrorDetail) -> QCoro::Task<> {
        const Outcome<Json> document = co_await attempt(std::move(fetch));
        // A dialog closed or reopened meanwhile ignores this answer.
        if (!self || self->m_generation != generation)
            co_return;
        if (document.error) {
            self->m_status = Failed;
            // Only open asks for detail; the privacy policy fails with an empty errorText.
            if (withErrorDetail)
                self->m_errorText = QStringLiteral("错误: ") + document.error->textForm();
        } else if (document.value->is_null()) {
            self->m_status = Empty;
        } else {
            self->m_status = Loaded;
            self->m_content = Documents::termsText(*document.value);
        }
        emit self->changed();
    }(this, std::move(fetch), generation, withErrorDetail);
}
