#pragma once

#include <QString>
#include <QVariantMap>

#include <vector>

// The rows of the profile menu, in order, and where each leads. The purchase
// screens open through PaymentScreens, not through these rows.
struct ProfileMenuEntry
{
    QString key;      // what the view passes back when the row is tapped
    QString icon;     // Material icon name
    QString title;
    QString subtitle;
    quint32 accent;   // ARGB
    QString route;    // empty for rows that act on this screen (invitation, privacy dialog, calendar export)
    QVariantMap props; // passed to the route's screen
};

namespace ProfileMenu {
const std::vector<ProfileMenuEntry> &entries();
const ProfileMenuEntry *find(const QString &key);

// Routes of the pages reached from the profile screen.
inline const QString kUsageRecords = QStringLiteral("UsageRecords");
inline const QString kRechargeRecords = QStringLiteral("RechargeRecords");
inline const QString kEditProfile = QStringLiteral("EditProfile");
inline const QString kAbout = QStringLiteral("About");
inline const QString kFeedback = QStringLiteral("Feedback");
inline const QString kDeviceReminders = QStringLiteral("DeviceReminders");
inline const QString kContactsImport = QStringLiteral("ContactsImport");
} // namespace ProfileMenu
