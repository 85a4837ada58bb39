/*
 * Builds the two history screens: row models that turn usage and recharge records into per-role
 * values for QML, and screen states that drive a shared paged model. Each screen state hands the
 * base a model that is a member of the derived class, wires it with attachModel() and installs a
 * fetch function that reads the current type or filter each time a page is requested. The base
 * turns the model's state changes into changed(), shows a snack bar when a later page fails, and
 * asks for the next page once the scroll position comes within kLoadMoreDistance of the end.
 */
#include "RecordScreens.h"

#include "ApiService.h"
#include "Error.h"
#include "ReadingText.h"
#include "SnackBarCenter.h"

namespace {
// Turns any service page whose content is a container into a PageReply of that container's element
// type, moving the rows out and narrowing the page number to int.
template<typename Page>
PageReply<typename decltype(Page::content)::value_type> replyOf(Page page)
{
    return {std::move(page.content), page.hasNext, page.totalElements, int(page.page)};
}

// Page requests; arguments by value, as the screen may be gone when they resume.
QCoro::Task<PageReply<UsageRecord>> fetchUsage(UsageType type, int page)
{
    // Only the request that matches the type runs; the type and page are copies, so a type change
    // after the call affects only later pages.
    co_return replyOf(type == UsageType::sms ? co_await ApiService::getSmsRecords(page) : co_await ApiService::getVoiceRecords(page));
}

// A missing type asks for records of every kind; the filter is moved into the request.
QCoro::Task<PageReply<RechargeRecord>> fetchRecharge(std::optional<QString> type, int page)
{
    co_return replyOf(co_await ApiService::getRechargeRecords(page, std::move(type)));
}

// Pads to at least two digits: 7 gives "07", 12 stays "12".
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Page numbering starts at 0 with no header rows and inlineStates off, and a footer row appears
// only while more pages exist.
constexpr PagedListModel::Options kRecordPages{.firstPage = 0, .headerRows = 0, .inlineStates = false,
                                               .footer = PagedListModel::Footer::WhileMore};
} // namespace

// ---------------------------------------------------------------- usage rows

UsageRecordModel::UsageRecordModel(QObject *parent)
    : PagedList(kRecordPages, parent)
{
}

// Each role builds its value from the record on every call; a role not listed yields an invalid
// QVariant.
QVariant UsageRecordModel::itemData(const UsageRecord &r, int role) const
{
    switch (role) {
    case TypeIconRole: return r.isSms() ? QStringLiteral("sms") : QStringLiteral("phone");
    // A record without an event title shows "未知事件", the same fallback the reading text uses.
    case EventTitleRole: return r.eventTitle.value_or(QStringLiteral("未知事件"));
    case TimeRole: return r.formattedTime();
    case StatusTextRole: return r.statusText();
    case StatusColorRole: return QColor::fromRgba(r.statusColor());
    case PhoneRole: return r.formattedPhone();
    // The amount is always shown as a charge: amount 3 gives "-3".
    case AmountTextRole: return QStringLiteral("-%1").arg(r.amount);
    case StatusMessageRole: return r.statusMessage().value_or(QString());
    // Submitted records get the hourglass icon; every other record gets the warning icon.
    case StatusMessageIconRole: return r.isSubmitted() ? QStringLiteral("hourglass_empty") : QStringLiteral("warning_amber");
    case ReadingRole:
        return readingText({r.eventTitle.value_or(QStringLiteral("未知事件")), r.formattedTime(), r.statusText(), r.formattedPhone(),
                            QStringLiteral("扣费 -%1").arg(r.amount), r.statusMessage().value_or(QString())});
    }
    return {};
}

// The names QML binds to; each must match a value of Role.
QHash<int, QByteArray> UsageRecordModel::itemRoleNames() const
{
    return {{TypeIconRole, "typeIcon"}, {EventTitleRole, "eventTitle"}, {TimeRole, "timeText"},
            {StatusTextRole, "statusText"}, {StatusColorRole, "statusColor"}, {PhoneRole, "phoneText"},
            {AmountTextRole, "amountText"}, {StatusMessageRole, "statusMessage"}, {StatusMessageIconRole, "statusMessageIcon"},
            {ReadingRole, "readingText"}};
}

// ---------------------------------------------------------------- recharge rows

RechargeRecordModel::RechargeRecordModel(QObject *parent)
    : PagedList(kRecordPages, parent)
{
}

// A date of 7 March 2025 gives "2025-03-07"; the year is not padded.
QString RechargeRecordModel::fmtDate(const std::optional<DateTime> &date)
{
    if (!date)
        return {};
    const QDate d = date->date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(two(d.month()), two(d.day()));
}

QString RechargeRecordModel::fmtDateTime(const std::optional<DateTime> &date)
{
    if (!date)
        return {};
    // The time is read from the QDateTime form while the date comes from DateTime::date();
    // 09:05:30 becomes " 09:05", as seconds are dropped.
    const QTime t = date->toQDateTime().time();
    return fmtDate(date) + QStringLiteral(" %1:%2").arg(two(t.hour()), two(t.minute()));
}

// The kind is chosen in the order VIP, SMS, then call; the source in the order gift, Alipay,
// WeChat, then App Store, so a gift wins over any payment flag.
RechargeRecordModel::Look RechargeRecordModel::lookOf(const RechargeRecord &r)
{
    Look look;
    if (r.isVip()) {
        look.title = QStringLiteral("VIP会员");
        look.icon = QStringLiteral("workspace_premium");
        look.color = 0xFF7C4DFF;
        // VIP rows show the expiry date where there is one, else "会员充值"; the amount itself is not
        // shown.
        look.amountText = r.expiresDate ? fmtDate(r.expiresDate) : QStringLiteral("会员充值");
    } else if (r.isSms()) {
        look.title = QStringLiteral("短信充值");
        look.icon = QStringLiteral("sms");
        look.color = 0xFF4CD964;
        // Amount 100 gives "+100 条".
        look.amountText = QStringLiteral("+%1 条").arg(r.amount);
    } else {
        look.title = QStringLiteral("电话充值");
        look.icon = QStringLiteral("phone");
        look.color = 0xFF5AC8FA;
        look.amountText = QStringLiteral("+%1 分钟").arg(r.amount);
    }
    if (r.isGift()) {
        look.sourceTag = QStringLiteral("邀请赠送");
        look.sourceColor = 0xFFFF7043;
    } else if (r.isAlipay()) {
        look.sourceTag = QStringLiteral("支付宝");
        look.sourceColor = 0xFF1677FF;
    } else if (r.isWechat()) {
        look.sourceTag = QStringLiteral("微信支付");
        look.sourceColor = 0xFF07C160;
    } else {
        // Any record that is neither a gift nor Alipay nor WeChat is tagged App Store.
        look.sourceTag = QStringLiteral("App Store");
        look.sourceColor = 0xFF7C3AED;
    }
    // Only an environment that equals "Sandbox" exactly marks the row.
    look.sandbox = r.environment == QStringLiteral("Sandbox");
    // The purchase date comes first, the creation time second; with neither the date text is
    // empty.
    look.dateText = fmtDateTime(r.purchaseDate ? r.purchaseDate : r.createdAt);
    return look;
}

QVariant RechargeRecordModel::itemData(const RechargeRecord &r, int role) const
{
    // The whole Look is built for each role asked, so every role of one row repeats the work.
    const Look look = lookOf(r);
    switch (role) {
    case KindTitleRole: return look.title;
    case KindIconRole: return look.icon;
    case KindColorRole: return QColor::fromRgba(look.color);
    case AmountTextRole: return look.amountText;
    case SourceTagRole: return look.sourceTag;
    case SourceColorRole: return QColor::fromRgba(look.sourceColor);
    case SandboxRole: return look.sandbox;
    case DateTextRole: return look.dateText;
    case ReadingRole:
        // "沙盒" is added to the reading only for sandbox records.
        return readingText({look.title, look.sourceTag, look.sandbox ? QStringLiteral("沙盒") : QString(), look.dateText, look.amountText});
    }
    return {};
}

QHash<int, QByteArray> RechargeRecordModel::itemRoleNames() const
{
    return {{KindTitleRole, "kindTitle"}, {KindIconRole, "kindIcon"}, {KindColorRole, "kindColor"},
            {AmountTextRole, "amountText"}, {SourceTagRole, "sourceTag"}, {SourceColorRole, "sourceColor"},
            {SandboxRole, "sandbox"}, {DateTextRole, "dateText"},
            {ReadingRole, "readingText"}};
}

// ---------------------------------------------------------------- both screens

RecordsScreenState::RecordsScreenState(PagedListModel *model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
}

// Needs the derived class's model to exist, so the derived constructors call it rather than the
// base constructor; each call adds another pair of connections.
void RecordsScreenState::attachModel()
{
    connect(m_model, &PagedListModel::stateChanged, this, &RecordsScreenState::changed);
    // A failed first page shows no snack bar; it reaches the screen through errorMessage instead.
    connect(m_model, &PagedListModel::pageFailed, this, [](bool firstPage, const QString &textForm) {
        // The loaded records stay; scrolling again asks for the same page.
        if (!firstPage)
            SnackBarCenter::instance().show(QStringLiteral("加载更多失败: ") + displayText(textForm), SnackBarCenter::kRed);
    });
}

QString RecordsScreenState::errorMessage() const
{
    // Text only while the model's status is Failed; otherwise empty.
    return m_model->status() == PagedListModel::Failed ? displayText(m_model->errorText()) : QString();
}

// Runs from componentComplete() and after a filter change.
void RecordsScreenState::loadRecords() { m_model->reload(); }

void RecordsScreenState::onScroll(qreal position, qreal maxExtent)
{
    // With maxExtent 1000, every scroll event at position 800 or later calls loadMore(); whether a
    // request starts is up to the model.
    if (position >= maxExtent - kLoadMoreDistance)
        loadMore();
}

void RecordsScreenState::loadMore() { m_model->loadMore(); }

// ---------------------------------------------------------------- usage

UsageRecordsScreenState::UsageRecordsScreenState(QObject *parent)
    : RecordsScreenState(&m_records, parent)
{
    // The model now exists, so its signals can be connected here.
    attachModel();
    // The lambda reads m_type when a page is fetched, not when it is installed.
    m_records.setFetch([this](int page) { return fetchUsage(m_type, page); });
}

// Loads at once, where the QML path waits for componentComplete().
UsageRecordsScreenState::UsageRecordsScreenState(UsageType type, QObject *parent)
    : UsageRecordsScreenState(parent)
{
    m_type = type;
    loadRecords();
}

void UsageRecordsScreenState::setUsageTypeKey(const QString &key)
{
    // Any key other than "voice" selects SMS.
    const UsageType type = key == QLatin1String("voice") ? UsageType::voice : UsageType::sms;
    if (type == m_type)
        return;
    m_type = type;
    // Only the texts and colours follow; the loaded rows stay until the next loadRecords().
    emit kindChanged();
}

QString UsageRecordsScreenState::title() const { return m_type == UsageType::sms ? QStringLiteral("短信记录") : QStringLiteral("电话记录"); }
// The same green and blue that lookOf uses for SMS and call recharges.
QColor UsageRecordsScreenState::accent() const { return QColor::fromRgba(m_type == UsageType::sms ? 0xFF4CD964 : 0xFF5AC8FA); }
QString UsageRecordsScreenState::emptyIcon() const { return m_type == UsageType::sms ? QStringLiteral("sms") : QStringLiteral("phone"); }
QString UsageRecordsScreenState::emptyTitle() const { return m_type == UsageType::sms ? QStringLiteral("暂无短信记录") : QStringLiteral("暂无电话记录"); }
QString UsageRecordsScreenState::emptyHint() const { return QStringLiteral("当您发送短信或拨打电话通知后，这里会显示扣费记录"); }

// ---------------------------------------------------------------- recharge

RechargeRecordsScreenState::RechargeRecordsScreenState(QObject *parent)
    : RecordsScreenState(&m_records, parent)
{
    attachModel();
    // The lambda reads m_filter at fetch time, so switchFilter() only has to store it and reload.
    m_records.setFetch([this](int page) { return fetchRecharge(m_filter, page); });
}

// The "全部" chip carries the empty value, which switchFilter() reads as no filter.
QVariantList RechargeRecordsScreenState::filters()
{
    auto chip = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    return {chip(QStringLiteral("全部"), QString()), chip(QStringLiteral("VIP"), QStringLiteral("VIP")),
            chip(QStringLiteral("短信"), QStringLiteral("SMS")), chip(QStringLiteral("电话"), QStringLiteral("VOICE"))};
}

void RechargeRecordsScreenState::switchFilter(const QString &value)
{
    // The empty value becomes no filter, so tapping "全部" while all kinds are shown does nothing.
    const std::optional<QString> filter = value.isEmpty() ? std::nullopt : std::optional(value);
    if (filter == m_filter)
        return;
    // Stored before loadRecords() so the first page already uses it; changed() updates the
    // selected chip.
    m_filter = filter;
    emit changed();
    loadRecords();
}
