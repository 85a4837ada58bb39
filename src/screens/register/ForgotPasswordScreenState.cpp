/*
 * Validates and submits a password reset, sharing fields, countdown and code sending with
 * SmsFormState. submit() checks all four fields, marks the screen loading, then runs the reset in
 * a coroutine that holds the screen only through a QPointer. A failure shows its text and ends
 * loading; a success shows a snack bar and leaves the screen.
 */
#include "ForgotPasswordScreenState.h"

#include "AuthService.h"
#include "Await.h"
#include "Error.h"
#include "Logging.h"
#include "Navigator.h"
#include "SnackBarCenter.h"
#include "Validators.h"

#include <QPointer>

void ForgotPasswordScreenState::back() { Navigator::instance().pop(); }

bool ForgotPasswordScreenState::validate()
{
    m_mobileError = Validators::resetMobile(m_mobile);
    // All four errors are recomputed and changed() is emitted even when all pass, so earlier
    // messages disappear.
    m_codeError = Validators::code(m_code);
    m_passwordError = Validators::resetPassword(m_password);
    m_confirmationError = Validators::resetConfirmation(m_confirmation, m_password);
    emit changed();
    return m_mobileError.isEmpty() && m_codeError.isEmpty() && m_passwordError.isEmpty()
        && m_confirmationError.isEmpty();
}

void ForgotPasswordScreenState::submit()
{
    // m_loading is also set while a code is being sent, as codeRequestSetsLoading() is true here,
    // so neither request can overlap the other.
    if (m_loading || !validate())
        return;
    m_loading = true;
    m_errorMessage.clear();
    emit changed();

    const QString number = m_mobile.trimmed();
    const QString password = m_password; // the validator refused blanks at its ends
    qCDebug(lcScreen).noquote() << "开始执行重置密码操作";
    qCDebug(lcScreen).noquote() << "手机号: " + number;
    qCDebug(lcScreen).noquote() << QStringLiteral("新密码长度: %1").arg(password.size());

    // Arguments are copies and the screen is a QPointer, as the coroutine may resume after the
    // screen is gone.
    [](QPointer<ForgotPasswordScreenState> self, QString number, QString code, QString password) -> QCoro::Task<> {
        const Outcome<void> reset = co_await attempt(AuthService::instance().resetPassword(number, code, password));
        if (reset.error) {
            qCDebug(lcScreen).noquote() << "重置密码失败: " + reset.error->textForm();
            // The failure is logged even when the screen is gone; only its fields need it alive.
            if (!self)
                co_return;
            self->m_errorMessage = displayText(*reset.error);
            self->m_loading = false;
            emit self->changed();
            co_return;
        }
        qCDebug(lcScreen).noquote() << "重置密码成功";
        if (!self)
            co_return;
        // m_loading stays set as the screen leaves.
        SnackBarCenter::instance().show(QStringLiteral("密码重置成功，请使用新密码登录"), 0, 4000);
        Navigator::instance().pop();
    }(this, number, m_code.trimmed(), password);
}
