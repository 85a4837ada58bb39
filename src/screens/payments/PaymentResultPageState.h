#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

// The result page: the outcome of a payment and what was bought. The page
// hands its route properties over; the texts are made here. A screen reader
// hears the outcome as the page appears.
class PaymentResultPageState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool success READ success WRITE setSuccess NOTIFY changed)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString productTitle READ productTitle WRITE setProductTitle NOTIFY changed)
    Q_PROPERTY(QString productPrice READ productPrice WRITE setProductPrice NOTIFY changed)
    Q_PROPERTY(QString orderNo READ orderNo WRITE setOrderNo NOTIFY changed)
    Q_PROPERTY(QString productType READ productType WRITE setProductType NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText NOTIFY changed)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY changed)
    Q_PROPERTY(bool showOrderNo READ showOrderNo NOTIFY changed)
    // The order card's rows: {label, value, emphasised, reading ("label value")}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit PaymentResultPageState(QObject *parent = nullptr) : QObject(parent) {}

    static QString typeLabelOf(const QString &type);

    bool success() const { return m_success; }
    QString message() const { return m_message; }
    QString productTitle() const { return m_productTitle; }
    QString productPrice() const { return m_productPrice; }
    QString orderNo() const { return m_orderNo; }
    QString productType() const { return m_productType; }
    void setSuccess(bool v) { m_success = v; emit changed(); }
    void setMessage(const QString &v) { m_message = v; emit changed(); }
    void setProductTitle(const QString &v) { m_productTitle = v; emit changed(); }
    void setProductPrice(const QString &v) { m_productPrice = v; emit changed(); }
    void setOrderNo(const QString &v) { m_orderNo = v; emit changed(); }
    void setProductType(const QString &v) { m_productType = v; emit changed(); }

    QString title() const { return m_success ? QStringLiteral("支付成功") : QStringLiteral("支付失败"); }
    QString amountText() const { return QStringLiteral("¥") + m_productPrice; }
    QString typeLabel() const { return typeLabelOf(m_productType); }
    bool showOrderNo() const { return !m_orderNo.isEmpty(); }
    QVariantList rows() const;

    void classBegin() override {}
    void componentComplete() override;

    // "查看充值记录": the records take this page's place.
    Q_INVOKABLE void viewRechargeRecords();
    // "完成" and the cross.
    Q_INVOKABLE void done();

signals:
    void changed();

private:
    bool m_success = false;
    QString m_message;
    QString m_productTitle;
    QString m_productPrice;
    QString m_orderNo;
    QString m_productType;
};
