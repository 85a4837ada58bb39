#pragma once

#include "Records.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <optional>
#include <vector>

// The entries of the reminder history, in the order the service sent them.
class ReminderRecordModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by EventDetailScreenState")
public:
    enum Role {
        HeadingRole = Qt::UserRole + 1,
        TypeIconRole,
        TypeColorRole,
        TypeTintRole,
        StatusTextRole,
        StatusColorRole,
        StatusTintRole,
        SummaryRole,
        HasSummaryRole,
        TimingTextRole,
        OrderTextRole,
        // The entry's whole text, as one text for a screen reader.
        ReadingRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRecords(std::vector<ReminderRecord> records);
    void clear() { setRecords({}); }
    const std::vector<ReminderRecord> &records() const { return m_records; }

    // "2025-03-10 09:00 · 短信"
    static QString heading(const ReminderRecord &record);
    // The summary line, or none when the entry has no such line.
    static std::optional<QString> summary(const ReminderRecord &record);
    // "提前1天 09:00"
    static QString timingText(const ReminderRecord &record);
    // "第2次提醒", or empty without a positive order.
    static QString orderText(const ReminderRecord &record);

private:
    std::vector<ReminderRecord> m_records;
};
