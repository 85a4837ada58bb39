// Account operations of the API client: profile, password, deletion,
// feedback and the user directory.
#include "ApiService.h"

#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

namespace {
const QString kProfilePath = QStringLiteral("/api/auth/profile");
} // namespace

// Sends the new name and address as a PUT through the retry step. The parsed answer becomes the
// returned User only if it names someone, so a 2xx answer without a user still fails with the
// format-error text.
QCoro::Task<User> ApiService::updateUserProfile(QString email, QString username)
{
    try {
        const Json body{{"username", ss(username)}, {"email", ss(email)}};
        const HttpResponse response =
            co_await makeRequest({QStringLiteral("PUT"), baseUrl() + kProfilePath, {}, jsonText(body), std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("更新用户资料响应状态码: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "更新用户资料响应内容: " + response.body;
        const Json data = handleResponse(response);
        User user = User::fromJson(data);
        // An object that names no user (for example {"message": "ok"}) would
        // blank the session's user name; it is a malformed answer.
        if (user.id == 0 && user.username.isEmpty())
            throw appError(QStringLiteral("服务器返回的数据格式错误"));
        co_return user;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error updating user profile: " + e.textForm();
        throw wrapError(QStringLiteral("更新资料失败: "), e);
    }
}

// Only success or failure matters here. handleResponse is called for its raising alone, and the
// parsed body is dropped.
QCoro::Task<> ApiService::changePassword(QString newPassword, QString oldPassword)
{
    try {
        // Same path and method as the profile update: the server tells them apart by the body.
        const Json body{{"oldPassword", ss(oldPassword)}, {"newPassword", ss(newPassword)}};
        const HttpResponse response =
            co_await makeRequest({QStringLiteral("PUT"), baseUrl() + kProfilePath, {}, jsonText(body), std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("修改密码响应状态码: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "修改密码响应内容: " + response.body;
        handleResponse(response);
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error changing password: " + e.textForm();
        throw wrapError(QStringLiteral("修改密码失败: "), e);
    }
}

// The account is removed with a DELETE through the retry step. For example, a 204 gives 204 / 100
// == 2, so handleResponse is skipped and an empty body is never parsed. A 500 reaches
// handleResponse, which always raises for a non-2xx status.
QCoro::Task<> ApiService::deleteAccount()
{
    try {
        const HttpResponse response = co_await makeRequest(
            {QStringLiteral("DELETE"), baseUrl() + QStringLiteral("/api/auth/account"), {}, std::nullopt, std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("注销账号响应状态码: %1").arg(response.statusCode);
        // The value is not used: any success answer, empty or not, means the account is gone.
        if (response.statusCode / 100 != 2)
            handleResponse(response);
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error deleting account: " + e.textForm();
        throw wrapError(QStringLiteral("注销账号失败: "), e);
    }
}

// An absent contact is sent as JSON null. The answer is read in two shapes. An object carrying
// "data" yields that value, with null mapped to an empty object: {"data": null} gives {}. Any
// other answer must itself be an object, so {"id": 5} is returned whole and an array raises.
QCoro::Task<Json> ApiService::submitFeedback(std::optional<QString> contact, QString content, QString type)
{
    try {
        const Json body{{"type", ss(type)}, {"content", ss(content)}, {"contact", jsonread::orNull(contact)}};
        const HttpResponse response = co_await makeRequest(
            {QStringLiteral("POST"), baseUrl() + QStringLiteral("/api/feedback"), {}, jsonText(body), std::nullopt});
        const Json data = handleResponse(response);
        if (data.is_object() && data.contains("data")) {
            const Json &inner = data["data"];
            co_return inner.is_null() ? Json::object() : inner;
        }
        jsonread::requireObject(data, "feedback");
        co_return data;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error submitting feedback: " + e.textForm();
        throw wrapError(QStringLiteral("提交反馈失败: "), e);
    }
}

// Both users are built through User::fromJson, so they pass the same parsing as server data.
std::vector<User> ApiService::sampleUsers()
{
    // Placeholders only: reserved example addresses and numbers that reach nobody.
    return {
        User::fromJson(Json{{"id", 1}, {"username", "admin"}, {"phone", "13800000001"},
                            {"createdAt", "2026-01-01T00:00:00"}, {"email", "admin@example.com"}}),
        User::fromJson(Json{{"id", 2}, {"username", "testuser"}, {"phone", "13800000002"},
                            {"createdAt", "2026-01-02T00:00:00"}, {"email", "testuser@example.com"}}),
    };
}

// Uses sendOnce, so a 401 is not retried and falls into the catch. A 2xx answer that is not an
// array gives an empty list, not the samples. Only a raised error, from the network,
// handleResponse or a user's parsing, returns sampleUsers().
QCoro::Task<std::vector<User>> ApiService::getUsers()
{
    try {
        const HttpResponse response = co_await sendOnce(
            {QStringLiteral("GET"), baseUrl() + QStringLiteral("/api/user/getAll"), {}, std::nullopt, std::nullopt});
        const Json data = handleResponse(response);
        std::vector<User> users;
        if (data.is_array()) {
            for (const Json &item : data)
                users.push_back(User::fromJson(item));
        }
        co_return users;
    } catch (...) {
        qCDebug(lcApi).noquote() << "Error loading users: " + toError(std::current_exception()).textForm();
        co_return sampleUsers();
    }
}
