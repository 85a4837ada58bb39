/*
 * Declares the state behind the login screen: the fields as QML properties, the field and request
 * error texts, and the actions. Every property shares the single changed signal, so each change
 * makes the view read them all again.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>

// Sign-in with mobile number and password, gated by the agreement box.
class LoginScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mobile READ mobile WRITE setMobile NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
    Q_PROPERTY(bool agreementAccepted READ agreementAccepted WRITE setAgreementAccepted NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString mobileError READ mobileError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    using QObject::QObject;

    QString mobile() const { return m_mobile; }
    void setMobile(const QString &v);
    QString password() const { return m_password; }
    void setPassword(const QString &v);
    bool loading() const { return m_loading; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool agreementAccepted() const { return m_agreementAccepted; }
    void setAgreementAccepted(bool v);
    QString errorMessage() const { return m_errorMessage; }
    QString mobileError() const { return m_mobileError; }
    QString passwordError() const { return m_passwordError; }
    // Only loading and the agreement box decide this; the field contents are checked later, by
    // login.
    bool canSubmit() const { return !m_loading && m_agreementAccepted; }

    Q_INVOKABLE void login();
    Q_INVOKABLE void togglePasswordHidden();
    Q_INVOKABLE void openRegister();
    Q_INVOKABLE void openForgotPassword();

signals:
    void changed();

private:
    bool validate();

    QString m_mobile;
    QString m_password;
    bool m_loading = false;
    // The password starts hidden, and togglePasswordHidden flips it.
    bool m_passwordHidden = true;
    bool m_agreementAccepted = false;
    // The sign-in request's error text, shown apart from the two field errors.
    QString m_errorMessage;
    // Field errors are set only when login runs, not while the user types.
    QString m_mobileError;
    QString m_passwordError;
};
