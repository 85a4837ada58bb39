/*
 * Holds the fields shared by the SMS-code forms and sends the code with a 60-second resend
 * countdown. sendSmsCode() checks the number, shows 60 while the request runs, then starts a
 * once-a-second countdown coroutine. Each send or countdown start raises m_countdownGeneration, so
 * only the newest countdown loop ticks; older ones end on their next tick.
 */
#include "SmsFormState.h"

#include "AuthService.h"
#include "Await.h"
#include "Clock.h"
#include "Error.h"
#include "SnackBarCenter.h"
#include "Validators.h"

#include <QPointer>

using namespace std::chrono_literals;

QString SmsFormState::sendCodeLabel() const
{
    // A countdown of 42 gives "重新发送(42s)".
    return m_countdown == 0 ? QStringLiteral("发送验证码") : QStringLiteral("重新发送(%1s)").arg(m_countdown);
}

// Emits only when the value changes, so bindings writing back the same text cause no signal.
void SmsFormState::setField(QString &field, const QString &value)
{
    if (field != value) {
        field = value;
        emit changed();
    }
}

void SmsFormState::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void SmsFormState::toggleConfirmationHidden()
{
    m_confirmationHidden = !m_confirmationHidden;
    emit changed();
}

void SmsFormState::sendSmsCode()
{
    // The subclass decides; the reset form, for one, refuses during the countdown and while
    // loading.
    if (!sendCodeEnabled())
        return;
    const QString number = m_mobile.trimmed();
    // An empty number gets its own message rather than the invalid-number one.
    if (number.isEmpty() || !Validators::isMobileNumber(number)) {
        m_errorMessage = number.isEmpty() ? QStringLiteral("请输入手机号") : QStringLiteral("请输入有效的手机号");
        emit changed();
        return;
    }
    // The countdown shows 60 while the request runs and starts when it has ended.
    m_countdown = 60;
    ++m_countdownGeneration; // a tick still pending from an earlier send must not count this one down
    m_errorMessage.clear();
    // Only forms that ask for it block other actions during the request.
    if (codeRequestSetsLoading())
        m_loading = true;
    emit changed();

    [](QPointer<SmsFormState> self, QString number) -> QCoro::Task<> {
        const Outcome<void> sent = co_await attempt(AuthService::instance().sendSmsCode(number));
        if (!self)
            co_return;
        if (sent.error) {
            self->m_errorMessage = displayText(*sent.error);
            // Zero hands the button back at once; the countdown started below then ends on its
            // first tick.
            self->m_countdown = 0;
        } else {
            SnackBarCenter::instance().show(QStringLiteral("验证码已发送，请注意查收"), SnackBarCenter::kGreen, 4000);
        }
        if (self->codeRequestSetsLoading())
            self->m_loading = false;
        emit self->changed();
        // Runs after success and failure alike and raises the generation again.
        self->startCountdown();
    }(this, number);
}

void SmsFormState::startCountdown()
{
    // The generation captured here is the one that stays current until the next send or start.
    [](QPointer<SmsFormState> self, quint64 generation) -> QCoro::Task<> {
        while (true) {
            co_await Clock::instance().delay(1s);
            // Stops when the screen is gone, a newer countdown has started or the count has
            // reached zero; from 60 it ticks 60 times, once a second.
            if (!self || self->m_countdownGeneration != generation || self->m_countdown <= 0)
                co_return;
            --self->m_countdown;
            emit self->changed();
            // The button is back: a screen reader user hears it, as a sighted one sees it.
            if (self->m_countdown == 0)
                SnackBarCenter::instance().announce(QStringLiteral("可以重新发送验证码了"));
        }
    }(this, ++m_countdownGeneration);
}
