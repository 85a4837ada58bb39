/*
 * Backs the profile screen. Every text it shows is read from AuthService's current user on each
 * call, never kept here, and changed is passed on at every change of the session. The constructor
 * wires the offline notice's retry, records the stored user's age, starts a refresh and subscribes
 * to payment results, so a successful payment anywhere refetches the user silently; the destructor
 * drops that subscription. Menu taps go through ProfileMenu::find: three keys act on this screen,
 * edit-profile waits for the pushed page and refreshes afterwards, and the rest open their route.
 * Each coroutine holds a QPointer and skips its work once the screen is gone.
 */
#include "ProfileScreenState.h"

#include "AlipayService.h"
#include "AppConfig.h"
#include "AuthService.h"
#include "Clipboard.h"
#include "Clock.h"
#include "Error.h"
#include "Logging.h"
#include "Navigator.h"
#include "PaymentScreens.h"
#include "ProfileMenu.h"
#include "SnackBarCenter.h"

#include <QColor>
#include <QPointer>

ProfileScreenState::ProfileScreenState(QObject *parent)
    : QObject(parent)
{
    // Every change of the session (profile edit, logout) redraws the card.
    connect(&AuthService::instance(), &AuthService::changed, this, &ProfileScreenState::changed);
    // Retry on the offline notice runs the same full refresh as the constructor.
    m_offline.setRetry([this] { refreshUserInfo(); });
    // noteUserAge runs here and again after each refresh, so the notice reflects the stored user
    // before and after the fetch.
    noteUserAge();
    refreshUserInfo();
    subscribeToPaymentResults();
}

ProfileScreenState::~ProfileScreenState() { unsubscribeFromPaymentResults(); }

// ---------------------------------------------------------------- payment results

void ProfileScreenState::subscribeToPaymentResults()
{
    // Every finished payment anywhere in the app, while this screen exists.
    m_paymentSubscription = AlipayService::instance().onResult(this, [this](const IapResult &result) {
        onPaymentResult(result.success);
    });
}

void ProfileScreenState::unsubscribeFromPaymentResults()
{
    QObject::disconnect(m_paymentSubscription);
}

void ProfileScreenState::onPaymentResult(bool success)
{
    // A failed payment changes nothing on this screen.
    if (success)
        silentRefresh();
}

// ---------------------------------------------------------------- text rules

QString ProfileScreenState::formatPhoneNumber(const QString &phone)
{
    if (phone.isEmpty())
        return QStringLiteral("未登录");
    // "13812345678" becomes "138****5678"; a number of any other length is shown unchanged, and an
    // empty one reads 未登录.
    if (phone.size() != 11)
        return phone;
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}

QString ProfileScreenState::displayName(const std::optional<User> &user)
{
    if (!user)
        return QStringLiteral("未登录");
    // The name comes first; without one the masked phone number is the title, or 未登录 when there is
    // no phone either.
    if (!user->username.isEmpty())
        return user->username;
    return formatPhoneNumber(user->phone.value_or(QString()));
}

QString ProfileScreenState::formatVipExpireTime(const std::optional<User> &user)
{
    if (!user || !user->vipExpireTime)
        return QStringLiteral("未开通");
    // The date in the zone the record holds (local, or UTC when the server sent "Z").
    return user->vipExpireTime->date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool ProfileScreenState::isVipUser(const std::optional<User> &user, const DateTime &now)
{
    // Needs the flag and an expiry later than now; an expiry equal to now is not VIP.
    return user && user->isVip && user->vipExpireTime && *user->vipExpireTime > now;
}

QString ProfileScreenState::invitationText(const User &user)
{
    // The invitation ends with the content link carrying the user's id.
    return QStringLiteral("我在用「VanteloAPP」记录生日和重要日子，再也不怕忘记亲友生日啦～\n"
                          "通过我的链接注册，免费领1年VIP会员、10条短信提醒、10分钟电话提醒，快来试试吧！\n")
        + AppConfig::contentBaseUrl() + QStringLiteral("/reg?id=") + QString::number(user.id);
}

const std::optional<User> &ProfileScreenState::user() const { return AuthService::instance().currentUser(); }

// The phone gets its own row only when a username takes the title; otherwise the phone already is
// the title.
bool ProfileScreenState::showPhoneRow() const { return user() && !user()->username.isEmpty(); }

QString ProfileScreenState::phoneText() const
{
    return user() ? formatPhoneNumber(user()->phone.value_or(QString())) : QString();
}

QString ProfileScreenState::emailText() const
{
    if (!user() || !user()->email)
        return QStringLiteral("未设置邮箱");
    return *user()->email;
}

bool ProfileScreenState::vipUser() const { return isVipUser(user(), Clock::instance().now()); }

QString ProfileScreenState::smsText() const
{
    // With no user this reads "0 条".
    return QString::number(user() ? user()->remainingSmsCount : 0) + QStringLiteral(" 条");
}

QString ProfileScreenState::minutesText() const
{
    return QString::number(user() ? user()->remainingPhoneMinutes : 0) + QStringLiteral(" 分钟");
}

QVariantList ProfileScreenState::infoRows() const
{
    auto row = [](const QString &icon, const QString &text, const QString &label) {
        // reading joins label and text, e.g. 邮箱：plus the address; the VIP and follow rows pass an
        // empty label.
        return QVariantMap{{QStringLiteral("icon"), icon}, {QStringLiteral("text"), text}, {QStringLiteral("reading"), label + text}};
    };
    QVariantList rows;
    if (showPhoneRow())
        rows << row(QStringLiteral("phone_android"), phoneText(), QStringLiteral("手机号："));
    rows << row(QStringLiteral("email"), emailText(), QStringLiteral("邮箱："));
    // These two say what they are themselves.
    rows << row(QStringLiteral("calendar_today"), vipExpireText(), QString());
    rows << row(QStringLiteral("notifications_none"), QStringLiteral("是否关注公众号：否"), QString());
    return rows;
}

QVariantList ProfileScreenState::balances() const
{
    auto balance = [](const QString &kind, const QString &label, const QString &value, const QString &rechargeName) {
        return QVariantMap{{QStringLiteral("kind"), kind},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("reading"), label + QStringLiteral("：") + value},
                           {QStringLiteral("rechargeName"), rechargeName}};
    };
    return {balance(QStringLiteral("sms"), QStringLiteral("短信剩余条数"), smsText(), QStringLiteral("充值短信条数")),
            balance(QStringLiteral("voice"), QStringLiteral("电话通知剩余分钟"), minutesText(), QStringLiteral("充值电话通知分钟"))};
}

QString ProfileScreenState::companyName() const { return AppConfig::companyName(); }

QVariantList ProfileScreenState::menuItems() const
{
    QVariantList rows;
    for (const ProfileMenuEntry &e : ProfileMenu::entries()) {
        rows << QVariantMap{{QStringLiteral("key"), e.key},
                            {QStringLiteral("icon"), e.icon},
                            {QStringLiteral("title"), e.title},
                            {QStringLiteral("subtitle"), e.subtitle},
                            {QStringLiteral("accent"), QColor::fromRgba(e.accent)}};
    }
    return rows;
}

// ---------------------------------------------------------------- refreshes

void ProfileScreenState::refreshUserInfo()
{
    // Emitting first redraws with the stored user before the fetch ends.
    emit changed();
    [](QPointer<ProfileScreenState> self) -> QCoro::Task<> {
        try {
            co_await AuthService::instance().refreshUserInfo();
        } catch (...) {
            qCDebug(lcScreen).noquote() << "刷新用户信息失败: " + toError(std::current_exception()).textForm();
        }
        if (self) {
            self->noteUserAge();
            emit self->changed();
        }
    }(this);
}

void ProfileScreenState::noteUserAge()
{
    m_offline.note(QStringLiteral("user"), AuthService::instance().userStoredAt());
}

void ProfileScreenState::silentRefresh()
{
    // Unlike refreshUserInfo there is no emit before the fetch, nothing is logged on failure, and
    // the age is noted only after a success.
    [](QPointer<ProfileScreenState> self) -> QCoro::Task<> {
        try {
            co_await AuthService::instance().refreshUserInfo();
            if (self) {
                self->noteUserAge();
                emit self->changed();
            }
        } catch (...) {
        }
    }(this);
}

// ---------------------------------------------------------------- actions

void ProfileScreenState::openMenuItem(const QString &key)
{
    const ProfileMenuEntry *entry = ProfileMenu::find(key);
    if (!entry)
        return;
    // These three rows have no route, so they are handled here before any route is used.
    if (key == QLatin1String("invite")) {
        inviteFriends();
    } else if (key == QLatin1String("privacy")) {
        emit privacyPolicyRequested();
    } else if (key == QLatin1String("exportCalendar")) {
        emit calendarExportRequested();
    } else if (key == QLatin1String("editProfile")) {
        // The data editor may have changed the user: reload it when the editor closes.
        [](QPointer<ProfileScreenState> self, QString route, QVariantMap props) -> QCoro::Task<> {
            co_await Navigator::instance().push(route, props);
            if (self)
                self->refreshUserInfo();
        }(this, entry->route, entry->props);
    } else {
        Navigator::instance().open(entry->route, entry->props);
    }
}

void ProfileScreenState::openVipSubscribe()
{
    // The page takes the signed-in user as it is now (may be none).
    PaymentScreens::instance().openVipSubscribe();
}

void ProfileScreenState::openRecharge(const QString &tab)
{
    // Any tab other than "voice" opens the SMS recharge.
    PaymentScreens::instance().openRechargeSheet(tab == QLatin1String("voice"));
}

void ProfileScreenState::inviteFriends()
{
    // With no signed-in user there is nothing to copy.
    if (!user())
        return;
    [](QPointer<ProfileScreenState> self, QString text) -> QCoro::Task<> {
        co_await Clipboard::setText(text);
        if (self)
            emit self->invitationCopied();
    }(this, invitationText(*user()));
}

void ProfileScreenState::logout()
{
    // A second tap while logging out is ignored.
    if (m_loggingOut)
        return;
    m_loggingOut = true;
    emit changed();
    [](QPointer<ProfileScreenState> self) -> QCoro::Task<> {
        try {
            co_await AuthService::instance().logout();
            // The session service already resets the stack when it has one.
            if (Navigator::instance().routes() != QStringList{QStringLiteral("/login")})
                Navigator::instance().pushNamedAndRemoveAll(QStringLiteral("/login"));
        } catch (...) {
            qCDebug(lcScreen).noquote() << "Logout error: " + toError(std::current_exception()).textForm();
            if (self) {
                // m_loggingOut is reset only on failure; after a success the screen is left.
                self->m_loggingOut = false;
                emit self->changed();
                SnackBarCenter::instance().show(QStringLiteral("退出登录失败，请重试"), SnackBarCenter::kRed, 4000);
            }
        }
    }(this);
}
