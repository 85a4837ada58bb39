#pragma once

#include "DateTime.h"
#include "Json.h"

#include <QString>

#include <optional>

// A user of the service: identity, contact, membership and credit.
struct User
{
    qint64 id = 0;
    QString username;
    std::optional<QString> email;
    std::optional<QString> phone;
    std::optional<QString> avatar;
    std::optional<DateTime> createdAt;
    std::optional<DateTime> updatedAt;
    bool isVip = false;
    std::optional<DateTime> vipExpireTime;
    std::optional<QString> currentVipProductId;
    qint64 remainingSmsCount = 0;
    qint64 remainingPhoneMinutes = 0;

    // "id", else "userId"; "username" when not empty, else "name". Strict types and dates.
    static User fromJson(const Json &json);
    // An answer of the API host's user endpoints ("/api/auth/me",
    // "/api/user/findByUsername"): "id", else "userId", else 0; "username",
    // "email" and "phone" as text or ""; a membership end that cannot be read
    // is none. Never an avatar, a date of its own or a membership product.
    static User fromUserAnswer(const Json &json);
    // The twelve keys in table order; absent values as null.
    Json toJson() const;
    // An absent argument keeps the current value.
    User copyWith(const std::optional<QString> &email, const std::optional<QString> &username) const;

    bool operator==(const User &) const = default;
};
