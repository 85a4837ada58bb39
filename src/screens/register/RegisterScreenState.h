#pragma once

#include "SmsFormState.h"

// Creates an account from a mobile number, an SMS code and a password, and signs in.
class RegisterScreenState : public SmsFormState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool agreementAccepted READ agreementAccepted WRITE setAgreementAccepted NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    using SmsFormState::SmsFormState;

    bool agreementAccepted() const { return m_agreementAccepted; }
    void setAgreementAccepted(bool v);
    bool canSubmit() const { return !m_loading && m_agreementAccepted; }

    Q_INVOKABLE void submit();
    // "立即登录": a new login screen takes this screen's place.
    Q_INVOKABLE void openLogin();

private:
    bool validate();
    bool m_agreementAccepted = false;
};
