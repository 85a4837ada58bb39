/*
 * Holds the custom name/value pairs of an event form as a list model that QML edits in place. add,
 * remove and update send row-level insert, remove and dataChanged signals instead of a reset, so
 * the other cards' delegates stay alive, and entries are found by id, never by row. check switches
 * on m_checked, after which the error roles of half-typed entries return their messages and each
 * edit also refreshes them.
 */
#include "CustomFieldModel.h"

#include <algorithm>

int CustomFieldModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant CustomFieldModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CustomField &f = m_fields[size_t(index.row())];
    switch (role) {
    case FieldIdRole:
        return f.id;
    case KeyRole:
        return f.key;
    case ValueRole:
        return f.value;
    case OrderRole:
        return f.order;
    case KeyErrorRole:
        return keyError(f);
    case ValueErrorRole:
        return valueError(f);
    default:
        return {};
    }
}

QHash<int, QByteArray> CustomFieldModel::roleNames() const
{
    return {{FieldIdRole, "fieldId"}, {KeyRole, "fieldKey"}, {ValueRole, "fieldValue"}, {OrderRole, "fieldOrder"},
            {KeyErrorRole, "keyError"}, {ValueErrorRole, "valueError"}};
}

void CustomFieldModel::reset(std::vector<CustomField> fields)
{
    beginResetModel();
    m_fields = std::move(fields);
    endResetModel();
}

void CustomFieldModel::add()
{
    qint64 id = 1;
    if (!m_fields.empty())
        id = std::max_element(m_fields.begin(), m_fields.end(), [](const auto &a, const auto &b) { return a.id < b.id; })->id + 1;
    const int row = int(m_fields.size());
    beginInsertRows({}, row, row);
    m_fields.push_back(CustomField{id, QString(), QString(), qint64(row)});
    endInsertRows();
}

void CustomFieldModel::remove(qint64 id)
{
    const auto it = std::find_if(m_fields.begin(), m_fields.end(), [id](const CustomField &f) { return f.id == id; });
    // An unknown id is ignored without any signal.
    if (it == m_fields.end())
        return;
    const int row = int(it - m_fields.begin());
    beginRemoveRows({}, row, row);
    m_fields.erase(it);
    endRemoveRows();
}

void CustomFieldModel::update(qint64 id, const QString &key, const QString &text)
{
    const auto it = std::find_if(m_fields.begin(), m_fields.end(), [id](const CustomField &f) { return f.id == id; });
    if (it == m_fields.end())
        return;
    int role = 0;
    if (key == QLatin1String("key")) {
        // Unchanged text returns early, so no dataChanged goes back to the field being typed in.
        if (it->key == text)
            return;
        it->key = text;
        role = KeyRole;
    } else if (key == QLatin1String("value")) {
        if (it->value == text)
            return;
        it->value = text;
        role = ValueRole;
    } else {
        // Any other key name changes nothing.
        return;
    }
    const QModelIndex at = index(int(it - m_fields.begin()));
    // Once shown, a message follows the typing.
    if (m_checked)
        emit dataChanged(at, at, {role, KeyErrorRole, ValueErrorRole});
    else
        emit dataChanged(at, at, {role});
}

bool CustomFieldModel::check()
{
    m_checked = true;
    // Every row's error roles are re-read, since each may now show a message; an empty model has
    // no range to signal.
    if (!m_fields.empty())
        emit dataChanged(index(0), index(int(m_fields.size()) - 1), {KeyErrorRole, ValueErrorRole});
    // An empty list passes.
    return std::none_of(m_fields.begin(), m_fields.end(), halfTyped);
}

QString CustomFieldModel::keyError(const CustomField &field) const
{
    // Both halves empty or both typed give no message; e.g. key "颜色" with an empty value gives
    // only the value message.
    return m_checked && halfTyped(field) && field.key.isEmpty() ? QStringLiteral("请输入信息名") : QString();
}

QString CustomFieldModel::valueError(const CustomField &field) const
{
    return m_checked && halfTyped(field) && field.value.isEmpty() ? QStringLiteral("请输入信息值") : QString();
}
