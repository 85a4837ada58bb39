// The content host: article lists, one article, and the two agreement documents.
// Its answers use the content host's envelope {"code", "msg", "data"}.
#include "Articles.h"
#include "DevContext.h"
#include "DevRoutes.h"

namespace {
// A refusal still answers HTTP 200; only code 1 in the envelope marks it as failed.
DevResponse refused(const char *message) { return DevResponse::ok(Json{{"code", 1}, {"msg", message}, {"data", nullptr}}); }

DevResponse articleList(const DevRequest &r)
{
    // A missing or out-of-range id leaves category empty, so nothing matches and the request is
    // refused.
    const auto category = boundedNumber(r.param(QStringLiteral("id")), 1000);
    // Page defaults to 1 and never drops below 1; limit defaults to 10 and is clamped to the range
    // 1 to 50.
    const qint64 page = std::max<qint64>(1, boundedNumber(r.param(QStringLiteral("page")), std::numeric_limits<qint32>::max()).value_or(1));
    const qint64 limit = std::clamp<qint64>(boundedNumber(r.param(QStringLiteral("limit")), 50).value_or(10), 1, 50);
    std::vector<const Article *> matching;
    for (const Article &a : articles()) {
        if (category && a.category == *category)
            matching.push_back(&a);
    }
    if (matching.empty())
        return refused("分类不存在");
    Json list = Json::array();
    const qint64 count = qint64(matching.size());
    // Example: six tutorials with page 2 and limit 4 run from index 4 up to min(6, 8) = 6, and
    // total is (6+4−1)/4 = 2. A page past the end yields an empty list, not a refusal.
    for (qint64 i = (page - 1) * limit; i < std::min(count, page * limit); ++i) {
        Json item{{"id", matching[size_t(i)]->id}, {"title", ss(matching[size_t(i)]->title)}};
        if (!matching[size_t(i)]->desc.isEmpty())
            item["desc"] = ss(matching[size_t(i)]->desc);
        list.push_back(item);
    }
    // "total" counts pages: the app asks for more while its page is below it.
    return DevResponse::ok(Json{{"code", 0}, {"msg", ""}, {"data", {{"list", list}, {"total", (count + limit - 1) / limit}}}});
}

DevResponse articleInfo(const DevRequest &r)
{
    const auto id = boundedNumber(r.param(QStringLiteral("id")), 1'000'000);
    for (const Article &a : articles()) {
        if (id && a.id == *id)
            return DevResponse::ok(Json{{"code", 0}, {"msg", ""}, {"data", {{"info", {{"id", a.id}, {"title", ss(a.title)}, {"content", ss(a.content)}}}}}});
    }
    return refused("文章不存在");
}

DevResponse document(const DevRequest &r)
{
    const QString id = r.param(QStringLiteral("id"));
    QString html;
    if (id == QLatin1String("1"))
        html = QStringLiteral("<h3>Vantelo 用户协议</h3><p>欢迎使用 Vantelo。本服务为您记录重要日子并按您的设置发送提醒。</p>"
                              "<p>您应妥善保管账号和密码；短信和电话提醒会消耗账户中的额度。</p>");
    else if (id == QLatin1String("2"))
        html = QStringLiteral("<h3>Vantelo 隐私政策</h3><p>我们只收集提供提醒服务所需的信息：手机号、邮箱和您记录的事件。</p>"
                              "<p>我们不会向第三方出售您的信息。&nbsp;如需注销账号，可在“资料修改”中操作。</p>");
    else
        return DevResponse::error(404, QStringLiteral("文档不存在"));
    // id is "1" or "2" at this point, so toInt always yields 1 or 2.
    return DevResponse::ok(Json{{"code", 0}, {"msg", ""}, {"data", {{"info", {{"id", id.toInt()}, {"content", ss(html)}}}}}});
}
} // namespace

void addContentRoutes(HttpServer &http, DevContext &)
{
    http.route(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?"), articleList);
    http.route(QStringLiteral("GET"), QStringLiteral("/api/index/articleInfo/?"), articleInfo);
    // Unlike the article refusals, an unknown document answers with HTTP 404.
    http.route(QStringLiteral("GET"), QStringLiteral("/api/index"), document);
}
