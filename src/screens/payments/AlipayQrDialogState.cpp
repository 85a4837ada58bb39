/*
 * Runs the QR payment dialog: it creates an order for the chosen product, then polls its status
 * and counts down the time budget together. view derives the screen from m_order, m_error and
 * m_paid. A generation counter stops any running countdown when a new run starts, polling finishes
 * or the dialog closes, and stopPoller drops the poller. Every coroutine holds a QPointer and
 * checks shown() after each await. Poll outcomes lead to the paid view and a close request, the
 * closed-order error, or a timeout that offers a new query.
 */
#include "AlipayQrDialogState.h"

#include "AlipayService.h"
#include "Clock.h"
#include "Error.h"
#include "PaymentScreens.h"
#include "SnackBarCenter.h"

#include <algorithm>

using namespace std::chrono_literals;

AlipayQrDialogState::AlipayQrDialogState(QObject *parent)
    : QObject(parent)
{
}

AlipayQrDialogState::~AlipayQrDialogState()
{
    // The poller's outcome never arrives after this; the order stays pending.
    m_closed = true;
    // Raising the generation makes the countdown coroutine stop at its next tick.
    ++m_countdownGeneration;
    stopPoller();
}

AlipayQrDialogState::View AlipayQrDialogState::view() const
{
    // Neither an order nor an error means creation is in progress. An error wins over an existing
    // order, so a closed order shows the error view.
    if (!m_order && !m_error)
        return View::Creating;
    if (m_error)
        return View::Error;
    if (m_paid)
        return View::Paid;
    return View::Qr;
}

QString AlipayQrDialogState::productLine() const
{
    return m_product.title + QStringLiteral("  ¥") + m_product.price;
}

QString AlipayQrDialogState::errorText() const
{
    // An error holding an empty text falls back to the generic message.
    return m_error && !m_error->isEmpty() ? *m_error : QStringLiteral("下单失败，请稍后重试");
}

QString AlipayQrDialogState::countdownText() const
{
    // Example: 125 seconds left gives "02:05".
    return QStringLiteral("%1:%2").arg(m_secondsLeft / 60, 2, 10, QLatin1Char('0')).arg(m_secondsLeft % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QString> AlipayQrDialogState::orderNo() const
{
    return m_order ? std::optional(m_order->orderNo) : std::nullopt;
}

void AlipayQrDialogState::begin(const QVariant &product)
{
    begin(product.value<AlipayProduct>());
}

void AlipayQrDialogState::begin(const AlipayProduct &product)
{
    m_product = product;
    emit changed();
    createOrderAndPoll();
}

void AlipayQrDialogState::createOrderAndPoll()
{
    // Clearing the error with no order yet brings back the creating view when a retry starts.
    m_error.reset();
    m_timedOut = false;
    emit changed();
    [](QPointer<AlipayQrDialogState> self, AlipayProduct product) -> QCoro::Task<> {
        try {
            AlipayQrOrder order = co_await AlipayService::instance().createQrOrder(product);
            if (!self || !self->shown())
                co_return;
            self->m_order = std::move(order);
            emit self->changed();
            self->startPolling(self->m_order->orderNo);
        } catch (...) {
            const Error e = toError(std::current_exception());
            if (!self || !self->shown())
                co_return;
            // The caught error is turned into the text the error view shows, and a screen reader
            // hears it.
            self->m_error = PaymentScreens::errorText(userTextForm(e), {});
            emit self->changed();
            SnackBarCenter::instance().announce(self->errorText());
        }
    }(this, m_product);
}

void AlipayQrDialogState::startPolling(const QString &orderNo)
{
    // The error stays: after a closed order the error view remains while the new run lasts.
    m_polling = true;
    m_timedOut = false;
    m_secondsLeft = kBudgetSeconds;
    emit changed();

    // The new generation ends any countdown still running from an earlier start.
    const int generation = ++m_countdownGeneration;
    [](QPointer<AlipayQrDialogState> self, int generation) -> QCoro::Task<> {
        for (int ticks = 1;; ++ticks) {
            co_await Clock::instance().delay(1s);
            if (!self || !self->shown() || self->m_countdownGeneration != generation)
                co_return;
            // ticks counts the seconds since this run started; from tick kBudgetSeconds on, the
            // clamp holds the display at 0.
            self->m_secondsLeft = std::clamp(kBudgetSeconds - ticks, 0, kBudgetSeconds);
            emit self->changed();
            // Once a minute, as a sighted user glances at the countdown.
            if (self->m_secondsLeft > 0 && self->m_secondsLeft % 60 == 0)
                SnackBarCenter::instance().announce(QStringLiteral("等待支付结果，剩余 %1 分钟").arg(self->m_secondsLeft / 60));
        }
    }(this, generation);

    // Any earlier poller is stopped before a new one starts, so only one reports an outcome.
    stopPoller();
    // The poller gets the same budget as the countdown and checks every 2 seconds.
    m_poller = new AlipayOrderPoller(std::chrono::seconds(kBudgetSeconds), 2s, this);
    connect(m_poller, &AlipayOrderPoller::finished, this,
            [this, orderNo](AlipayOrderPoller::Outcome outcome) { onPollFinished(orderNo, outcome); });
    m_poller->start(orderNo);
}

void AlipayQrDialogState::stopPoller()
{
    if (m_poller) {
        m_poller->stop();
        m_poller->deleteLater();
        m_poller = nullptr;
    }
}

void AlipayQrDialogState::onPollFinished(const QString &orderNo, AlipayOrderPoller::Outcome outcome)
{
    // Any outcome ends the countdown, even when the dialog is no longer shown.
    ++m_countdownGeneration;
    if (!shown())
        return;
    switch (outcome) {
    case AlipayOrderPoller::Outcome::Paid:
        [](QPointer<AlipayQrDialogState> self, QString orderNo, AlipayProduct product) -> QCoro::Task<> {
            // Refreshes the user, clears the pending order and tells every subscriber.
            co_await AlipayService::instance().handlePaid(orderNo, product);
            if (!self || !self->shown())
                co_return;
            self->m_paid = true;
            self->m_polling = false;
            emit self->changed();
            SnackBarCenter::instance().announce(self->paidText());
            // The paid view stays for 1.2 seconds before the dialog asks to close with true.
            co_await Clock::instance().delay(1200ms);
            if (!self || !self->shown())
                co_return;
            // Setting m_closed makes any later close() do nothing.
            self->m_closed = true;
            emit self->closeRequested(true);
        }(this, orderNo, m_product);
        break;
    case AlipayOrderPoller::Outcome::Closed:
        // The pending order stays; the next start settles it.
        m_polling = false;
        m_error = QStringLiteral("订单已关闭，请重新发起充值");
        emit changed();
        SnackBarCenter::instance().announce(errorText());
        break;
    case AlipayOrderPoller::Outcome::Open:
        m_polling = false;
        // The order is kept, so queryAgain can poll it again after the timeout.
        m_timedOut = true;
        emit changed();
        SnackBarCenter::instance().announce(QStringLiteral("等待支付结果已超时，如已支付请点击查询"));
        break;
    }
}

void AlipayQrDialogState::retry()
{
    // Ignored while a poll run is active.
    if (m_polling)
        return;
    // Without an order, a new one is created; otherwise the existing order is polled again.
    if (!m_order)
        createOrderAndPoll();
    else
        startPolling(m_order->orderNo);
}

void AlipayQrDialogState::queryAgain()
{
    if (m_polling || !m_order)
        return;
    startPolling(m_order->orderNo);
}

void AlipayQrDialogState::close()
{
    // The dialog cannot be closed while polling runs, and a second close is ignored.
    if (m_polling || m_closed)
        return;
    m_closed = true;
    ++m_countdownGeneration;
    // The countdown and the poller are stopped before the close request goes out.
    stopPoller();
    // Closed during the moment "支付成功" shows: the payment stands, so the
    // result page follows as it would have a moment later.
    emit closeRequested(m_paid);
}
