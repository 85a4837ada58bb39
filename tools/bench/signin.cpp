// Signs an account in against a running service and keeps the session in
// VANTELO_DATA_DIR exactly as the app does, so that a later launch opens
// signed in (the start-up figures of the home screen use it).
//   vantelo_signin MOBILE [--fill-cache N] < password
// --fill-cache N then fills the read cache as a user who has looked at N
// events (their details and histories, every chip's first page, the
// calendar months and days) would have it, for the start-up figures with a
// full cache.
#include "Await.h"
#include "AuthService.h"
#include "Error.h"
#include "ReadCache.h"

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {
// An event as the service answers for its detail: about a kilobyte.
Json sampleEvent(int id)
{
    return Json{{"id", id},
                {"title", "示例事件 " + std::to_string(id)},
                {"category", id % 6 + 1},
                {"description", "这是一条用于测量启动时间的示例事件，记得提前准备礼物并预订餐厅。"},
                {"solarYear", 1980 + id % 40},
                {"solarMonth", id % 12 + 1},
                {"solarDay", id % 28 + 1},
                {"repeatType", "YEARLY"},
                {"repeatInterval", 1},
                {"status", "ACTIVE"},
                {"userId", 1},
                {"daysDisplayText", "还有 " + std::to_string(id % 365) + " 天"},
                {"nextReminderDate", "2027-03-01T09:00:00"},
                {"createdAt", "2024-05-20T13:14:00"},
                {"updatedAt", "2026-11-02T08:03:09"},
                {"reminderConfigs", Json::array({{{"id", id * 2}, {"reminderOrder", 1}, {"reminderDays", 3}, {"reminderTime", "09:00"}, {"sendSms", 1}},
                                                 {{"id", id * 2 + 1}, {"reminderOrder", 2}, {"reminderDays", 0}, {"reminderTime", "08:00"}, {"sendWechat", 1}}})},
                {"customDataList", Json::array({{{"dataKey", "地点"}, {"dataValue", "家里"}}, {{"dataKey", "预算"}, {"dataValue", "500 元"}}})}};
}

Json sampleRecords(int eventId)
{
    Json records = Json::array();
    for (int i = 0; i < 5; ++i) {
        records.push_back({{"id", eventId * 10 + i}, {"eventId", eventId}, {"reminderDate", "2026-03-01T09:00:00"},
                           {"reminderType", "SMS"}, {"reminderTypeText", "短信"}, {"status", "SENT"}, {"reminderDays", 3},
                           {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"resultSummary", "短信已送达 138****8000"}});
    }
    return records;
}

void fillCache(int events)
{
    ReadCache &cache = ReadCache::instance();
    const qint64 user = ReadCache::signedInUser();
    for (int id = 1; id <= events; ++id) {
        cache.keep(user, CacheKey::event(id), QString::fromStdString(sampleEvent(id).dump()));
        if (id <= ReadCache::boundOf(QStringLiteral("records")))
            cache.keep(user, CacheKey::records(id), QString::fromStdString(sampleRecords(id).dump()));
    }
    for (int chip = 0; chip <= 6; ++chip) {
        Json content = Json::array();
        for (int id = chip * 10 + 1; id <= chip * 10 + 10; ++id)
            content.push_back(sampleEvent(id));
        const Json page{{"content", content}, {"hasNext", true}, {"totalElements", events}};
        cache.keep(user, CacheKey::eventPage(chip == 0 ? std::nullopt : std::optional(chip)), QString::fromStdString(page.dump()));
    }
    for (int month = 0; month < 50; ++month) {
        const int year = 2023 + month / 12, m = month % 12 + 1;
        cache.keep(user, CacheKey::calendarDays(year, m, true), QStringLiteral(R"({"days":[1,5,9,14,20,28]})"));
        for (int day : {1, 5, 9, 14, 20, 28})
            cache.keep(user, CacheKey::calendarDay(year, m, day, true),
                       QString::fromStdString(Json::array({sampleEvent(month * 6 + day)}).dump()));
    }
    awaitBlocking(cache.flush());
    cache.close();
}
} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vantelo"));
    QGuiApplication::setOrganizationName(QStringLiteral("Vantelo"));
    const QStringList args = app.arguments();
    const bool filling = args.size() == 4 && args.at(2) == QLatin1String("--fill-cache");
    const int fill = filling ? args.at(3).toInt() : 0;
    if (!(args.size() == 2 || (filling && fill > 0))) {
        std::fprintf(stderr, "usage: vantelo_signin MOBILE [--fill-cache N] < password\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString password = in.readLine();
    try {
        AuthService &auth = AuthService::instance();
        awaitBlocking(auth.initialize());
        awaitBlocking(auth.login(args.at(1), password));
    } catch (const Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.textForm()));
        return 1;
    }
    if (fill > 0)
        fillCache(fill);
    return 0;
}
