// Event and calendar operations of the API client.
#include "ApiService.h"

#include "AuthService.h"
#include "Clock.h"
#include "Error.h"
#include "EventChanges.h"
#include "JsonRead.h"
#include "Logging.h"

#include <QUrl>

namespace {
const QString kGet = QStringLiteral("GET");

// Gives the lowercase literals used both in query strings (showDailyData) and in log lines.
QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
// Renders an optional for the request log only. Absent gives "null", a QString is shown as is, and
// any other type goes through QString::number. So T must be QString or a numeric type
// QString::number accepts.
template<typename T>
QString orNullText(const std::optional<T> &v)
{
    if (!v)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, QString>)
        return *v;
    else
        return QString::number(*v);
}

// The service's own day count ("还有 12 天") held on the day it came; a kept
// answer from an earlier day lets the device count from today instead.
void countFromToday(Event &event, const std::optional<DateTime> &storedAt)
{
    // storedAt is set only when the value came from a kept answer. If it was stored on an earlier
    // local day than the clock's today, the service's day text is dropped so it can be counted
    // from today. A fresh answer, or one kept earlier the same day, keeps the service's text.
    if (storedAt && storedAt->toLocal().date() != Clock::instance().now().toLocal().date())
        event.daysDisplayText.reset();
}

void countFromToday(std::vector<Event> &events, const std::optional<DateTime> &storedAt)
{
    for (Event &event : events)
        countFromToday(event, storedAt);
}

// After a write: every kept answer that may list the event, and the event's own.
void forgetEventAnswers(const QStringList &keys)
{
    // Along with the given keys, passes the names "page", "days" and "day" to ReadCache::forget.
    // This way even an empty key list, as after a creation, still clears the kept answers that can
    // list events.
    ReadCache::instance().forget(keys, {QStringLiteral("page"), QStringLiteral("days"), QStringLiteral("day")});
}

// Accepts two answer shapes. A paged object must hold a "content" list (anything else there
// raises), with hasNext and totalElements defaulting to false and 0. A bare array has no paging
// fields, so hasNext is guessed from a full page of the requested size 10: 10 items give true, 7
// give false. Any other shape gives an empty page.
EventPage readEventPage(const Json &data)
{
    EventPage result;
    if (data.is_object() && data.contains("content")) {
        const Json &content = data["content"];
        if (!content.is_array())
            throw typeError(QStringLiteral("\"content\" must be a list"));
        for (const Json &item : content)
            result.events.push_back(Event::fromJson(item));
        result.hasNext = jsonread::boolOr(data, "hasNext", false);
        result.totalElements = jsonread::intOr(data, "totalElements", 0);
        qCDebug(lcApi).noquote() << QStringLiteral("解析分页数据: totalElements=%1, hasNext=%2, eventsCount=%3")
                                        .arg(result.totalElements).arg(boolText(result.hasNext)).arg(result.events.size());
    } else if (data.is_array()) {
        for (const Json &item : data)
            result.events.push_back(Event::fromJson(item));
        result.hasNext = result.events.size() >= 10;
        result.totalElements = qint64(result.events.size());
    }
    return result;
}

// A GET through the retry step, as a read of the cache sends it.
std::function<QCoro::Task<HttpResponse>()> getWithRetry(QString url)
{
    // The URL is captured by value, so each fetch the cache starts builds a fresh request and gets
    // makeRequest's 401 refresh and resend.
    return [url] { return ApiService::makeRequest({kGet, url, {}, std::nullopt, std::nullopt}); };
}

// The detail is sent once, with the headers of the moment.
QCoro::Task<HttpResponse> sendEventRequest(QString url, qint64 id)
{
    // Headers are taken when the cache calls the fetch, not when getEventById is called. The
    // request goes straight to HttpClient, so a 401 is not retried and handleResponse raises the
    // token-expired text.
    const HttpHeaders headers = co_await ApiService::getHeaders();
    qCDebug(lcApi).noquote() << "=== 事件详情请求 ===";
    qCDebug(lcApi).noquote() << "请求URL: " + url;
    qCDebug(lcApi).noquote() << QStringLiteral("请求参数: id=%1").arg(id);
    qCDebug(lcApi).noquote() << "请求头: " + headers.toLogString();
    co_return co_await HttpClient::shared().send({kGet, url, headers, std::nullopt, std::nullopt});
}
} // namespace

QCoro::Task<Fetched<EventPage>> ApiService::getActiveEventsWithPagination(std::optional<int> category, int page,
                                                                          std::optional<QString> search)
{
    try {
        // The user is refreshed before listing because the query needs the user id. No user gives
        // 0, and 0 or an id above 1,000,000,000 raises a re-login message before any request is
        // sent.
        const auto user = co_await AuthService::instance().refreshUserInfo();
        const qint64 userId = user ? user->id : 0;
        if (userId == 0 || userId > 1'000'000'000)
            throw appError(QStringLiteral("用户信息异常，请重新登录"));

        QString url = baseUrl() + QStringLiteral("/api/event/getActive/page?page=%1&size=10&userId=%2").arg(page).arg(userId);
        // An empty search string is treated like no search and adds no parameter. A non-empty one
        // is percent-encoded so characters such as & or spaces cannot break the query.
        if (search && !search->isEmpty())
            url += QStringLiteral("&search=") + QString::fromLatin1(QUrl::toPercentEncoding(*search));
        if (category)
            url += QStringLiteral("&category=%1").arg(*category);
        url += QStringLiteral("&showDailyData=false");
        qCDebug(lcApi).noquote() << "调用接口: GET " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: userId=%1, page=%2, size=10, search=%3, category=%4, showDailyData=false")
                                        .arg(userId).arg(page).arg(orNullText(search), orNullText(category));

        // Only page 0 of a category without search text gets a cache key. Every other read passes
        // an empty key, which the header's contract describes as not kept.
        const bool firstOfChip = page == 0 && (!search || search->isEmpty());
        Fetched<EventPage> result = co_await ReadCache::instance().read<EventPage>(
            firstOfChip ? CacheKey::eventPage(category) : QString(),
            getWithRetry(url),
            [](const HttpResponse &response) {
                qCDebug(lcApi).noquote() << QStringLiteral("接口响应状态码: %1").arg(response.statusCode);
                qCDebug(lcApi).noquote() << "接口响应内容: " + response.body;
                return readEventPage(handleResponse(response));
            });
        // Runs after the cache read because only then is it known whether the events came from a
        // kept answer.
        countFromToday(result.value.events, result.storedAt);
        // Kept answers are not reported to EventChanges. The flag is true only for page 0 with no
        // category, no search and no next page, that is, when this one page holds the whole
        // unfiltered list.
        if (!result.storedAt)
            EventChanges::read(result.value.events, firstOfChip && !category && !result.value.hasNext);
        co_return result;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error loading events: " + e.textForm();
        throw wrapError(QStringLiteral("获取事件列表失败: "), e);
    }
}

QCoro::Task<Fetched<Event>> ApiService::getEventById(qint64 id)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/get/%1").arg(id);
        Fetched<Event> result = co_await ReadCache::instance().read<Event>(
            CacheKey::event(id), [url, id] { return sendEventRequest(url, id); },
            [](const HttpResponse &response) {
                qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
                qCDebug(lcApi).noquote() << "响应体: " + response.body;
                return Event::fromJson(handleResponse(response));
            });
        // Same order as the list read: recount days on a kept answer, and report only a fresh one.
        countFromToday(result.value, result.storedAt);
        if (!result.storedAt)
            EventChanges::read({result.value});
        co_return result;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error loading event: " + e.textForm();
        throw wrapError(QStringLiteral("获取事件详情失败: "), e);
    }
}

QCoro::Task<Event> ApiService::createEventFull(Json body)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/create");
        // Headers are fetched here and the POST is sent straight to HttpClient, so a 401 is not
        // retried. The full headers and body are logged before sending.
        const HttpHeaders headers = co_await getHeaders();
        const QString text = jsonText(body);
        qCDebug(lcApi).noquote() << "=== API请求详情 ===";
        qCDebug(lcApi).noquote() << "URL: " + url;
        qCDebug(lcApi).noquote() << "Headers: " + headers.toLogString();
        qCDebug(lcApi).noquote() << "Body: " + text;
        const HttpResponse response =
            co_await HttpClient::shared().send({QStringLiteral("POST"), url, headers, text, std::nullopt});
        qCDebug(lcApi).noquote() << "=== API响应详情 ===";
        qCDebug(lcApi).noquote() << QStringLiteral("Status Code: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "Response Body: " + response.body;
        // The answer is parsed before any cache entry is dropped. A refused or malformed creation
        // raises with the kept answers left untouched.
        Event created = Event::fromJson(handleResponse(response));
        // No event key is passed, as the new event has no kept answer of its own yet.
        forgetEventAnswers({});
        EventChanges::saved(created);
        co_return created;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error creating event: " + e.textForm();
        throw wrapError(QStringLiteral("创建事件失败: "), e);
    }
}

QCoro::Task<Event> ApiService::updateEvent(qint64 id, Json body)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/update/%1").arg(id);
        // Sent through the retry step, unlike creation.
        const HttpResponse response =
            co_await makeRequest({QStringLiteral("PUT"), url, {}, jsonText(body), std::nullopt});
        Event updated = Event::fromJson(handleResponse(response));
        forgetEventAnswers({CacheKey::event(id)}); // its history stays what it was
        EventChanges::saved(updated);
        co_return updated;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error updating event: " + e.textForm();
        throw wrapError(QStringLiteral("更新事件失败: "), e);
    }
}

QCoro::Task<> ApiService::deleteEvent(qint64 id)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/delete/%1").arg(id);
        // sendOnce means a 401 is not retried and raises through handleResponse below.
        const HttpResponse response = co_await sendOnce({QStringLiteral("DELETE"), url, {}, std::nullopt, std::nullopt});
        // The value is not used: any success answer, empty or not, means the event is gone.
        if (response.statusCode / 100 != 2)
            handleResponse(response);
        // Runs only after a 2xx, since any other status has raised by now. The event's own answer
        // and its reminder records are both dropped, as neither exists any longer.
        forgetEventAnswers({CacheKey::event(id), CacheKey::records(id)});
        EventChanges::deleted(id);
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error deleting event: " + e.textForm();
        throw wrapError(QStringLiteral("删除事件失败: "), e);
    }
}

// Errors are swallowed by the catch below, so callers always get a result. Note that month and day
// are passed to the server exactly as given, with no range check here.
QCoro::Task<Fetched<std::vector<int>>> ApiService::getCalendarDays(int year, int month, bool showDailyData)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/calendar/days?year=%1&month=%2&showDailyData=%3")
                                            .arg(year).arg(month).arg(boolText(showDailyData));
        qCDebug(lcApi).noquote() << "========== 日历模块 - 获取月份有事件日期 ==========";
        qCDebug(lcApi).noquote() << "接口地址: GET " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: year=%1, month=%2, showDailyData=%3")
                                        .arg(year).arg(month).arg(boolText(showDailyData));
        co_return co_await ReadCache::instance().read<std::vector<int>>(
            CacheKey::calendarDays(year, month, showDailyData),
            getWithRetry(url),
            [](const HttpResponse &response) {
                const QString line(48, QLatin1Char('='));
                qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
                qCDebug(lcApi).noquote() << "返回数据: " + response.body;
                const Json data = handleResponse(response);
                std::vector<int> days;
                // Only an object with a "days" member yields days. A null list gives an empty
                // vector, while a non-list or a non-integer entry raises from the parse step. The
                // outer catch turns anything that reaches it into an empty result. Any other
                // answer shape also gives an empty vector.
                if (data.is_object() && data.contains("days")) {
                    const auto display = [&](const char *key) {
                        return data.contains(key) ? jsonread::display(data[key]) : QStringLiteral("null");
                    };
                    qCDebug(lcApi).noquote() << QStringLiteral("解析结果: days=%1, month=%2, year=%3")
                                                    .arg(display("days"), display("month"), display("year"));
                    qCDebug(lcApi).noquote() << line;
                    const Json &list = data["days"];
                    if (!list.is_null()) {
                        if (!list.is_array())
                            throw typeError(QStringLiteral("\"days\" must be a list"));
                        for (const Json &d : list) {
                            if (!d.is_number_integer())
                                throw typeError(QStringLiteral("every day must be an integer"));
                            days.push_back(d.get<int>());
                        }
                    }
                    return days;
                }
                qCDebug(lcApi).noquote() << line;
                return days;
            });
    } catch (...) {
        qCDebug(lcApi).noquote() << "Error getting calendar days: " + toError(std::current_exception()).textForm();
        // A default-built Fetched: no value from the server and no storedAt, so the caller cannot
        // mistake it for a kept answer.
        co_return Fetched<std::vector<int>>{};
    }
}

QCoro::Task<Fetched<std::vector<Event>>> ApiService::getCalendarEvents(int year, int month, int day, bool showDailyData)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/calendar/events?year=%1&month=%2&day=%3&showDailyData=%4")
                                            .arg(year).arg(month).arg(day).arg(boolText(showDailyData));
        qCDebug(lcApi).noquote() << "========== 日历模块 - 获取日期事件 ==========";
        qCDebug(lcApi).noquote() << "接口地址: GET " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: year=%1, month=%2, day=%3, showDailyData=%4")
                                        .arg(year).arg(month).arg(day).arg(boolText(showDailyData));
        Fetched<std::vector<Event>> result = co_await ReadCache::instance().read<std::vector<Event>>(
            CacheKey::calendarDay(year, month, day, showDailyData),
            getWithRetry(url),
            [](const HttpResponse &response) {
                const QString line(42, QLatin1Char('='));
                qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
                qCDebug(lcApi).noquote() << "返回数据: " + response.body;
                const Json data = handleResponse(response);
                std::vector<Event> events;
                // Only a bare array of events is read. An object or null answer gives an empty day
                // rather than an error.
                if (data.is_array()) {
                    qCDebug(lcApi).noquote() << QStringLiteral("解析结果: 共 %1 个事件").arg(data.size());
                    qCDebug(lcApi).noquote() << line;
                    for (const Json &item : data)
                        events.push_back(Event::fromJson(item));
                    return events;
                }
                qCDebug(lcApi).noquote() << line;
                return events;
            });
        // Days are recounted only for a kept answer from an earlier day, and only fresh answers
        // reach EventChanges. Both happen inside the try, so an error here also ends in the empty
        // result.
        countFromToday(result.value, result.storedAt);
        if (!result.storedAt)
            EventChanges::read(result.value);
        co_return result;
    } catch (...) {
        qCDebug(lcApi).noquote() << "Error getting calendar events: " + toError(std::current_exception()).textForm();
        co_return Fetched<std::vector<Event>>{};
    }
}

// Unlike the calendar reads, failures here are logged with the event id and raised with a prefix.
QCoro::Task<Fetched<std::vector<ReminderRecord>>> ApiService::getEventReminderRecords(qint64 eventId)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/%1/reminder-records").arg(eventId);
        co_return co_await ReadCache::instance().read<std::vector<ReminderRecord>>(
            CacheKey::records(eventId), getWithRetry(url),
            [](const HttpResponse &response) {
                // A non-array answer gives an empty record list rather than an error.
                const Json data = handleResponse(response);
                std::vector<ReminderRecord> records;
                if (data.is_array()) {
                    for (const Json &item : data)
                        records.push_back(ReminderRecord::fromJson(item));
                }
                return records;
            });
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << QStringLiteral("Error loading event reminder records(eventId=%1): ").arg(eventId) + e.textForm();
        throw wrapError(QStringLiteral("获取提醒记录失败: "), e);
    }
}
