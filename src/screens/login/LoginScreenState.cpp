/*
 * Keeps the login form's fields and runs the sign-in. The setters emit changed only on a real
 * change. login checks canSubmit, then validate fills both field errors. Only when both are empty
 * does the coroutine call AuthService, with the trimmed mobile and the password as typed. A
 * failure shows its display text, and a success replaces the whole navigation stack with the home
 * route.
 */
#include "LoginScreenState.h"

#include "AuthService.h"
#include "Await.h"
#include "Error.h"
#include "Navigator.h"
#include "Validators.h"

#include <QCoroTask>
#include <QPointer>

void LoginScreenState::setMobile(const QString &v)
{
    if (m_mobile != v) {
        m_mobile = v;
        emit changed();
    }
}

void LoginScreenState::setPassword(const QString &v)
{
    if (m_password != v) {
        m_password = v;
        emit changed();
    }
}

void LoginScreenState::setAgreementAccepted(bool v)
{
    if (m_agreementAccepted != v) {
        m_agreementAccepted = v;
        emit changed();
    }
}

void LoginScreenState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void LoginScreenState::openRegister() { Navigator::instance().open(QStringLiteral("/register")); }
void LoginScreenState::openForgotPassword() { Navigator::instance().open(QStringLiteral("ForgotPassword")); }

bool LoginScreenState::validate()
{
    // Both fields are checked every time, so both messages can show at once.
    m_mobileError = Validators::loginMobile(m_mobile);
    m_passwordError = Validators::loginPassword(m_password);
    emit changed();
    return m_mobileError.isEmpty() && m_passwordError.isEmpty();
}

void LoginScreenState::login()
{
    // canSubmit comes first: while loading or without the agreement, validate does not run and no
    // field errors appear.
    if (!canSubmit() || !validate())
        return;
    m_loading = true;
    // An old request error is cleared as soon as a new attempt starts.
    m_errorMessage.clear();
    emit changed();

    [](QPointer<LoginScreenState> self, QString mobile, QString password) -> QCoro::Task<> {
        const Outcome<LoginResponse> signedIn = co_await attempt(AuthService::instance().login(mobile, password));
        if (!self)
            co_return;
        if (signedIn.error) {
            self->m_errorMessage = displayText(*signedIn.error);
        } else {
            // Signed in: nothing under the home screen to go back to (the login
            // may sit over another login screen or a registration).
            Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/"));
            // self is checked again because the navigation can remove the screen that owns this
            // state.
            if (!self)
                co_return;
        }
        self->m_loading = false;
        emit self->changed();
    }(this, m_mobile.trimmed(), m_password);
}
