#pragma once

#include "DevContext.h"
#include "HttpServer.h"

#include <QObject>
#include <QTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <thread>

// The local development service: the API host's and the content host's wire
// contract over SQLite, for running and testing the app on a machine without
// the real service. Never part of the app. Each area of the API has its own
// file (DevRoutes.h); this class wires them to the HTTP layer and the store.
class DevService : public QObject
{
    Q_OBJECT
public:
    using Options = DevOptions;

    // Throws with a readable message when the data directory or its secret is unusable.
    explicit DevService(Options options, QObject *parent = nullptr);
    ~DevService() override;

    // Opens the port, then sends what fell due while the service was down, on a
    // thread of its own while requests are served.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_http.port(); }

    // For tests: the clock (seconds since the epoch; set before listen), the
    // last SMS code sent to a number, paying an order, signing a user in.
    void setNow(std::function<qint64()> now) { m_context.now = std::move(now); }
    QString lastCodeFor(const QString &phone) const;
    bool payOrder(const QString &orderNo);
    QString issueToken(qint64 userId);
    quint64 keyDerivations() const { return m_context.keyDerivations(); }
    size_t throttleKeys() { return m_context.throttles.size(); }
    size_t connections() const { return m_http.connections(); }
    // Runs the reminder sender every `every` from now on (tests: a short interval).
    void setReminderInterval(std::chrono::milliseconds every);
    // Sends everything due up to the time that has not been sent yet (after the
    // catch-up of listen() has ended); the records written.
    int sendRemindersUntil(qint64 secs);

signals:
    // After each pass of the timer: the time it sent up to and the records written.
    void remindersChecked(qint64 until, int sent);

private:
    void seedDemo();
    void remind();
    void finishCatchUp();

    DevContext m_context;
    HttpServer m_http;
    QTimer *m_reminderTimer = nullptr;
    std::thread m_catchUp;
};
