#pragma once

#include "PagedList.h"
#include "Records.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>

// The rows of the two history screens: one per record, then a loading row
// as long as the service says a further page exists.
class UsageRecordModel : public PagedList<UsageRecord>
{
public:
    enum Role {
        TypeIconRole = FirstItemRole,
        EventTitleRole,
        TimeRole,
        StatusTextRole,
        StatusColorRole,
        PhoneRole,
        AmountTextRole,
        StatusMessageRole,
        StatusMessageIconRole,
        // The card's whole text, as one text for a screen reader.
        ReadingRole,
    };
    explicit UsageRecordModel(QObject *parent = nullptr);

protected:
    QVariant itemData(const UsageRecord &record, int role) const override;
    QHash<int, QByteArray> itemRoleNames() const override;
};

class RechargeRecordModel : public PagedList<RechargeRecord>
{
public:
    enum Role {
        KindTitleRole = FirstItemRole,
        KindIconRole,
        KindColorRole,
        AmountTextRole,
        SourceTagRole,
        SourceColorRole,
        SandboxRole,
        DateTextRole,
        // The card's whole text, as one text for a screen reader.
        ReadingRole,
    };
    explicit RechargeRecordModel(QObject *parent = nullptr);

    // How a record is shown: its kind, the text at the right, its source.
    struct Look
    {
        QString title;
        QString icon;
        quint32 color;
        QString amountText;
        QString sourceTag;
        quint32 sourceColor;
        bool sandbox;
        QString dateText;
    };
    static Look lookOf(const RechargeRecord &record);
    // 2025-03-07, and 2025-03-07 09:05; the empty text without a date.
    static QString fmtDate(const std::optional<DateTime> &date);
    static QString fmtDateTime(const std::optional<DateTime> &date);

protected:
    QVariant itemData(const RechargeRecord &record, int role) const override;
    QHash<int, QByteArray> itemRoleNames() const override;
};

// What both history screens share: the first page and further pages as the
// list nears its end, the count, the error with its retry, and the message
// when a further page fails.
class RecordsScreenState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A base of the history screens")
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(PagedListModel *model READ model CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool hasNext READ hasNext NOTIFY changed)
    Q_PROPERTY(int page READ page NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY kindChanged)
    Q_PROPERTY(QString emptyIcon READ emptyIcon NOTIFY kindChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY kindChanged)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY kindChanged)
public:
    static constexpr qreal kLoadMoreDistance = 200;

    PagedListModel *model() const { return m_model; }
    bool loading() const { return m_model->loading(); }
    bool loadingMore() const { return m_model->loadingMore(); }
    bool hasNext() const { return m_model->hasMore(); }
    int page() const { return m_model->page(); }
    QString errorMessage() const;
    bool empty() const { return m_model->status() == PagedListModel::Empty; }
    qint64 total() const { return m_model->total(); }
    QString countText() const { return QStringLiteral("共 %1 条记录").arg(total()); }
    virtual QString title() const = 0;
    virtual QColor accent() const = 0;
    virtual QString emptyIcon() const = 0;
    virtual QString emptyTitle() const = 0;
    virtual QString emptyHint() const = 0;

    Q_INVOKABLE void loadRecords();
    Q_INVOKABLE void onScroll(qreal position, qreal maxExtent);
    Q_INVOKABLE void loadMore();

    void classBegin() override {}
    void componentComplete() override { loadRecords(); }

signals:
    void changed();
    void kindChanged();

protected:
    // The model is a member of the derived class: attachModel() once it exists.
    RecordsScreenState(PagedListModel *model, QObject *parent);
    void attachModel();

private:
    PagedListModel *m_model;
};

// "短信记录" or "电话记录": what the reminders used of the SMS or call credit.
class UsageRecordsScreenState : public RecordsScreenState
{
    Q_OBJECT
    QML_ELEMENT
    // "sms" or "voice", as the route gives it.
    Q_PROPERTY(QString usageType READ usageTypeKey WRITE setUsageTypeKey NOTIFY kindChanged)
public:
    explicit UsageRecordsScreenState(QObject *parent = nullptr);
    // Starts loading at once (tests).
    explicit UsageRecordsScreenState(UsageType type, QObject *parent = nullptr);

    UsageType usageType() const { return m_type; }
    QString usageTypeKey() const { return m_type == UsageType::sms ? QStringLiteral("sms") : QStringLiteral("voice"); }
    void setUsageTypeKey(const QString &key);
    const UsageRecordModel &records() const { return m_records; }

    QString title() const override;
    QColor accent() const override;
    QString emptyIcon() const override;
    QString emptyTitle() const override;
    QString emptyHint() const override;

private:
    UsageRecordModel m_records;
    UsageType m_type = UsageType::sms;
};

// "充值记录": memberships, SMS and call credit bought or given, by kind.
class RechargeRecordsScreenState : public RecordsScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filterKey NOTIFY changed)
    Q_PROPERTY(QVariantList filters READ filters CONSTANT)
public:
    explicit RechargeRecordsScreenState(QObject *parent = nullptr);

    // None for all kinds, else "VIP", "SMS" or "VOICE".
    std::optional<QString> filter() const { return m_filter; }
    QString filterKey() const { return m_filter.value_or(QString()); }
    // {label, value} in chip order; "" stands for all.
    static QVariantList filters();
    const RechargeRecordModel &records() const { return m_records; }

    // "" stands for all kinds.
    Q_INVOKABLE void switchFilter(const QString &value);

    QString title() const override { return QStringLiteral("充值记录"); }
    QColor accent() const override { return QColor::fromRgba(0xFF667EEA); }
    QString emptyIcon() const override { return QStringLiteral("receipt_long"); }
    QString emptyTitle() const override { return QStringLiteral("暂无充值记录"); }
    QString emptyHint() const override { return QStringLiteral("当您充值会员、短信或电话，或获得邀请赠送后，这里会显示记录"); }

private:
    RechargeRecordModel m_records;
    std::optional<QString> m_filter;
};
