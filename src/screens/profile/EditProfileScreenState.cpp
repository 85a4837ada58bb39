/*
 * Backs the profile-editing page. QML writes the fields through setters that emit changed only on
 * a real change, and each action checks the static rules before calling the API in a coroutine
 * that holds a QPointer and touches the state only while the object exists. saveProfile,
 * changePassword, submit and confirmDeleteAccount return early while m_loading is set, so one
 * request runs at a time. Account deletion is a small state machine, NoDeletion to
 * FirstConfirmation to WordConfirmation, that reaches deleteAccount only after both dialogs are
 * answered yes. Outcomes are shown through the shared snack bar.
 */
#include "EditProfileScreenState.h"

#include "ApiService.h"
#include "AuthService.h"
#include "Await.h"
#include "Error.h"
#include "Logging.h"
#include "SnackBarCenter.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
// ARGB colours of failure and success messages, and how long each message stays, in milliseconds.
constexpr quint32 kErrorColor = 0xFFD32F2F;
constexpr quint32 kSuccessColor = 0xFF388E3C;
constexpr int kMessageMs = 3000;
} // namespace

EditProfileScreenState::EditProfileScreenState(QObject *parent)
    : QObject(parent)
{
    // Filled once; later changes of the session do not refill the fields.
    if (const auto &user = AuthService::instance().currentUser()) {
        m_username = user->username;
        // A user without an email starts with an empty field.
        m_email = user->email.value_or(QString());
    }
}

// ---------------------------------------------------------------- rules

QString EditProfileScreenState::usernameValidator(const QString &value)
{
    // Blanks are trimmed before both checks: "  a " becomes "a", one character, and fails as too
    // short.
    const QString name = value.trimmed();
    if (name.isEmpty())
        return QStringLiteral("请输入用户名");
    // The size counts UTF-16 units, so two Chinese characters pass.
    if (name.size() < 2)
        return QStringLiteral("用户名至少2个字符");
    return {};
}

QString EditProfileScreenState::emailValidator(const QString &value)
{
    // Anchored at the start only; \w is ASCII here, so Chinese text before the "@" fails.
    static const QRegularExpression pattern(QStringLiteral("^[\\w.]+@[\\w]+\\.[\\w]+"));
    const QString email = value.trimmed();
    if (email.isEmpty())
        return QStringLiteral("请输入邮箱");
    if (!pattern.match(email).hasMatch())
        return QStringLiteral("请输入有效的邮箱地址");
    return {};
}

QString EditProfileScreenState::passwordChangeError(const QString &oldPassword, const QString &newPassword,
                                                    const QString &confirmation)
{
    // Two lookaheads from the start: some ASCII letter and some digit anywhere in the text, so
    // "abcdefgh" fails and "abcdefg1" passes.
    static const QRegularExpression letterAndDigit(QStringLiteral("^(?=.*[A-Za-z])(?=.*\\d)"));
    // The first failing rule is the only message shown; the old password is checked only for being
    // non-empty.
    if (oldPassword.isEmpty())
        return QStringLiteral("请输入原密码");
    if (newPassword.size() < 8)
        return QStringLiteral("新密码长度至少8位");
    if (!letterAndDigit.match(newPassword).hasMatch())
        return QStringLiteral("密码必须包含字母和数字");
    if (newPassword != confirmation)
        return QStringLiteral("两次输入的密码不一致");
    return {};
}

bool EditProfileScreenState::isDeletionWord(const QString &typed) { return typed.trimmed() == QStringLiteral("注销"); }

// ---------------------------------------------------------------- fields

void EditProfileScreenState::setShowProfileSection(bool v)
{
    if (m_showProfileSection != v) {
        m_showProfileSection = v;
        // One signal for both flags, which also moves title.
        emit sectionsChanged();
    }
}

void EditProfileScreenState::setShowPasswordSection(bool v)
{
    if (m_showPasswordSection != v) {
        m_showPasswordSection = v;
        emit sectionsChanged();
    }
}

QString EditProfileScreenState::title() const
{
    // Only the password-only layout is titled 修改密码; profile-only, both, or neither give 资料修改, the
    // same test submit uses.
    return m_showPasswordSection && !m_showProfileSection ? QStringLiteral("修改密码") : QStringLiteral("资料修改");
}

void EditProfileScreenState::setField(QString &field, const QString &value)
{
    // Skipping equal values keeps a QML binding writing back the same text from emitting changed
    // again.
    if (field != value) {
        field = value;
        emit changed();
    }
}

void EditProfileScreenState::setUsername(const QString &v) { setField(m_username, v); }
void EditProfileScreenState::setEmail(const QString &v) { setField(m_email, v); }
void EditProfileScreenState::setOldPassword(const QString &v) { setField(m_oldPassword, v); }
void EditProfileScreenState::setNewPassword(const QString &v) { setField(m_newPassword, v); }
void EditProfileScreenState::setConfirmation(const QString &v) { setField(m_confirmation, v); }

void EditProfileScreenState::toggleOldPasswordHidden()
{
    // The visibility toggles work even while a request runs.
    m_oldHidden = !m_oldHidden;
    emit changed();
}

void EditProfileScreenState::toggleNewPasswordHidden()
{
    m_newHidden = !m_newHidden;
    emit changed();
}

void EditProfileScreenState::toggleConfirmationHidden()
{
    m_confirmationHidden = !m_confirmationHidden;
    emit changed();
}

void EditProfileScreenState::showMessage(const QString &text, bool error)
{
    // Errors get the red colour and the "error" icon, successes the green colour and
    // "check_circle".
    SnackBarCenter::instance().show(text, error ? kErrorColor : kSuccessColor, kMessageMs, true,
                                    error ? QStringLiteral("error") : QStringLiteral("check_circle"));
}

bool EditProfileScreenState::hasUsableUser() const
{
    const auto &user = AuthService::instance().currentUser();
    // A user whose id is 0 counts as none.
    return user && user->id != 0;
}

// ---------------------------------------------------------------- actions

void EditProfileScreenState::saveProfile()
{
    if (m_loading)
        return;
    // Both errors are recomputed on every save and emitted, so a passing field clears its old
    // error.
    m_usernameError = usernameValidator(m_username);
    m_emailError = emailValidator(m_email);
    emit changed();
    if (!m_usernameError.isEmpty() || !m_emailError.isEmpty())
        return;
    // The user check comes after validation; a missing user only shows a snack message, not a
    // field error.
    if (!hasUsableUser()) {
        showMessage(QStringLiteral("无法获取用户信息，请重新登录"), true);
        return;
    }
    m_loading = true;
    emit changed();
    // The trimmed values are sent; the fields themselves keep the text as typed.
    [](QPointer<EditProfileScreenState> self, QString email, QString username) -> QCoro::Task<> {
        const Outcome<User> updated = co_await attempt(ApiService::updateUserProfile(email, username));
        // The session's user is updated even when the page is already gone.
        if (updated.value)
            AuthService::instance().updateCurrentUser(updated.value->email, updated.value->username);
        if (!self)
            co_return;
        self->m_loading = false;
        emit self->changed();
        if (updated.error)
            self->showMessage(writeFailureText(*updated.error), true);
        else
            self->showMessage(QStringLiteral("资料修改成功"), false);
    }(this, m_email.trimmed(), m_username.trimmed());
}

void EditProfileScreenState::submit()
{
    if (m_loading)
        return;
    // Same test as title, so Ctrl+Enter sends the form the page shows.
    if (m_showPasswordSection && !m_showProfileSection)
        changePassword();
    else
        saveProfile();
}

void EditProfileScreenState::changePassword()
{
    if (m_loading)
        return;
    QString problem = passwordChangeError(m_oldPassword, m_newPassword, m_confirmation);
    // The user check runs only once the rules pass, so a single message is shown at a time.
    if (problem.isEmpty() && !hasUsableUser())
        problem = QStringLiteral("无法获取用户信息，请重新登录");
    if (!problem.isEmpty()) {
        showMessage(problem, true);
        return;
    }
    m_loading = true;
    emit changed();
    // Passwords go out exactly as typed; only the request body carries them.
    [](QPointer<EditProfileScreenState> self, QString newPassword, QString oldPassword) -> QCoro::Task<> {
        const Outcome<void> changedPassword = co_await attempt(ApiService::changePassword(newPassword, oldPassword));
        if (!self)
            co_return;
        self->m_loading = false;
        if (changedPassword.error) {
            emit self->changed();
            self->showMessage(writeFailureText(*changedPassword.error), true);
            co_return;
        }
        // Fields are cleared only on success; after a failure the typed passwords stay for another
        // try.
        self->m_oldPassword.clear();
        self->m_newPassword.clear();
        self->m_confirmation.clear();
        emit self->changed();
        self->showMessage(QStringLiteral("密码修改成功"), false);
    }(this, m_newPassword, m_oldPassword);
}

void EditProfileScreenState::confirmDeleteAccount()
{
    // A running request or an open dialog keeps the first dialog from opening again.
    if (m_loading || m_deletionStep != NoDeletion)
        return;
    m_deletionStep = FirstConfirmation;
    emit changed();
}

void EditProfileScreenState::answerFirstConfirmation(bool yes)
{
    if (m_deletionStep != FirstConfirmation)
        return;
    m_deletionStep = yes ? WordConfirmation : NoDeletion;
    emit changed();
}

void EditProfileScreenState::answerWordConfirmation(bool deletePressed, const QString &typed)
{
    if (m_deletionStep != WordConfirmation)
        return;
    // The dialog closes before the deletion starts, whichever button was pressed.
    m_deletionStep = NoDeletion;
    emit changed();
    // A wrong word simply closes the dialog.
    if (deletePressed && isDeletionWord(typed))
        deleteAccount();
}

void EditProfileScreenState::deleteAccount()
{
    m_loading = true;
    emit changed();
    [](QPointer<EditProfileScreenState> self) -> QCoro::Task<> {
        // Deletion and logout share one attempt: logout runs only after the deletion succeeded,
        // and an error from either ends in the error message.
        const Outcome<void> deleted = co_await attempt([]() -> QCoro::Task<> {
            co_await ApiService::deleteAccount();
            // Signing out clears the stored session and takes the app to the login screen.
            co_await AuthService::instance().logout();
        }());
        // On success m_loading is left set; the logout moves the app away from this page.
        if (!self || !deleted.error)
            co_return;
        self->m_loading = false;
        emit self->changed();
        self->showMessage(writeFailureText(*deleted.error), true);
    }(this);
}
