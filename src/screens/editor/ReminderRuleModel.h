#pragma once

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QStringList>

#include <vector>

// One reminder rule while it is edited in a form.
struct ReminderRule
{
    qint64 id = 0;
    qint64 reminderDays = 0;
    QString reminderTime = QStringLiteral("09:00");
    qint64 reminderOrder = 1;
    QStringList notificationTypes{QStringLiteral("sms")};

    friend bool operator==(const ReminderRule &, const ReminderRule &) = default;
};

// The reminder rules of an event form. Rows are keyed by the rule's id, so a
// card stays bound to its rule when rules before it are removed.
class ReminderRuleModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by an event form")
public:
    enum Role {
        RuleIdRole = Qt::UserRole + 1,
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
    const ReminderRule *rule(qint64 id) const;

    void reset(std::vector<ReminderRule> rules);
    // A new rule: the next id, 0 days, "09:00", sms, the next order.
    void add();
    // Removes the rule and numbers the others 1, 2, 3 … in list order.
    void remove(qint64 id);
    // Sets "reminderDays", "reminderTime" or "notificationTypes" of the first rule with that id.
    void update(qint64 id, const QString &key, const QVariant &value);

private:
    int rowOf(qint64 id) const;

    std::vector<ReminderRule> m_rules;
};
