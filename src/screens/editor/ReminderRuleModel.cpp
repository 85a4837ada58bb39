/*
 * Serves reminder rules to the view as a flat list model, with a stable key kept beside each rule
 * in m_keys. Keys do not shift when rows are removed, so callers address rules by key and rowOf
 * maps a key to its current row. Changes go through add, remove, update and reset; update only
 * touches three fields and signals just the roles it changed. remove renumbers reminderOrder to
 * 1…n.
 */
#include "ReminderRuleModel.h"

#include <algorithm>

int ReminderRuleModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_rules.size());
}

QVariant ReminderRuleModel::data(const QModelIndex &index, int role) const
{
    // Invalid or out-of-range indexes give an empty value.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReminderRule &r = m_rules[size_t(index.row())];
    switch (role) {
    case RuleKeyRole:
        return m_keys[size_t(index.row())];
    case ReminderDaysRole:
        return r.reminderDays;
    case DaysTextRole:
        // E.g. 3 reads "3 天".
        return QString::number(r.reminderDays) + QStringLiteral(" 天");
    case ReminderTimeRole:
        return r.reminderTime;
    case ReminderOrderRole:
        return r.reminderOrder;
    case NotificationTypesRole:
        return r.notificationTypes;
    default:
        return {};
    }
}

QHash<int, QByteArray> ReminderRuleModel::roleNames() const
{
    return {{RuleKeyRole, "ruleKey"},
            {ReminderDaysRole, "reminderDays"},
            {DaysTextRole, "daysText"},
            {ReminderTimeRole, "reminderTime"},
            {ReminderOrderRole, "reminderOrder"},
            {NotificationTypesRole, "notificationTypes"}};
}

const ReminderRule *ReminderRuleModel::rule(qint64 rowKey) const
{
    const int row = rowOf(rowKey);
    return row < 0 ? nullptr : &m_rules[size_t(row)];
}

int ReminderRuleModel::rowOf(qint64 rowKey) const
{
    // Linear search; -1 for a key not present.
    const auto it = std::find(m_keys.begin(), m_keys.end(), rowKey);
    return it == m_keys.end() ? -1 : int(it - m_keys.begin());
}

void ReminderRuleModel::reset(std::vector<ReminderRule> rules)
{
    beginResetModel();
    m_rules = std::move(rules);
    m_keys.clear();
    // Keys restart at 1 for every reset, e.g. three rules get keys 1, 2, 3 and m_nextKey ends at
    // 4; an empty list leaves it at 1.
    for (m_nextKey = 1; m_keys.size() < m_rules.size(); ++m_nextKey)
        m_keys.push_back(m_nextKey);
    endResetModel();
}

void ReminderRuleModel::add()
{
    qint64 id = 1;
    if (!m_rules.empty())
        id = std::max_element(m_rules.begin(), m_rules.end(), [](const auto &a, const auto &b) { return a.id < b.id; })->id + 1;
    const int row = int(m_rules.size());
    beginInsertRows({}, row, row);
    // The new rule is ordered last, at 09:00, by sms.
    m_rules.push_back(ReminderRule{id, 0, QStringLiteral("09:00"), qint64(row) + 1, {QStringLiteral("sms")}});
    // The key comes from m_nextKey, not from the id, so it stays unique even after removals.
    m_keys.push_back(m_nextKey++);
    endInsertRows();
}

void ReminderRuleModel::remove(qint64 rowKey)
{
    const int row = rowOf(rowKey);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rules.erase(m_rules.begin() + row);
    m_keys.erase(m_keys.begin() + row);
    endRemoveRows();
    // Orders close the gap, e.g. removing the second of 1, 2, 3 turns the last one's 3 into 2, and
    // only renumbered rows signal.
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (m_rules[i].reminderOrder != qint64(i) + 1) {
            m_rules[i].reminderOrder = qint64(i) + 1;
            emit dataChanged(index(int(i)), index(int(i)), {ReminderOrderRole});
        }
    }
}

void ReminderRuleModel::update(qint64 rowKey, const QString &key, const QVariant &value)
{
    const int row = rowOf(rowKey);
    if (row < 0)
        return;
    ReminderRule &r = m_rules[size_t(row)];
    QList<int> roles;
    if (key == QLatin1String("reminderDays")) {
        // Negative days are stored as 0, e.g. -2 becomes 0.
        r.reminderDays = std::max<qint64>(0, value.toLongLong());
        roles = {ReminderDaysRole, DaysTextRole};
    } else if (key == QLatin1String("reminderTime")) {
        r.reminderTime = value.toString();
        roles = {ReminderTimeRole};
    } else if (key == QLatin1String("notificationTypes")) {
        const QStringList types = value.toStringList();
        // A rule never goes without a channel.
        r.notificationTypes = types.isEmpty() ? QStringList{QStringLiteral("sms")} : types;
        roles = {NotificationTypesRole};
    } else {
        // Any other key is ignored without a signal.
        return;
    }
    emit dataChanged(index(row), index(row), roles);
}
