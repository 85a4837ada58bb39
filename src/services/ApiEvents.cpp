// Event and calendar operations of the API client.
#include "ApiService.h"

#include "AuthService.h"
#include "Error.h"
#include "JsonRead.h"
#include "Logging.h"

#include <QUrl>

namespace {
const QString kGet = QStringLiteral("GET");

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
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
} // namespace

QCoro::Task<EventPage> ApiService::getActiveEventsWithPagination(std::optional<int> category, int page,
                                                                 std::optional<QString> search)
{
    try {
        const auto user = co_await AuthService::instance().refreshUserInfo();
        const qint64 userId = user ? user->id : 0;
        if (userId == 0 || userId > 1'000'000'000)
            throw appError(QStringLiteral("用户信息异常，请重新登录"));

        QString url = baseUrl() + QStringLiteral("/api/event/getActive/page?page=%1&size=10&userId=%2").arg(page).arg(userId);
        if (search && !search->isEmpty())
            url += QStringLiteral("&search=") + QString::fromLatin1(QUrl::toPercentEncoding(*search));
        if (category)
            url += QStringLiteral("&category=%1").arg(*category);
        url += QStringLiteral("&showDailyData=false");
        qCDebug(lcApi).noquote() << "调用接口: GET " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: userId=%1, page=%2, size=10, search=%3, category=%4, showDailyData=false")
                                        .arg(userId).arg(page).arg(orNullText(search), orNullText(category));

        const HttpResponse response = co_await makeRequest({kGet, url, {}, std::nullopt, std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("接口响应状态码: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "接口响应内容: " + response.body;
        const Json data = handleResponse(response);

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
        co_return result;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error loading events: " + e.textForm();
        throw wrapError(QStringLiteral("获取事件列表失败: "), e);
    }
}

QCoro::Task<Event> ApiService::getEventById(qint64 id)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/get/%1").arg(id);
        const HttpHeaders headers = co_await getHeaders();
        qCDebug(lcApi).noquote() << "=== 事件详情请求 ===";
        qCDebug(lcApi).noquote() << "请求URL: " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: id=%1").arg(id);
        qCDebug(lcApi).noquote() << "请求头: " + headers.toLogString();
        const HttpResponse response = co_await HttpClient::shared().send({kGet, url, headers, std::nullopt, std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "响应体: " + response.body;
        co_return Event::fromJson(handleResponse(response));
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
        co_return Event::fromJson(handleResponse(response));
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
        const HttpResponse response =
            co_await makeRequest({QStringLiteral("PUT"), url, {}, jsonText(body), std::nullopt});
        co_return Event::fromJson(handleResponse(response));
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
        const HttpResponse response = co_await sendOnce({QStringLiteral("DELETE"), url, {}, std::nullopt, std::nullopt});
        // The value is not used: any success answer, empty or not, means the event is gone.
        if (response.statusCode / 100 != 2)
            handleResponse(response);
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << "Error deleting event: " + e.textForm();
        throw wrapError(QStringLiteral("删除事件失败: "), e);
    }
}

QCoro::Task<std::vector<int>> ApiService::getCalendarDays(int year, int month, bool showDailyData)
{
    const QString line(48, QLatin1Char('='));
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/calendar/days?year=%1&month=%2&showDailyData=%3")
                                            .arg(year).arg(month).arg(boolText(showDailyData));
        qCDebug(lcApi).noquote() << "========== 日历模块 - 获取月份有事件日期 ==========";
        qCDebug(lcApi).noquote() << "接口地址: GET " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: year=%1, month=%2, showDailyData=%3")
                                        .arg(year).arg(month).arg(boolText(showDailyData));
        const HttpResponse response = co_await makeRequest({kGet, url, {}, std::nullopt, std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "返回数据: " + response.body;
        const Json data = handleResponse(response);
        std::vector<int> days;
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
            co_return days;
        }
        qCDebug(lcApi).noquote() << line;
        co_return days;
    } catch (...) {
        qCDebug(lcApi).noquote() << "Error getting calendar days: " + toError(std::current_exception()).textForm();
        co_return std::vector<int>{};
    }
}

QCoro::Task<std::vector<Event>> ApiService::getCalendarEvents(int year, int month, int day, bool showDailyData)
{
    const QString line(42, QLatin1Char('='));
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/calendar/events?year=%1&month=%2&day=%3&showDailyData=%4")
                                            .arg(year).arg(month).arg(day).arg(boolText(showDailyData));
        qCDebug(lcApi).noquote() << "========== 日历模块 - 获取日期事件 ==========";
        qCDebug(lcApi).noquote() << "接口地址: GET " + url;
        qCDebug(lcApi).noquote() << QStringLiteral("请求参数: year=%1, month=%2, day=%3, showDailyData=%4")
                                        .arg(year).arg(month).arg(day).arg(boolText(showDailyData));
        const HttpResponse response = co_await makeRequest({kGet, url, {}, std::nullopt, std::nullopt});
        qCDebug(lcApi).noquote() << QStringLiteral("响应状态码: %1").arg(response.statusCode);
        qCDebug(lcApi).noquote() << "返回数据: " + response.body;
        const Json data = handleResponse(response);
        std::vector<Event> events;
        if (data.is_array()) {
            qCDebug(lcApi).noquote() << QStringLiteral("解析结果: 共 %1 个事件").arg(data.size());
            qCDebug(lcApi).noquote() << line;
            for (const Json &item : data)
                events.push_back(Event::fromJson(item));
            co_return events;
        }
        qCDebug(lcApi).noquote() << line;
        co_return events;
    } catch (...) {
        qCDebug(lcApi).noquote() << "Error getting calendar events: " + toError(std::current_exception()).textForm();
        co_return std::vector<Event>{};
    }
}

QCoro::Task<std::vector<ReminderRecord>> ApiService::getEventReminderRecords(qint64 eventId)
{
    try {
        const QString url = baseUrl() + QStringLiteral("/api/event/%1/reminder-records").arg(eventId);
        const HttpResponse response = co_await makeRequest({kGet, url, {}, std::nullopt, std::nullopt});
        const Json data = handleResponse(response);
        std::vector<ReminderRecord> records;
        if (data.is_array()) {
            for (const Json &item : data)
                records.push_back(ReminderRecord::fromJson(item));
        }
        co_return records;
    } catch (...) {
        const Error e = toError(std::current_exception());
        qCDebug(lcApi).noquote() << QStringLiteral("Error loading event reminder records(eventId=%1): ").arg(eventId) + e.textForm();
        throw wrapError(QStringLiteral("获取提醒记录失败: "), e);
    }
}
