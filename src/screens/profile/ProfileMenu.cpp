/*
 * Holds the profile menu's rows in one static table, built on the first call and returned by
 * reference, so the pointers find hands out stay valid for the rest of the program. find scans the
 * table in order and returns null for an unknown key. Rows with an empty route are handled by the
 * profile screen itself; the others give a route and props that the screen passes to Navigator.
 * Two rows share the edit-profile route and differ only in which section their props switch on.
 */
#include "ProfileMenu.h"

namespace ProfileMenu {

// Built once on the first call; the order here is the order of the menu.
const std::vector<ProfileMenuEntry> &entries()
{
    // The props become the opened page's initial properties.
    static const std::vector<ProfileMenuEntry> rows{
        {QStringLiteral("invite"), QStringLiteral("card_giftcard"), QStringLiteral("邀请好友得福利"),
         QStringLiteral("邀请好友注册，双方各得1年VIP+10条短信+10分钟电话"), 0xFFFF7043, {}, {}},
        {QStringLiteral("smsRecords"), QStringLiteral("sms"), QStringLiteral("短信记录"), QStringLiteral("查看短信发送记录"),
         0xFF4CD964, kUsageRecords, {{QStringLiteral("usageType"), QStringLiteral("sms")}, {QStringLiteral("title"), QStringLiteral("短信记录")}}},
        {QStringLiteral("voiceRecords"), QStringLiteral("phone"), QStringLiteral("电话记录"), QStringLiteral("查看电话通知记录"),
         0xFF5AC8FA, kUsageRecords, {{QStringLiteral("usageType"), QStringLiteral("voice")}, {QStringLiteral("title"), QStringLiteral("电话记录")}}},
        {QStringLiteral("rechargeRecords"), QStringLiteral("receipt_long"), QStringLiteral("充值记录"),
         QStringLiteral("查看VIP、短信、电话充值记录"), 0xFF667EEA, kRechargeRecords, {{QStringLiteral("title"), QStringLiteral("充值记录")}}},
        {QStringLiteral("editProfile"), QStringLiteral("person"), QStringLiteral("资料修改"), QStringLiteral("修改个人资料"),
         0xFF667EEA, kEditProfile, {{QStringLiteral("showProfileSection"), true}, {QStringLiteral("showPasswordSection"), false}}},
        {QStringLiteral("changePassword"), QStringLiteral("lock_outline"), QStringLiteral("修改密码"), QStringLiteral("修改登录密码"),
         0xFF7C4DFF, kEditProfile, {{QStringLiteral("showProfileSection"), false}, {QStringLiteral("showPasswordSection"), true}}},
        {QStringLiteral("about"), QStringLiteral("info_outline"), QStringLiteral("关于我们"), QStringLiteral("版本信息"),
         0xFF9C27B0, kAbout, {{QStringLiteral("title"), QStringLiteral("关于我们")}}},
        {QStringLiteral("privacy"), QStringLiteral("privacy_tip"), QStringLiteral("隐私政策"), QStringLiteral("查看隐私政策"),
         0xFF009688, {}, {}},
        {QStringLiteral("feedback"), QStringLiteral("feedback"), QStringLiteral("我要反馈"), QStringLiteral("意见建议、问题反馈"),
         0xFFFF6B6B, kFeedback, {{QStringLiteral("title"), QStringLiteral("我要反馈")}}},
        {QStringLiteral("exportCalendar"), QStringLiteral("event_available"), QStringLiteral("导出到日历"),
         QStringLiteral("导出全部事件，农历逐年换算"), 0xFF2575FC, {}, {}},
        {QStringLiteral("deviceReminders"), QStringLiteral("notifications_active"), QStringLiteral("本机提醒"),
         QStringLiteral("到点在本机弹出通知，不耗短信"), 0xFFF57C00, kDeviceReminders, {}},
        {QStringLiteral("importContacts"), QStringLiteral("contacts"), QStringLiteral("从通讯录导入"),
         QStringLiteral("导入生日和纪念日，农历生日也能识别"), 0xFF27AE60, kContactsImport, {}},
    };
    // A reference to the static table, valid for the program's life.
    return rows;
}

// Linear search over the twelve rows; every key in the table is distinct, so the first match is
// the only one.
const ProfileMenuEntry *find(const QString &key)
{
    for (const ProfileMenuEntry &e : entries()) {
        if (e.key == key)
            return &e;
    }
    // An unknown key, such as one the view sends that is not in the table, gives null, and callers
    // must check it.
    return nullptr;
}

} // namespace ProfileMenu
