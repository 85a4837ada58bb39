// Screenshots of the article lists and pages, the feedback form, the user
// directory and the two history screens, with sample data.
#include "ArticleShots.h"

#include "ArticleListScreenState.h"
#include "FeedbackScreenState.h"
#include "HomeScreenState.h"
#include "RecordScreens.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QTest>
#include <QQuickWindow>
#include <QUrlQuery>

namespace {
// "data", "loading", "error" or "empty", per endpoint.
QString g_listMode = QStringLiteral("data");
// Drives only /api/index/articleInfo/. Its "error" is answered at the route itself as HTTP 200
// with code 1, a refusal from the service, so byMode never sees that mode for this endpoint.
QString g_infoMode = QStringLiteral("data");
// Shared by the sms, voice and recharge record routes, so one assignment changes the next answer
// of all three.
QString g_recordMode = QStringLiteral("data");

// Served as info.content for every articleInfo request, whatever id is asked for. It covers three
// heading levels, bold text, both list kinds, an image on an .invalid host that cannot resolve,
// and an in-page link.
const char *kRichArticle =
    "<h1>设置提前提醒</h1>"
    "<p>在事件表单的<strong>提醒配置</strong>中点击“添加提醒”。每条提醒可以单独设置：</p>"
    "<ul><li><strong>提前天数</strong>：0 天表示当天提醒</li><li><strong>提醒时间</strong>：24 小时制，例如 09:00</li>"
    "<li><strong>提醒渠道</strong>：短信、电话、公众号、邮箱，可多选</li></ul>"
    "<img src=\"https://example.invalid/reminder.png\" width=\"300\">"
    "<h2>一个例子</h2>"
    "<ol><li>妈妈生日提前 <strong>7 天</strong>提醒准备礼物</li><li>当天 09:00 再电话提醒一次</li></ol>"
    "<h3>小提示</h3>"
    "<p>短信和电话提醒会消耗额度，详见<a href=\"#vip\">会员服务说明</a>。</p>";

// Builds five entries for one category with ids category*100+i+1, so category 2 gives 201 to 205.
// category must be 1 to 3 because it indexes the titles rows; the route clamps it before calling.
Json articleList(int category)
{
    // One row per category. The third row's fourth title is an empty string, so that entry is sent
    // with an empty title.
    const char *titles[3][5] = {
        {"关于 Vantelo", "联系我们", "会员服务说明", "用户协议", "隐私政策"},
        {"三分钟上手：添加第一个事件", "农历生日怎么设置", "设置提前提醒", "用自定义信息记下细节", "看懂日历页"},
        {"新版本上线：日历视图全新改版", "春节期间提醒服务说明", "短信通道升级公告", "", "邀请好友得会员"},
    };
    // Shared by all three categories, by position. An empty string here means the entry carries no
    // desc key at all.
    const char *descs[5] = {"从标题、日期到提醒，一步步完成添加，并学会用分类和重复规则让提醒更省心", "每年自动换算成当年的阳历日期",
                            "提前几天、几点、通过哪些渠道", "", "双方各得1年VIP"};
    Json list = Json::array();
    for (int i = 0; i < 5; ++i) {
        Json a{{"id", category * 100 + i + 1}, {"title", titles[category - 1][i]}};
        // Tests the first character, so "" leaves the key out instead of sending an empty desc.
        if (*descs[i])
            a["desc"] = descs[i];
        list.push_back(a);
    }
    return list;
}

// Four records of one kind: sms picks the type and an amount of 1 or 2. Record 3 has no event
// title, record 3 also carries a failure reason, and record 4 has a landline number.
Json usageRecords(bool sms)
{
    Json content = Json::array();
    // nullptr makes the third record go out without an eventTitle key.
    const char *titles[] = {"妈妈的生日", "结婚纪念日", nullptr, "项目季度汇报"};
    const char *statuses[] = {"SENT", "SUBMITTED", "FAILED", "SENT"};
    for (int i = 0; i < 4; ++i) {
        // createdAt is built from i: i = 0 gives "2026-12-15T09:00:00" and i = 3 gives
        // "2026-12-12T09:03:00", so the records run newest first.
        Json r{{"id", i + 1}, {"type", sms ? "SMS" : "VOICE"}, {"amount", sms ? 1 : 2}, {"phone", i == 3 ? "021-55550000" : "13800138000"},
               {"status", statuses[i]}, {"createdAt", "2026-12-1" + std::to_string(5 - i) + "T09:0" + std::to_string(i) + ":00"}};
        if (titles[i])
            r["eventTitle"] = titles[i];
        if (i == 2)
            r["errorMessage"] = sms ? "号码已停机，短信无法送达" : "无人接听，已重试 2 次仍未接通";
        content.push_back(r);
    }
    // totalElements 23 and hasNext true while only four records come back, so the screen treats
    // the list as having further pages.
    return Json{{"content", content}, {"page", 0}, {"totalElements", 23}, {"hasNext", true}};
}

// An empty type returns all five records. "VIP" returns two and "VOICE" returns one. A type that
// matches no record returns an empty content list.
Json rechargeRecords(const QString &type)
{
    // The records differ on purpose in shape: some have a channel, others an environment; one has
    // createdAt instead of purchaseDate; only the first has expiresDate.
    const Json all = Json::array({
        Json{{"type", "VIP"}, {"amount", 365}, {"channel", "ALIPAY"}, {"purchaseDate", "2026-12-01T10:24:00"}, {"expiresDate", "2027-12-01T10:24:00"}},
        Json{{"type", "SMS"}, {"amount", 100}, {"channel", "ALIPAY"}, {"purchaseDate", "2026-11-20T08:05:00"}},
        Json{{"type", "VOICE"}, {"amount", 30}, {"channel", "WXPAY"}, {"purchaseDate", "2026-11-02T21:40:00"}},
        Json{{"type", "VIP"}, {"amount", 365}, {"environment", "REFERRAL"}, {"createdAt", "2026-10-01T12:00:00"}},
        Json{{"type", "SMS"}, {"amount", 10}, {"environment", "Sandbox"}, {"purchaseDate", "2026-09-18T16:30:00"}},
    });
    Json content = Json::array();
    for (const Json &r : all) {
        if (type.isEmpty() || qs(r["type"].get<std::string>()) == type)
            content.push_back(r);
    }
    // totalElements is the filtered count, and hasNext is false, so the filtered list is complete
    // in one page.
    return Json{{"content", content}, {"page", 0}, {"totalElements", content.size()}, {"hasNext", false}};
}

// Chooses the reply shape from mode. "error" returns a 500 without calling make. Every other mode
// calls make once for a 200 answer, so "empty" must be handled inside make itself.
template<typename Make>
ScriptedReply byMode(const QString &mode, Make make)
{
    if (mode == QLatin1String("error"))
        return ScriptedReply::json(500, Json{{"code", 500}, {"msg", "服务器开小差了"}, {"message", "服务器开小差了"}});
    // make runs here, before any delay is set, so a loading reply carries the same body as a data
    // reply, only later.
    ScriptedReply r = ScriptedReply::json(200, make());
    // Long enough to be shot, short enough not to hold one of the few
    // connections the network layer opens to a host.
    if (mode == QLatin1String("loading"))
        r.delayMs = 2500;
    return r;
}
} // namespace

// Each handler reads the file-scope mode variables when a request arrives, not when it is
// registered. Setting a mode before opening a screen therefore decides that screen's next answer.
void installArticleRoutes(ScriptedServer &server)
{
    const QString get = QStringLiteral("GET");
    server.on(get, QStringLiteral("/api/index/articleList/"), [](const RecordedRequest &r) {
        // A missing or non-numeric id gives 0, which the clamp below turns into category 1; 7
        // would become 3.
        const int category = QUrlQuery(r.query).queryItemValue(QStringLiteral("id")).toInt();
        return byMode(g_listMode, [&] {
            const Json list = g_listMode == QLatin1String("empty") ? Json::array() : articleList(std::clamp(category, 1, 3));
            // total is always 1, whatever the list holds.
            return Json{{"code", 0}, {"data", {{"list", list}, {"total", 1}}}};
        });
    });
    server.on(get, QStringLiteral("/api/index/articleInfo/"), [](const RecordedRequest &) {
        // Checked before byMode so this route's error is a service-level refusal rather than a
        // transport failure.
        if (g_infoMode == QLatin1String("error"))
            return ScriptedReply::json(200, Json{{"code", 1}, {"msg", "文章不存在"}});
        // The id 203 is fixed: NewsDetail's articleId 301 gets the same article back.
        return byMode(g_infoMode, [] { return Json{{"code", 0}, {"data", {{"info", {{"id", 203}, {"content", kRichArticle}}}}}}; });
    });
    server.on(get, QStringLiteral("/api/usage/sms"), [](const RecordedRequest &) {
        // An empty answer is a bare content array with no page or hasNext fields.
        return byMode(g_recordMode, [] { return g_recordMode == QLatin1String("empty") ? Json{{"content", Json::array()}} : usageRecords(true); });
    });
    server.on(get, QStringLiteral("/api/usage/voice"), [](const RecordedRequest &) {
        return byMode(g_recordMode, [] { return g_recordMode == QLatin1String("empty") ? Json{{"content", Json::array()}} : usageRecords(false); });
    });
    // type is read from the query, so an absent parameter means no filter and all five records.
    server.on(get, QStringLiteral("/api/iap/records"), [](const RecordedRequest &r) {
        const QString type = QUrlQuery(r.query).queryItemValue(QStringLiteral("type"));
        // The lambda captures type by reference. This is sound because byMode calls it before the
        // handler returns.
        return byMode(g_recordMode, [&] { return g_recordMode == QLatin1String("empty") ? Json{{"content", Json::array()}} : rechargeRecords(type); });
    });
    server.on(get, QStringLiteral("/api/user/getAll"), [](const RecordedRequest &) {
        // The directory answer ignores every mode. The third user has an empty username and no
        // contact fields or createdAt.
        return ScriptedReply::json(200, Json::array({
            Json{{"id", 1}, {"username", "linxiao"}, {"email", "linxiao@example.com"}, {"phone", "13800138000"}, {"createdAt", "2026-01-02T08:00:00"}},
            Json{{"id", 2}, {"username", "zhou"}, {"phone", "13912345678"}, {"createdAt", "2026-03-15T20:10:00"}},
            Json{{"id", 3}, {"username", ""}},
        }));
    });
    server.on(QStringLiteral("POST"), QStringLiteral("/api/feedback"), [](const RecordedRequest &) {
        // A success answer with null data and no code field.
        return ScriptedReply::json(200, Json{{"data", nullptr}});
    });
}

// Each screen is opened, settled, shot and popped, in a fixed order. All three mode variables are
// back at "data" on return, so later routes answer normally.
void shootArticleScreens(Navigator &navigator, QQuickWindow *window, const std::function<void(const QString &)> &shoot)
{
    // The typed null pointer only carries a type. decltype(typed) serves both for the qobject_cast
    // test and for the cast of the result, which is null when no item matches.
    auto find = [&](auto *typed) { return static_cast<decltype(typed)>(findInItems(window->contentItem(), [](QObject *o) {
                                       return qobject_cast<decltype(typed)>(o) != nullptr; })); };
    // A plain fixed wait. The shoot callback that main passes in also waits for frames to stop
    // before grabbing.
    auto settle = [](int ms) { QTest::qWait(ms); };

    // The tutorial tab in its four states.
    if (auto *home = find(static_cast<HomeScreenState *>(nullptr))) {
        for (const QString &mode : {QStringLiteral("data"), QStringLiteral("loading"), QStringLiteral("error"), QStringLiteral("empty")}) {
            g_listMode = mode;
            // Index 1 is the tab main shoots as home-tab-tutorials. Tapping 0 first means tapping
            // 1 switches back to the tab under the new mode.
            home->onItemTapped(0);
            home->onItemTapped(1);
            // Shorter in loading mode, so the shot lands inside the 2500 ms delay that byMode
            // gives that mode.
            settle(mode == QLatin1String("loading") ? 300 : 700);
            shoot(QStringLiteral("tutorials-") + mode);
        }
    }
    // Both routes list articles from the same endpoint, so g_listMode drives both. Only the
    // file-name prefix differs.
    for (const QString &route : {QStringLiteral("NewsList"), QStringLiteral("About")}) {
        const QString name = route == QLatin1String("NewsList") ? QStringLiteral("news-") : QStringLiteral("about-");
        for (const QString &mode : {QStringLiteral("data"), QStringLiteral("loading"), QStringLiteral("error"), QStringLiteral("empty")}) {
            g_listMode = mode;
            navigator.open(route);
            settle(mode == QLatin1String("loading") ? 500 : 900);
            shoot(name + mode);
            navigator.pop();
            settle(300);
        }
    }
    // Reset before the detail screens so any later list request gets data.
    g_listMode = QStringLiteral("data");

    // No "empty" pass here: the articleInfo route has no empty answer.
    for (const QString &mode : {QStringLiteral("data"), QStringLiteral("loading"), QStringLiteral("error")}) {
        g_infoMode = mode;
        navigator.open(QStringLiteral("TutorialDetail"), {{QStringLiteral("articleId"), 203}, {QStringLiteral("title"), QStringLiteral("设置提前提醒")}});
        settle(mode == QLatin1String("loading") ? 500 : 1200);
        shoot(QStringLiteral("tutorial-detail-") + mode);
        navigator.pop();
        settle(300);
    }
    // The NewsDetail below needs the normal article body.
    g_infoMode = QStringLiteral("data");
    navigator.open(QStringLiteral("NewsDetail"), {{QStringLiteral("articleId"), 301},
                                                  {QStringLiteral("title"), QStringLiteral("新版本上线：日历视图全新改版，农历和节日一目了然")}});
    settle(1200);
    shoot(QStringLiteral("news-detail"));
    navigator.pop();
    settle(300);

    navigator.open(QStringLiteral("Feedback"));
    settle(600);
    shoot(QStringLiteral("feedback"));
    // The form is driven in three steps: submit with no content, then with two characters, then
    // with text long enough for the character counter.
    if (auto *form = find(static_cast<FeedbackScreenState *>(nullptr))) {
        form->setSelectedType(QStringLiteral("bug"));
        form->submit();
        shoot(QStringLiteral("feedback-empty-error"));
        // The content field is found by its objectName, since the form's state object only
        // submits. If it is absent, the later shots show the earlier text.
        QObject *field = findInItems(window->contentItem(), [](QObject *o) { return o->objectName() == QLatin1String("feedbackContent"); });
        if (field)
            field->setProperty("text", QStringLiteral("闪退"));
        form->submit();
        shoot(QStringLiteral("feedback-too-short"));
        // The sentence repeated 20 times, several hundred characters in all. It is not submitted;
        // the shot shows the counter.
        if (field)
            field->setProperty("text", QStringLiteral("打开日历页时偶尔会白屏，需要切换一次标签才能恢复。").repeated(20));
        shoot(QStringLiteral("feedback-counter-limit"));
    }
    navigator.pop();
    settle(300);

    // Loads the directory from /api/user/getAll, which ignores the modes.
    navigator.open(QStringLiteral("/users"));
    settle(800);
    shoot(QStringLiteral("users"));
    navigator.pop();
    settle(300);

    // Both kinds in data mode first, one shot each.
    for (const QString &type : {QStringLiteral("sms"), QStringLiteral("voice")}) {
        navigator.open(QStringLiteral("UsageRecords"), {{QStringLiteral("usageType"), type}});
        settle(900);
        shoot(QStringLiteral("usage-records-") + type);
        navigator.pop();
        settle(300);
    }
    // Empty and error are shot on the voice screen only.
    for (const QString &mode : {QStringLiteral("empty"), QStringLiteral("error")}) {
        g_recordMode = mode;
        navigator.open(QStringLiteral("UsageRecords"), {{QStringLiteral("usageType"), QStringLiteral("voice")}});
        settle(900);
        shoot(QStringLiteral("usage-records-") + mode);
        navigator.pop();
        settle(300);
    }
    g_recordMode = QStringLiteral("data");
    navigator.open(QStringLiteral("RechargeRecords"));
    settle(900);
    shoot(QStringLiteral("recharge-records"));
    // Each filter change sends a new request with type in the query. "VIP" yields two records.
    // Switching to empty mode before "VOICE" makes that answer empty.
    if (auto *records = find(static_cast<RechargeRecordsScreenState *>(nullptr))) {
        records->switchFilter(QStringLiteral("VIP"));
        settle(800);
        shoot(QStringLiteral("recharge-records-vip"));
        g_recordMode = QStringLiteral("empty");
        records->switchFilter(QStringLiteral("VOICE"));
        settle(800);
        shoot(QStringLiteral("recharge-records-empty"));
        // Restored so any further record request gets data.
        g_recordMode = QStringLiteral("data");
    }
    navigator.pop();
    settle(300);
}
