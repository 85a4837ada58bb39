#pragma once

#include "EventDraft.h"

#include <QAbstractListModel>
#include <QQmlEngine>

#include <vector>

// The custom information of an event form. Rows are keyed by id: a card's
// text fields keep their text and cursor when other cards come and go, and
// typing always lands in the entry of the card being typed in.
//
// A pair with only one half typed is never dropped without a word: check()
// refuses it and the empty half shows its message until it is typed (or the
// card removed). A card with both halves empty holds nothing and is left out.
class CustomFieldModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by an event form")
public:
    enum Role { FieldIdRole = Qt::UserRole + 1, KeyRole, ValueRole, OrderRole, KeyErrorRole, ValueErrorRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<CustomField> &fields() const { return m_fields; }

    void reset(std::vector<CustomField> fields);
    // A new empty entry: the next id, order = the number of entries before it.
    void add();
    void remove(qint64 id);
    // key is "key" or "value".
    void update(qint64 id, const QString &key, const QString &text);

    // Whether every entry is complete or wholly empty; from now on the
    // messages of the half-typed ones show.
    bool check();
    // "请输入信息名" / "请输入信息值" for the empty half of a half-typed entry
    // once check() ran, else empty.
    QString keyError(const CustomField &field) const;
    QString valueError(const CustomField &field) const;

private:
    static bool halfTyped(const CustomField &field) { return field.key.isEmpty() != field.value.isEmpty(); }

    std::vector<CustomField> m_fields;
    bool m_checked = false;
};
