#include "ReminderRuleModel.h"

#include <algorithm>

int ReminderRuleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rules.size());
}

QVariant ReminderRuleModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ReminderRule &r = m_rules[size_t(index.row())];
    switch (role) {
    case RuleIdRole:
        return r.id;
    case ReminderDaysRole:
        return r.reminderDays;
    case DaysTextRole:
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
    return {{RuleIdRole, "ruleId"},
            {ReminderDaysRole, "reminderDays"},
            {DaysTextRole, "daysText"},
            {ReminderTimeRole, "reminderTime"},
            {ReminderOrderRole, "reminderOrder"},
            {NotificationTypesRole, "notificationTypes"}};
}

const ReminderRule *ReminderRuleModel::rule(qint64 id) const
{
    const int row = rowOf(id);
    return row < 0 ? nullptr : &m_rules[size_t(row)];
}

int ReminderRuleModel::rowOf(qint64 id) const
{
    const auto it = std::find_if(m_rules.begin(), m_rules.end(), [id](const ReminderRule &r) { return r.id == id; });
    return it == m_rules.end() ? -1 : int(it - m_rules.begin());
}

void ReminderRuleModel::reset(std::vector<ReminderRule> rules)
{
    beginResetModel();
    m_rules = std::move(rules);
    endResetModel();
}

void ReminderRuleModel::add()
{
    qint64 id = 1;
    if (!m_rules.empty())
        id = std::max_element(m_rules.begin(), m_rules.end(), [](const auto &a, const auto &b) { return a.id < b.id; })->id + 1;
    const int row = int(m_rules.size());
    beginInsertRows({}, row, row);
    m_rules.push_back(ReminderRule{id, 0, QStringLiteral("09:00"), qint64(row) + 1, {QStringLiteral("sms")}});
    endInsertRows();
}

void ReminderRuleModel::remove(qint64 id)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rules.erase(m_rules.begin() + row);
    endRemoveRows();
    for (size_t i = 0; i < m_rules.size(); ++i) {
        if (m_rules[i].reminderOrder != qint64(i) + 1) {
            m_rules[i].reminderOrder = qint64(i) + 1;
            emit dataChanged(index(int(i)), index(int(i)), {ReminderOrderRole});
        }
    }
}

void ReminderRuleModel::update(qint64 id, const QString &key, const QVariant &value)
{
    const int row = rowOf(id);
    if (row < 0)
        return;
    ReminderRule &r = m_rules[size_t(row)];
    QList<int> roles;
    if (key == QLatin1String("reminderDays")) {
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
        return;
    }
    emit dataChanged(index(row), index(row), roles);
}
