#pragma once

#include "Event.h"
#include "HttpClient.h"
#include "Json.h"
#include "ReadCache.h"
#include "Records.h"
#include "User.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

struct EventPage
{
    std::vector<Event> events;
    bool hasNext = false;
    qint64 totalElements = 0;
};

// Static operations of the API client. Each authenticated request takes its
// headers from the session service; operations sent "through the retry
// step" are sent once more after a 401 with fresh headers.
// The reads a screen shows come back as Fetched: when the network cannot be
// reached, the answer the read cache kept stands in (ReadCache::read).
// One class, implemented by area: ApiService.cpp (request core),
// ApiEvents.cpp, ApiAccount.cpp, ApiRecords.cpp, ApiContent.cpp, ApiPayments.cpp.
class ApiService
{
public:
    // The API host (taken from the session service) and the content host.
    static QString baseUrl();
    static QString contentBaseUrl();

    // Request core
    static QCoro::Task<HttpHeaders> getHeaders();
    // Sends the request with fresh headers; after a 401 refreshes the token and sends it once more.
    static QCoro::Task<HttpResponse> makeRequest(HttpRequest request);
    // 2xx: the parsed body; anything else raises with the table's message.
    static Json handleResponse(const HttpResponse &response);

    // Events and calendar
    // The first page of each category is kept; search results and further pages are not.
    static QCoro::Task<Fetched<EventPage>> getActiveEventsWithPagination(std::optional<int> category, int page,
                                                                         std::optional<QString> search);
    static QCoro::Task<Fetched<Event>> getEventById(qint64 id);
    static QCoro::Task<Event> createEventFull(Json body);
    static QCoro::Task<Event> updateEvent(qint64 id, Json body);
    static QCoro::Task<> deleteEvent(qint64 id);
    // Never raise: an empty list when there is neither an answer nor one kept.
    static QCoro::Task<Fetched<std::vector<int>>> getCalendarDays(int year, int month, bool showDailyData);
    static QCoro::Task<Fetched<std::vector<Event>>> getCalendarEvents(int year, int month, int day, bool showDailyData);
    static QCoro::Task<Fetched<std::vector<ReminderRecord>>> getEventReminderRecords(qint64 eventId);

    // Account: profile, password, deletion, feedback, user directory
    // email and username are already trimmed by the caller.
    static QCoro::Task<User> updateUserProfile(QString email, QString username);
    static QCoro::Task<> changePassword(QString newPassword, QString oldPassword);
    static QCoro::Task<> deleteAccount();
    static QCoro::Task<Json> submitFeedback(std::optional<QString> contact, QString content, QString type);
    // Never raises: on any failure, the two placeholder users of sampleUsers().
    static QCoro::Task<std::vector<User>> getUsers();
    static std::vector<User> sampleUsers();

    // Usage and purchase histories; pages count from 0.
    static QCoro::Task<UsageResponse> getSmsRecords(int page);
    static QCoro::Task<UsageResponse> getVoiceRecords(int page);
    // type: "VIP", "SMS" or "VOICE"; absent or empty means all.
    static QCoro::Task<RechargeResponse> getRechargeRecords(int page, std::optional<QString> type);

    // Articles on the content host (no headers of the app, no retry); pages count from 1.
    // The first page of each list is kept.
    static QCoro::Task<Fetched<Json>> getArticleList(int category, int page);
    static QCoro::Task<Fetched<Json>> getArticleInfo(qint64 id);

    // Payments (through the retry step). The products: the body's list, or an empty list.
    static QCoro::Task<Fetched<std::vector<Json>>> getAlipayProducts();
    // The answer object; "success": false raises its "message" (or the operation's own text).
    static QCoro::Task<Json> createAlipayAppOrder(QString productId);
    static QCoro::Task<Json> createAlipayQrOrder(QString productId);
    static QCoro::Task<Json> queryAlipayOrder(QString orderNo);

private:
    static QCoro::Task<HttpResponse> sendOnce(HttpRequest request);
};
