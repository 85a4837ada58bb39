#pragma once

#include "EventDraft.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

#include <vector>

// The reminder rules of an event form. Every row has a key of its own, given
// here and never reused, so a card stays bound to its rule when rules before
// it are removed, also when stored rules come with repeated or missing ids.
class ReminderRuleModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by an event form")
public:
    enum Role {
        RuleKeyRole = Qt::UserRole + 1,
        ReminderDaysRole,
        DaysTextRole,
        ReminderTimeRole,
        ReminderOrderRole,
        NotificationTypesRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<ReminderRule> &rules() const { return m_rules; }
    // The row key of a position in the list.
    qint64 keyAt(int row) const { return m_keys.at(size_t(row)); }
    const ReminderRule *rule(qint64 rowKey) const;

    // Keys 1, 2, 3 … in list order.
    void reset(std::vector<ReminderRule> rules);
    // A new rule: the next id, 0 days, "09:00", sms, the next order.
    void add();
    // Removes the rule and numbers the others 1, 2, 3 … in list order.
    void remove(qint64 rowKey);
    // Sets "reminderDays", "reminderTime" or "notificationTypes" of that row's rule.
    void update(qint64 rowKey, const QString &key, const QVariant &value);

private:
    int rowOf(qint64 rowKey) const;

    std::vector<ReminderRule> m_rules;
    std::vector<qint64> m_keys; // beside m_rules, row for row
    qint64 m_nextKey = 1;
};
