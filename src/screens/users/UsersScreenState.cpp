/*
 * Backs the user directory screen: UserListModel holds a vector of users, replaced whole through a
 * model reset, and maps each row to card roles for QML. UsersScreenState starts a load in its
 * constructor; loadUsers() sets loading, awaits the service in a coroutine, then either resets the
 * model or sets an error text, and reports through changed().
 */
#include "UsersScreenState.h"

#include "ReadingText.h"

#include "ApiService.h"
#include "Error.h"

#include <QPointer>

void UserListModel::setUsers(std::vector<User> users)
{
    beginResetModel();
    m_users = std::move(users);
    endResetModel();
}

int UserListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_users.size()); }

QString UserListModel::avatarLetter(const User &user)
{
    if (user.username.isEmpty())
        return QStringLiteral("?");
    // The first character, a surrogate pair kept whole.
    const qsizetype n = user.username.at(0).isHighSurrogate() && user.username.size() > 1 ? 2 : 1;
    return user.username.left(n).toUpper();
}

QString UserListModel::createdText(const User &user)
{
    if (!user.createdAt)
        return {};
    return QStringLiteral("创建时间: ") + user.createdAt->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QVariant UserListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid and out-of-range indexes before m_users is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const User &u = m_users[size_t(index.row())];
    switch (role) {
    case AvatarRole: return avatarLetter(u);
    case UsernameRole: return u.username;
    case EmailRole: return u.email.value_or(QString());
    case PhoneRole: return u.phone.value_or(QString());
    case CreatedRole: return createdText(u);
    // The reading text leaves out avatar and username, which the card shows before it.
    case ReadingRole: return readingText({u.email.value_or(QString()), u.phone.value_or(QString()), createdText(u)});
    }
    return {};
}

QHash<int, QByteArray> UserListModel::roleNames() const
{
    return {{AvatarRole, "avatarLetter"}, {UsernameRole, "username"}, {EmailRole, "email"}, {PhoneRole, "phone"}, {CreatedRole, "createdText"},
            {ReadingRole, "readingText"}};
}

UsersScreenState::UsersScreenState(QObject *parent)
    : QObject(parent)
{
    loadUsers();
}

void UsersScreenState::loadUsers()
{
    // A reload clears the old error before it starts.
    m_loading = true;
    m_errorText.clear();
    emit changed();
    [](QPointer<UsersScreenState> self) -> QCoro::Task<> {
        std::optional<std::vector<User>> users;
        QString failure;
        try {
            users = co_await ApiService::getUsers();
        } catch (...) {
            failure = userTextForm(toError(std::current_exception()));
        }
        // The screen may have been destroyed while the request was running.
        if (!self)
            co_return;
        // On failure the model keeps whatever list it held before.
        if (users)
            self->m_users.setUsers(std::move(*users));
        else
            self->m_errorText = QStringLiteral("加载用户列表失败: ") + failure;
        self->m_loading = false;
        emit self->changed();
    }(this);
}
