#include "TermsDialogState.h"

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
    emit changed();

    [](QPointer<TermsDialogState> self, QCoro::Task<Json> fetch, int generation, bool withErrorDetail) -> QCoro::Task<> {
        std::optional<Json> document;
        std::optional<Error> failure;
        try {
            document = co_await std::move(fetch);
        } catch (...) {
            failure = toError(std::current_exception());
        }
        // A dialog closed or reopened meanwhile ignores this answer.
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            self->m_status = Failed;
            if (withErrorDetail)
                self->m_errorText = QStringLiteral("错误: ") + failure->textForm();
        } else if (!document || document->is_null()) {
            self->m_status = Empty;
        } else {
            self->m_status = Loaded;
            self->m_content = Documents::termsText(*document);
        }
        emit self->changed();
    }(this, std::move(fetch), generation, withErrorDetail);
}
