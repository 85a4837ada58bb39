#pragma once

#include "DateTime.h"
#include "OfflineNotice.h"
#include "User.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

// The "我的" tab: shows the session's current user as it is at each change
// (no copy of its own), refreshes it when shown, after "资料修改" and after a
// successful payment, and runs the menu, invitation and logout actions.
class ProfileScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(bool showPhoneRow READ showPhoneRow NOTIFY changed)
    Q_PROPERTY(QString phoneText READ phoneText NOTIFY changed)
    Q_PROPERTY(QString emailText READ emailText NOTIFY changed)
    Q_PROPERTY(QString vipExpireText READ vipExpireText NOTIFY changed)
    Q_PROPERTY(bool vipUser READ vipUser NOTIFY changed)
    Q_PROPERTY(QString vipButtonText READ vipButtonText NOTIFY changed)
    Q_PROPERTY(QString smsText READ smsText NOTIFY changed)
    Q_PROPERTY(QString minutesText READ minutesText NOTIFY changed)
    // The user card's rows under the name and the balance card's two rows,
    // each with the text a screen reader says for it ("label value").
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY changed)
    Q_PROPERTY(QVariantList balances READ balances NOTIFY changed)
    Q_PROPERTY(QVariantList menuItems READ menuItems CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString companyName READ companyName CONSTANT)
    Q_PROPERTY(bool loggingOut READ loggingOut NOTIFY changed)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    explicit ProfileScreenState(QObject *parent = nullptr);
    ~ProfileScreenState() override;

    // Text rules of the user card.
    static QString displayName(const std::optional<User> &user);
    static QString formatPhoneNumber(const QString &phone);
    static QString formatVipExpireTime(const std::optional<User> &user);
    static bool isVipUser(const std::optional<User> &user, const DateTime &now);
    static QString invitationText(const User &user);

    QString displayName() const { return displayName(user()); }
    bool showPhoneRow() const;
    QString phoneText() const;
    QString emailText() const;
    QString vipExpireText() const { return QStringLiteral("会员到期日期：") + formatVipExpireTime(user()); }
    bool vipUser() const;
    QString vipButtonText() const { return vipUser() ? QStringLiteral("会员续期") : QStringLiteral("开通会员"); }
    QString smsText() const;
    QString minutesText() const;
    // {icon, text, reading}
    QVariantList infoRows() const;
    // {kind ("sms" or "voice"), label, value, reading, rechargeName}
    QVariantList balances() const;
    QVariantList menuItems() const;
    QString versionText() const { return QStringLiteral("Vantelo v1.0.3"); }
    QString companyName() const;
    bool loggingOut() const { return m_loggingOut; }
    // Shown while the user on the card is the one kept, for want of a network; "重试" refreshes it.
    OfflineNotice *offline() { return &m_offline; }

    // A tapped menu row, by its key.
    Q_INVOKABLE void openMenuItem(const QString &key);
    // The membership button and the two "充值" buttons ("sms" or "voice").
    Q_INVOKABLE void openVipSubscribe();
    Q_INVOKABLE void openRecharge(const QString &tab);
    Q_INVOKABLE void inviteFriends();
    // After the user confirmed the logout dialog.
    Q_INVOKABLE void logout();

    // Where payment results reach this screen: a successful one refreshes the
    // user silently; failed or cancelled ones are ignored.
    void onPaymentResult(bool success);

signals:
    void changed();
    void invitationCopied();
    void privacyPolicyRequested();
    void calendarExportRequested();

private:
    const std::optional<User> &user() const;
    void refreshUserInfo();
    void silentRefresh();
    void noteUserAge();
    void subscribeToPaymentResults();
    void unsubscribeFromPaymentResults();

    QMetaObject::Connection m_paymentSubscription;

    bool m_loggingOut = false;
    OfflineNotice m_offline;
};
