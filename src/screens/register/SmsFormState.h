/*
 * Keeps the shared state of the registration and password-reset forms: the four text fields, the
 * two hide toggles, the error texts, a loading flag and the SMS countdown, all exposed to QML.
 * Every property reports through the single changed() signal, so any change makes QML re-read all
 * bindings. The four setters route through setField, which gets a reference to the member it
 * updates. Subclasses shape the code button through the virtual sendCodeEnabled() and
 * codeRequestSetsLoading() hooks.
 */
#pragma once

#include <QObject>
#include <QQmlEngine>

// What the registration and password-reset forms share: the four fields, the
// eye buttons, the error banner and the SMS code with its 60-second countdown.
class SmsFormState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString mobile READ mobile WRITE setMobile NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
    Q_PROPERTY(bool confirmationHidden READ confirmationHidden NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QString sendCodeLabel READ sendCodeLabel NOTIFY changed)
    Q_PROPERTY(bool sendCodeEnabled READ sendCodeEnabled NOTIFY changed)
    Q_PROPERTY(QString mobileError READ mobileError NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY changed)
public:
    using QObject::QObject;

    QString mobile() const { return m_mobile; }
    void setMobile(const QString &v) { setField(m_mobile, v); }
    QString code() const { return m_code; }
    void setCode(const QString &v) { setField(m_code, v); }
    QString password() const { return m_password; }
    void setPassword(const QString &v) { setField(m_password, v); }
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString &v) { setField(m_confirmation, v); }
    bool loading() const { return m_loading; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool confirmationHidden() const { return m_confirmationHidden; }
    int countdown() const { return m_countdown; }
    QString errorMessage() const { return m_errorMessage; }
    QString sendCodeLabel() const;
    // Enabled only while no countdown runs (zero); it is virtual so a form can add its own
    // conditions on top.
    virtual bool sendCodeEnabled() const { return m_countdown == 0; }
    QString mobileError() const { return m_mobileError; }
    QString codeError() const { return m_codeError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmationError() const { return m_confirmationError; }

    Q_INVOKABLE void sendSmsCode();
    Q_INVOKABLE void togglePasswordHidden();
    Q_INVOKABLE void toggleConfirmationHidden();

signals:
    // One signal for every property, so QML re-reads each binding on any change.
    void changed();

protected:
    // The reset screen is busy while a code is requested; registration is not.
    virtual bool codeRequestSetsLoading() const { return false; }
    void startCountdown();
    // Takes the member by reference so all four setters share one path.
    void setField(QString &field, const QString &value);

    QString m_mobile;
    QString m_code;
    QString m_password;
    QString m_confirmation;
    bool m_loading = false;
    // Both password fields start hidden until toggled.
    bool m_passwordHidden = true;
    bool m_confirmationHidden = true;
    // Zero means no countdown is running, which is also what enables the send button.
    int m_countdown = 0;
    // One countdown at a time: a tick of an older one finds another number and stops.
    quint64 m_countdownGeneration = 0;
    QString m_errorMessage;
    QString m_mobileError;
    QString m_codeError;
    QString m_passwordError;
    QString m_confirmationError;
};
