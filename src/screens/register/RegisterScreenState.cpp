/*
 * Validates and submits a registration, sharing fields, countdown and code sending with
 * SmsFormState. The agreement checkbox gates submission through canSubmit(); submit() then
 * validates, marks loading and runs registration in a coroutine that holds the screen through a
 * QPointer. Success clears the whole stack down to the home route; failure shows the error text.
 */
#include "RegisterScreenState.h"

#include "AuthService.h"
#include "Await.h"
#include "Error.h"
#include "Navigator.h"
#include "Validators.h"

#include <QPointer>

void RegisterScreenState::setAgreementAccepted(bool v)
{
    // Emits only on a real change, so the two-way QML binding cannot loop.
    if (m_agreementAccepted != v) {
        m_agreementAccepted = v;
        emit changed();
    }
}

// Replaces rather than pushes, so back does not return to this screen.
void RegisterScreenState::openLogin() { Navigator::instance().replace(QStringLiteral("/login")); }

bool RegisterScreenState::validate()
{
    m_mobileError = Validators::registerMobile(m_mobile);
    m_codeError = Validators::code(m_code);
    m_passwordError = Validators::registerPassword(m_password);
    m_confirmationError = Validators::registerConfirmation(m_confirmation, m_password);
    emit changed();
    return m_mobileError.isEmpty() && m_codeError.isEmpty() && m_passwordError.isEmpty()
        && m_confirmationError.isEmpty();
}

void RegisterScreenState::submit()
{
    // Without the agreement no validation runs and no field errors appear.
    if (!canSubmit() || !validate())
        return;
    m_loading = true;
    m_errorMessage.clear();
    emit changed();

    // The account's user name is its mobile number; the password goes as typed.
    const QString number = m_mobile.trimmed();
    [](QPointer<RegisterScreenState> self, QString number, QString password, QString code) -> QCoro::Task<> {
        // The mobile number fills both the user name and the mobile argument.
        const Outcome<LoginResponse> registered = co_await attempt(AuthService::instance().registerUser(number, password, number, code));
        if (!self)
            co_return;
        if (registered.error) {
            self->m_errorMessage = displayText(*registered.error);
        } else {
            // Signed in: nothing under the home screen to go back to.
            Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/"));
            // The navigation can remove this screen, so it is checked again before its fields are
            // touched.
            if (!self)
                co_return;
        }
        self->m_loading = false;
        emit self->changed();
    }(this, number, m_password, m_code.trimmed());
}
