#pragma once

#include <QObject>
#include <QQmlEngine>

// Profile editing in one or both of its forms: the basic data with the
// account deletion, and the password change. Fields start from the session's
// user once; every action disables all three buttons while it runs.
class EditProfileScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showProfileSection READ showProfileSection WRITE setShowProfileSection NOTIFY sectionsChanged)
    Q_PROPERTY(bool showPasswordSection READ showPasswordSection WRITE setShowPasswordSection NOTIFY sectionsChanged)
    Q_PROPERTY(QString title READ title NOTIFY sectionsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString oldPassword READ oldPassword WRITE setOldPassword NOTIFY changed)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY changed)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY changed)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool oldPasswordHidden READ oldPasswordHidden NOTIFY changed)
    Q_PROPERTY(bool newPasswordHidden READ newPasswordHidden NOTIFY changed)
    Q_PROPERTY(bool confirmationHidden READ confirmationHidden NOTIFY changed)
    Q_PROPERTY(DeletionStep deletionStep READ deletionStep NOTIFY changed)
public:
    // Which confirmation of the account deletion is open.
    enum DeletionStep { NoDeletion, FirstConfirmation, WordConfirmation };
    Q_ENUM(DeletionStep)

    explicit EditProfileScreenState(QObject *parent = nullptr);

    // Field rules; an empty text means the value passes.
    static QString usernameValidator(const QString &value);
    static QString emailValidator(const QString &value);
    static QString passwordChangeError(const QString &oldPassword, const QString &newPassword, const QString &confirmation);
    // The second deletion dialog's word, blanks around it allowed.
    static bool isDeletionWord(const QString &typed);

    bool showProfileSection() const { return m_showProfileSection; }
    void setShowProfileSection(bool v);
    bool showPasswordSection() const { return m_showPasswordSection; }
    void setShowPasswordSection(bool v);
    QString title() const;

    QString username() const { return m_username; }
    void setUsername(const QString &v);
    QString email() const { return m_email; }
    void setEmail(const QString &v);
    QString oldPassword() const { return m_oldPassword; }
    void setOldPassword(const QString &v);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &v);
    QString confirmation() const { return m_confirmation; }
    void setConfirmation(const QString &v);
    QString usernameError() const { return m_usernameError; }
    QString emailError() const { return m_emailError; }
    bool loading() const { return m_loading; }
    bool oldPasswordHidden() const { return m_oldHidden; }
    bool newPasswordHidden() const { return m_newHidden; }
    bool confirmationHidden() const { return m_confirmationHidden; }
    DeletionStep deletionStep() const { return m_deletionStep; }

    Q_INVOKABLE void saveProfile();
    Q_INVOKABLE void changePassword();
    // Ctrl+Enter: the page's form is sent as its button would send it (the
    // password when the page is "修改密码", else the basic data).
    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleOldPasswordHidden();
    Q_INVOKABLE void toggleNewPasswordHidden();
    Q_INVOKABLE void toggleConfirmationHidden();

    // Account deletion: "永久注销账号" opens the first dialog; the deletion
    // runs only when both dialogs were answered yes.
    Q_INVOKABLE void confirmDeleteAccount();
    Q_INVOKABLE void answerFirstConfirmation(bool yes);
    // deletePressed: "永久删除" (not "取消" or a tap outside); typed: the field's text.
    Q_INVOKABLE void answerWordConfirmation(bool deletePressed, const QString &typed);

signals:
    void changed();
    void sectionsChanged();

private:
    void setField(QString &field, const QString &value);
    void showMessage(const QString &text, bool error);
    bool hasUsableUser() const;
    void deleteAccount();

    bool m_showProfileSection = true;
    bool m_showPasswordSection = false;
    QString m_username;
    QString m_email;
    QString m_oldPassword;
    QString m_newPassword;
    QString m_confirmation;
    QString m_usernameError;
    QString m_emailError;
    bool m_loading = false;
    bool m_oldHidden = true;
    bool m_newHidden = true;
    bool m_confirmationHidden = true;
    DeletionStep m_deletionStep = NoDeletion;
};
