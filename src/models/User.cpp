/*
 * Builds User values from two shapes of server answer and writes them back as JSON. fromJson
 * leaves absent contact fields absent, while fromUserAnswer fills username, email and phone with
 * text even when the keys are missing, and reads the membership end leniently. copyWith returns an
 * edited copy and leaves the original untouched.
 */
#include "User.h"

#include "JsonRead.h"

using namespace jsonread;

User User::fromJson(const Json &json)
{
    requireObject(json, "user");
    User u;
    const auto id = optInt(json, "id");
    // A present "id" wins even when it is 0; "userId" is consulted only when "id" is absent, and 0
    // is used after that.
    u.id = id ? *id : intOr(json, "userId", 0);
    const auto username = optString(json, "username");
    // An empty username counts as missing, so the "name" key is used instead; if that key is
    // missing too, the result is empty text.
    u.username = (username && !username->isEmpty()) ? *username : stringOr(json, "name");
    u.email = optString(json, "email");
    u.phone = optString(json, "phone");
    u.avatar = optString(json, "avatar");
    u.createdAt = optDateTime(json, "createdAt");
    u.updatedAt = optDateTime(json, "updatedAt");
    u.isVip = boolOr(json, "isVip", false);
    u.vipExpireTime = optDateTime(json, "vipExpireTime");
    u.currentVipProductId = optString(json, "currentVipProductId");
    u.remainingSmsCount = intOr(json, "remainingSmsCount", 0);
    u.remainingPhoneMinutes = intOr(json, "remainingPhoneMinutes", 0);
    return u;
}

User User::fromUserAnswer(const Json &json)
{
    requireObject(json, "user");
    User u;
    const auto id = optInt(json, "id");
    u.id = id ? *id : intOr(json, "userId", 0);
    u.username = stringOr(json, "username");
    // stringOr yields plain text, so email and phone become present optionals, possibly empty,
    // rather than absent ones.
    u.email = stringOr(json, "email");
    u.phone = stringOr(json, "phone");
    u.isVip = boolOr(json, "isVip", false);
    u.vipExpireTime = lenientDateTime(json, "vipExpireTime");
    u.remainingSmsCount = intOr(json, "remainingSmsCount", 0);
    u.remainingPhoneMinutes = intOr(json, "remainingPhoneMinutes", 0);
    return u;
}

Json User::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["username"] = ss(username);
    j["email"] = orNull(email);
    j["phone"] = orNull(phone);
    j["avatar"] = orNull(avatar);
    j["createdAt"] = orNull(createdAt);
    j["updatedAt"] = orNull(updatedAt);
    j["isVip"] = isVip;
    j["vipExpireTime"] = orNull(vipExpireTime);
    j["currentVipProductId"] = orNull(currentVipProductId);
    j["remainingSmsCount"] = remainingSmsCount;
    j["remainingPhoneMinutes"] = remainingPhoneMinutes;
    return j;
}

User User::copyWith(const std::optional<QString> &newEmail, const std::optional<QString> &newUsername) const
{
    User u = *this;
    // Assigns the whole optional; since it is present on this branch, the copy always holds a
    // value.
    if (newEmail)
        u.email = newEmail;
    if (newUsername)
        u.username = *newUsername;
    return u;
}
