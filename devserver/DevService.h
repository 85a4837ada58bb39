#pragma once

#include "HttpServer.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The local development service: the API host's and the content host's wire
// contract over SQLite, for running and testing the app on a machine without
// the real service. Never part of the app.
class DevService : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString dataDir;
        qint64 tokenLifetime = 86400;       // seconds
        int autoPaySeconds = -1;            // pay every new order after this many seconds; -1: never
        QString demoPassword = QStringLiteral("demo1234");
        bool quiet = false;                 // no console lines (tests)
    };

    explicit DevService(Options options, QObject *parent = nullptr);
    ~DevService() override;

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_http.port(); }

    // For tests: the last SMS code sent to a number, and a clock to move tokens in time.
    QString lastCodeFor(const QString &phone) const { return m_lastCodes.value(phone); }
    void setNow(std::function<qint64()> now) { m_now = std::move(now); }
    // Pays an order as the payment provider would; false when unknown or not open.
    bool payOrder(const QString &orderNo);
    QString issueToken(qint64 userId) const;

private:
    void openDatabase();
    void seedDemo();
    void registerRoutes();
    qint64 now() const { return m_now(); }
    void say(const QString &line) const;

    // Authentication: the user id of a valid bearer token, or none.
    std::optional<qint64> authenticate(const DevRequest &request) const;
    Json userJson(qint64 id) const;
    Json eventJson(const Json &stored, qint64 id) const;
    std::optional<Json> loadEvent(qint64 id, qint64 userId) const;
    std::vector<std::pair<qint64, Json>> eventsOf(qint64 userId) const;
    bool occursOn(const Json &event, const QDate &day, bool showDaily) const;
    std::optional<QDate> nextOccurrence(const Json &event, const QDate &from) const;
    std::optional<QString> validateEvent(const Json &body) const;

    DevResponse login(const DevRequest &r);
    DevResponse sendSms(const DevRequest &r);
    DevResponse registerWithSms(const DevRequest &r);
    DevResponse resetPassword(const DevRequest &r);
    DevResponse refresh(const DevRequest &r);
    DevResponse me(const DevRequest &r);
    DevResponse findByUsername(const DevRequest &r);
    DevResponse updateProfile(const DevRequest &r);
    DevResponse deleteAccount(const DevRequest &r);
    DevResponse allUsers(const DevRequest &r);
    DevResponse feedback(const DevRequest &r);
    DevResponse eventPage(const DevRequest &r);
    DevResponse getEvent(const DevRequest &r);
    DevResponse createEvent(const DevRequest &r);
    DevResponse updateEvent(const DevRequest &r);
    DevResponse deleteEvent(const DevRequest &r);
    DevResponse calendarDays(const DevRequest &r);
    DevResponse calendarEvents(const DevRequest &r);
    DevResponse reminderRecords(const DevRequest &r);
    DevResponse usage(const DevRequest &r, const QString &type);
    DevResponse rechargeRecords(const DevRequest &r);
    DevResponse products(const DevRequest &r);
    DevResponse createOrder(const DevRequest &r, bool qr);
    DevResponse orderStatus(const DevRequest &r);
    DevResponse adminPay(const DevRequest &r);
    DevResponse articleList(const DevRequest &r);
    DevResponse articleInfo(const DevRequest &r);
    DevResponse document(const DevRequest &r);

    Options m_options;
    HttpServer m_http;
    QSqlDatabase m_db;
    QByteArray m_secret;
    QMap<QString, QString> m_lastCodes;
    std::function<qint64()> m_now;
};
