#pragma once

#include "AlipayOrderPoller.h"
#include "Payment.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <optional>

// The QR payment dialog: creates the order, shows its code with a
// three-minute countdown while one poller waits for the payment, and offers
// a retry after a time-out, a closed order or a failed order. A screen
// reader hears the countdown at each full minute left, its end, a failure
// and the payment.
class AlipayQrDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(View view READ view NOTIFY changed)
    Q_PROPERTY(QString qrPayload READ qrPayload NOTIFY changed)
    Q_PROPERTY(QString productLine READ productLine NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool polling READ polling NOTIFY changed)
    Q_PROPERTY(bool timedOut READ timedOut NOTIFY changed)
    Q_PROPERTY(bool paid READ paid NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    // "等待支付结果… 02:59": the line under the code while the poller waits.
    Q_PROPERTY(QString waitingText READ waitingText NOTIFY changed)
    Q_PROPERTY(QString paidText READ paidText CONSTANT)
    Q_PROPERTY(bool canClose READ canClose NOTIFY changed)
public:
    enum class View { Creating, Error, Paid, Qr };
    Q_ENUM(View)

    static constexpr int kBudgetSeconds = 180;

    explicit AlipayQrDialogState(QObject *parent = nullptr);
    ~AlipayQrDialogState() override;

    View view() const;
    QString qrPayload() const { return m_order ? m_order->qrCode : QString(); }
    QString productLine() const;
    QString errorText() const;
    bool polling() const { return m_polling; }
    bool timedOut() const { return m_timedOut; }
    bool paid() const { return m_paid; }
    int secondsLeft() const { return m_secondsLeft; }
    QString countdownText() const;
    QString waitingText() const { return QStringLiteral("等待支付结果… ") + countdownText(); }
    QString paidText() const { return QStringLiteral("支付成功，权益已到账"); }
    // The cross and the back action close the dialog only while no poller runs.
    bool canClose() const { return !m_polling; }
    std::optional<QString> orderNo() const;

    // Set-up with the product to buy (an AlipayProduct): creates the order.
    Q_INVOKABLE void begin(const QVariant &product);
    void begin(const AlipayProduct &product);
    // "重试": a new order when there is none, else a new polling run on it.
    Q_INVOKABLE void retry();
    // "我已支付，查询": a new polling run on the same order.
    Q_INVOKABLE void queryAgain();
    // The cross, "关闭" or the back action; ignored while polling. After the
    // payment was confirmed it closes as paid.
    Q_INVOKABLE void close();

signals:
    void changed();
    // The dialog closes; paid is true only when the payment was confirmed.
    void closeRequested(bool paid);

private:
    void createOrderAndPoll();
    void startPolling(const QString &orderNo);
    void onPollFinished(const QString &orderNo, AlipayOrderPoller::Outcome outcome);
    void stopPoller();
    bool shown() const { return !m_closed; }

    AlipayProduct m_product;
    std::optional<AlipayQrOrder> m_order;
    std::optional<QString> m_error;
    bool m_polling = false;
    bool m_timedOut = false;
    bool m_paid = false;
    bool m_closed = false;
    int m_secondsLeft = kBudgetSeconds;
    int m_countdownGeneration = 0;
    QPointer<AlipayOrderPoller> m_poller;
};
