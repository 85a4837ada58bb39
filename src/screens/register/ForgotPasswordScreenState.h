#pragma once

#include "SmsFormState.h"

// Sets a new password for the account of a mobile number, proven by an SMS code.
class ForgotPasswordScreenState : public SmsFormState
{
    Q_OBJECT
    QML_ELEMENT
public:
    using SmsFormState::SmsFormState;

    bool sendCodeEnabled() const override { return m_countdown == 0 && !m_loading; }

    Q_INVOKABLE void submit();
    // "返回登录"
    Q_INVOKABLE void back();

protected:
    bool codeRequestSetsLoading() const override { return true; }

private:
    bool validate();
};
