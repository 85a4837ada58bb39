/*
 * Drives the membership page. It lists the VIP plans from the shared Alipay service as display
 * maps, tracks the chosen plan and pays for it through the service's app payment. The constructor
 * takes the signed-in user, subscribes to the service's result stream and starts a product load.
 * subscribe records the order number the service reports, and onPayResult matches incoming results
 * against it before replacing the page with the result page. A failed start clears the paying
 * state and shows the error in a snack bar.
 */
#include "VipSubscribePageState.h"

#include "ReadingText.h"

#include "AlipayService.h"
#include "AuthService.h"
#include "Error.h"
#include "Navigator.h"
#include "PaymentScreens.h"
#include "SnackBarCenter.h"

#include <QPointer>

#include <cmath>

namespace {
std::optional<double> decimal(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Text that does not parse gives nullopt, and so does a parsed infinity or NaN, so the callers
    // only ever work with finite values.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// True for 12.0 and false for 12.5.
bool isWhole(double v) { return std::floor(v) == v; }
} // namespace

VipSubscribePageState::VipSubscribePageState(QObject *parent)
    : QObject(parent)
    , m_user(AuthService::instance().currentUser())
{
    AlipayService::instance().onResult(this, [this](const IapResult &r) { onPayResult(r); });
    m_offline.setRetry([this] { loadProducts(); });
    loadProducts();
}

// ---------------------------------------------------------------- texts

VipSubscribePageState::Tier VipSubscribePageState::tierOf(const AlipayProduct &p)
{
    const QString validity = QStringLiteral("一次性购买，有效期 ");
    // Tiers are chosen by days alone, longest first: 3650 days or more is the ten-year tier, 365
    // to 3649 the one-year tier, and anything shorter the 30-day tier. Only the two longer tiers
    // ask for a per-month price.
    if (p.vipDays >= 3650)
        return {QStringLiteral("十年会员"), QStringLiteral("65%用户选择"), 0xFF7C3AED, 0xFFF3E8FF,
                validity + QStringLiteral("10 年"), true, QStringLiteral("diamond")};
    if (p.vipDays >= 365)
        return {QStringLiteral("一年会员"), QStringLiteral("30%用户选择"), 0xFFE65100, 0xFFFFF3E0,
                validity + QStringLiteral("1 年"), true, QStringLiteral("workspace_premium")};
    // Every plan under a year carries this name; the validity shows its real length.
    return {QStringLiteral("30天会员"), QStringLiteral("5%用户选择"), 0xFF999999, 0xFFF5F5F5,
            validity + QString::number(p.vipDays) + QStringLiteral(" 天"), false, QStringLiteral("calendar_month")};
}

QString VipSubscribePageState::formatPrice(const QString &price)
{
    const auto v = decimal(price);
    // Whole prices lose their decimals, so "68.00" gives "68"; "68.50" and text that does not
    // parse are returned as given.
    if (v && isWhole(*v) && fitsInInt64(*v))
        return QString::number(qint64(*v));
    return price;
}

QString VipSubscribePageState::perMonthText(const AlipayProduct &p)
{
    // Example: 3650 days gives 10 years, 547 days gives 1, and anything under 183 days rounds to 0
    // and gives no per-month text.
    const qint64 years = std::llround(double(p.vipDays) / 365.0); // halves away from zero
    if (years < 1)
        return {};
    // A price that does not parse counts as 0. Example: "198" over 1 year gives 16.5, shown as
    // "16.50"; "240" over 10 years gives exactly 2, shown as "2".
    const double perMonth = decimal(p.price).value_or(0.0) / double(years) / 12.0;
    const QString amount = isWhole(perMonth) && fitsInInt64(perMonth) ? QString::number(qint64(perMonth)) : QString::number(perMonth, 'f', 2);
    return QStringLiteral("≈ ¥") + amount + QStringLiteral("/月");
}

QString VipSubscribePageState::statusTextFor(const std::optional<User> &user)
{
    // The expiry date is shown only when the user is VIP and has an expiry time; a VIP without one
    // gets the invitation text.
    if (user && user->isVip && user->vipExpireTime)
        return QStringLiteral("您已是 VIP 会员，到期时间：") + user->vipExpireTime->date().toString(QStringLiteral("yyyy-MM-dd"));
    return QStringLiteral("开通会员，享受全部权益");
}

QString VipSubscribePageState::payButtonText() const
{
    // A missing user or a user who is not VIP gets the text for opening a membership.
    return m_user && m_user->isVip ? QStringLiteral("立即续费") : QStringLiteral("立即开通");
}

QVariantList VipSubscribePageState::plans() const
{
    QVariantList out;
    // Plans appear in the service's order, and only the plan matching m_selectedPlan is marked
    // selected.
    for (const AlipayProduct &p : AlipayService::instance().vipProducts()) {
        const Tier t = tierOf(p);
        const QString price = QStringLiteral("¥") + formatPrice(p.price);
        // The line is empty for the 30-day tier, and perMonthText can also return empty when the
        // years round to zero.
        const QString perMonth = t.perMonth ? perMonthText(p) : QString();
        out << QVariantMap{{QStringLiteral("productId"), p.productId},
                           {QStringLiteral("name"), t.name},
                           {QStringLiteral("badge"), t.badge},
                           {QStringLiteral("badgeColor"), QColor::fromRgba(t.badgeColor)},
                           {QStringLiteral("badgeBackground"), QColor::fromRgba(t.badgeBackground)},
                           {QStringLiteral("validity"), t.validity},
                           {QStringLiteral("icon"), t.icon},
                           {QStringLiteral("price"), price},
                           {QStringLiteral("perMonth"), perMonth},
                           {QStringLiteral("selected"), m_selectedPlan == p.productId},
                           // A screen reader reads the card as one choice: what and for how much, then the rest.
                           {QStringLiteral("accessibleName"), QStringLiteral("选择%1，%2").arg(t.name, price)},
                           {QStringLiteral("accessibleDescription"), readingText({t.badge, t.validity, perMonth})}};
    }
    return out;
}

// The empty state is reported only after loading ends, so it never shows while a load is in
// flight.
bool VipSubscribePageState::showEmpty() const { return !m_loading && AlipayService::instance().vipProducts().empty(); }

// ---------------------------------------------------------------- actions

void VipSubscribePageState::loadProducts()
{
    m_loading = true;
    emit changed();
    [](QPointer<VipSubscribePageState> self) -> QCoro::Task<> {
        AlipayService &service = AlipayService::instance();
        // The argument is true only when no VIP products are held yet.
        co_await service.loadProducts(service.vipProducts().empty());
        if (!self)
            co_return;
        self->m_loading = false;
        self->m_offline.note(QStringLiteral("products"), service.productsStoredAt());
        const auto vip = service.vipProducts();
        // Every completed load, including one started from retry, resets the choice to the first
        // plan and replaces any plan picked earlier.
        if (!vip.empty())
            self->m_selectedPlan = vip.front().productId;
        emit self->changed();
    }(this);
}

void VipSubscribePageState::selectPlan(const QString &productId)
{
    // The id is not checked against the plan list here; subscribe checks it when paying.
    m_selectedPlan = productId;
    emit changed();
}

void VipSubscribePageState::subscribe()
{
    if (!m_selectedPlan || m_paying)
        return;
    const auto product = AlipayService::instance().productOf(*m_selectedPlan);
    if (!product)
        return;
    m_paying = true;
    // Clearing the old number makes onPayResult drop every result until the service reports this
    // payment's order number.
    m_orderNo.reset();
    // The tier name is kept so the result page shows the name the user chose, not the service's
    // title.
    m_payingPlanName = tierOf(*product).name;
    emit changed();
    // The product is passed by value, so the coroutine holds its own copy after subscribe returns.
    [](QPointer<VipSubscribePageState> self, AlipayProduct product) -> QCoro::Task<> {
        try {
            // Completes once its result is on the stream; onPayResult takes it from there.
            co_await AlipayService::instance().payWithApp(product, [self](const QString &orderNo) {
                if (self)
                    self->m_orderNo = orderNo;
            });
        } catch (...) {
            const Error e = toError(std::current_exception());
            if (!self)
                co_return;
            // After a failure, m_orderNo may already be set, but onPayResult ignores it because
            // m_paying is now false.
            self->m_paying = false;
            emit self->changed();
            SnackBarCenter::instance().show(PaymentScreens::errorText(userTextForm(e), QStringLiteral("支付失败，请稍后重试")),
                                            SnackBarCenter::kRed, 3000, true);
        }
    }(this, *product);
}

void VipSubscribePageState::onPayResult(const IapResult &result)
{
    // The user info refresh runs for every result on the stream, before the filter below.
    AuthService::instance().refreshUserInfo();
    // Results are dropped while idle, before the order number is known, or when they belong to
    // another order.
    if (!m_paying || !m_orderNo || result.orderNo != m_orderNo)
        return;
    m_paying = false;
    emit changed();
    // Close this page and show the outcome in its place, under the name the
    // user chose the plan by (the service may call it otherwise).
    PaymentResultData data = PaymentResultData::fromResult(result);
    if (!m_payingPlanName.isEmpty())
        data.productTitle = m_payingPlanName;
    // Popping before showResult makes the result page take this page's place on the stack.
    Navigator::instance().pop();
    PaymentScreens::showResult(data);
}
