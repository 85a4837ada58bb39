#include "TermsDialogState.h"

#include "Documents.h"
#include "Error.h"

#include <QPointer>

void TermsDialogState::open(const QString &title)
{
    m_title = title;
    m_status = Loading;
    m_content.clear();
    m_errorText.clear();
    const int generation = ++m_generation;
    emit changed();

    [](QPointer<TermsDialogState> self, QString address, int generation) -> QCoro::Task<> {
        std::optional<Json> document;
        std::optional<Error> failure;
        try {
            document = co_await Documents::fetchTermsContent(address);
        } catch (...) {
            failure = toError(std::current_exception());
        }
        // A dialog closed or reopened meanwhile ignores this answer.
        if (!self || self->m_generation != generation)
            co_return;
        if (failure) {
            self->m_status = Failed;
            self->m_errorText = QStringLiteral("错误: ") + failure->textForm();
        } else if (!document || document->is_null()) {
            self->m_status = Empty;
        } else {
            self->m_status = Loaded;
            self->m_content = Documents::termsText(*document);
        }
        emit self->changed();
    }(this, Documents::termsAddress(title), generation);
}
