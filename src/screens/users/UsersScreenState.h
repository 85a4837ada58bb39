#pragma once

#include "User.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlEngine>

#include <vector>

// The users shown by the directory, one card each.
class UserListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // ReadingRole: what the card shows after the name, as one text for a screen reader.
    enum Role { AvatarRole = Qt::UserRole + 1, UsernameRole, EmailRole, PhoneRole, CreatedRole, ReadingRole };

    using QAbstractListModel::QAbstractListModel;

    void setUsers(std::vector<User> users);
    const std::vector<User> &users() const { return m_users; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // What a card shows of a user.
    static QString avatarLetter(const User &user);
    static QString createdText(const User &user); // "创建时间: 2026-01-02", empty without a date

private:
    std::vector<User> m_users;
};

// "用户管理": the service's users, or the two placeholder users when the
// directory cannot be reached.
class UsersScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractListModel *users READ users CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    explicit UsersScreenState(QObject *parent = nullptr);

    QAbstractListModel *users() { return &m_users; }
    const UserListModel &userList() const { return m_users; }
    bool loading() const { return m_loading; }
    QString errorText() const { return m_errorText; }
    int count() const { return m_users.rowCount(); }

    Q_INVOKABLE void loadUsers();

signals:
    void changed();

private:
    UserListModel m_users;
    bool m_loading = true;
    QString m_errorText;
};
