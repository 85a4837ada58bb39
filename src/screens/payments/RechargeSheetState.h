#pragma once

#include "OfflineNotice.h"
#include "Payment.h"
#include "PaymentScreens.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include <optional>

// The credit sheet: SMS and call-minute packs on two tabs, paid by QR code.
// The view opens the QR dialog when asked and reports how it closed.
class RechargeSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool voiceTab READ voiceTab WRITE setVoiceTab NOTIFY changed)
    Q_PROPERTY(QVariantList packs READ packs NOTIFY changed)
    Q_PROPERTY(QString selectedPack READ selectedPack NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool paying READ paying NOTIFY changed)
    Q_PROPERTY(bool canBuy READ canBuy NOTIFY changed)
    Q_PROPERTY(OfflineNotice *offline READ offline CONSTANT)
public:
    explicit RechargeSheetState(QObject *parent = nullptr);

    bool voiceTab() const { return m_voiceTab; }
    // The tab the sheet opens on; keeps the selection rule but is not a tap.
    void setVoiceTab(bool voice);
    QVariantList packs() const;
    QString selectedPack() const { return m_selectedPack.value_or(QString()); }
    bool loading() const { return m_loading; }
    bool paying() const { return m_paying; }
    bool canBuy() const { return m_selectedPack && !m_paying; }
    bool isClosed() const { return m_closed; }
    // Shown while the packs are the ones kept, for want of a network; "重试" loads them again.
    OfflineNotice *offline() { return &m_offline; }

    // A tap on a tab: shows it and clears the chosen pack.
    Q_INVOKABLE void selectTab(bool voice);
    Q_INVOKABLE void selectPack(const QString &productId);
    // "立即充值": opens the QR dialog for the chosen pack.
    Q_INVOKABLE void buy();
    // The QR dialog closed: paid is true only when the payment was confirmed.
    Q_INVOKABLE void qrDialogClosed(bool paid);
    // The QR dialog could not be opened.
    Q_INVOKABLE void qrDialogFailed(const QString &errorText);

signals:
    void changed();
    // The view opens AlipayQrDialog for this product (an AlipayProduct).
    void qrDialogRequested(const QVariant &product);
    void closeRequested();

private:
    std::vector<AlipayProduct> currentPacks() const;
    void load();
    // Selects the tab's first pack after the next frame when none of its packs is chosen.
    void scheduleFirstPackSelection();
    void closeWithMessage(const PaymentResultData &data);

    bool m_voiceTab = false;
    std::optional<QString> m_selectedPack;
    bool m_loading = false;
    bool m_paying = false;
    bool m_closed = false;
    std::optional<AlipayProduct> m_payingProduct;
    OfflineNotice m_offline;
};
