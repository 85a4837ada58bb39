/*
 * Fetches the content host's user agreement and privacy policy as JSON and turns their HTML
 * content into plain text. termsAddress() maps an exact title to its address, the fetch functions
 * check status and JSON shape, and termsText() digs the content out.
 */
#include "Documents.h"

#include "AppConfig.h"
#include "Error.h"
#include "HttpClient.h"
#include "JsonRead.h"

#include <QRegularExpression>

namespace Documents {

QString termsAddress(const QString &title)
{
    // Exact string match only. Any other title yields an empty address.
    if (title == QStringLiteral("用户协议"))
        return AppConfig::contentBaseUrl() + QStringLiteral("/api/index?id=1");
    if (title == QStringLiteral("隐私政策"))
        return AppConfig::contentBaseUrl() + QStringLiteral("/api/index?id=2");
    return {};
}

QCoro::Task<Json> fetchTermsContent(QString address)
{
    // Everything thrown inside, including a non-200 status, bad JSON or a missing object, is
    // rethrown with the network-failure prefix.
    try {
        const HttpResponse response = co_await HttpClient::shared().get(address);
        if (response.statusCode != 200)
            throw appError(QStringLiteral("HTTP %1").arg(response.statusCode));
        Json data = parseJson(response.body);
        jsonread::requireObject(data, "document");
        co_return data;
    } catch (...) {
        throw wrapError(QStringLiteral("网络请求失败: "), toError(std::current_exception()));
    }
}

QCoro::Task<Json> fetchPrivacyContent()
{
    // Unlike fetchTermsContent(), errors here are not wrapped, so callers see the raw cause.
    const HttpResponse response =
        co_await HttpClient::shared().get(AppConfig::contentBaseUrl() + QStringLiteral("/api/index?id=2"));
    if (response.statusCode != 200)
        throw appError(QStringLiteral("HTTP %1").arg(response.statusCode));
    Json data = parseJson(response.body);
    jsonread::requireObject(data, "document");
    co_return data;
}

QString termsText(const Json &document)
{
    QString content;
    // Each step is checked, so a missing or wrongly typed level yields empty text rather than an
    // exception.
    if (document.is_object() && document.contains("data") && document["data"].is_object()) {
        const Json &data = document["data"];
        if (data.contains("info") && data["info"].is_object()) {
            const Json &info = data["info"];
            if (info.contains("content") && !info["content"].is_null())
                content = jsonread::display(info["content"]);
        }
    }
    // Compiled once. Tags are removed before "&nbsp;" is replaced: "<p>A&nbsp;B</p>" becomes "A
    // B".
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    content.remove(tags);
    content.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    return content;
}

} // namespace Documents
