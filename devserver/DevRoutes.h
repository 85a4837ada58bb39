#pragma once

// The areas of the API, one file each, over the shared HTTP layer and store.
#include "HttpServer.h"

class DevContext;

// A route handler of the form fn(context, request), bound to the context.
inline HttpServer::Handler withContext(DevContext &c, DevResponse (*fn)(DevContext &, const DevRequest &))
{
    return [&c, fn](const DevRequest &r) { return fn(c, r); };
}

void addAccountRoutes(HttpServer &http, DevContext &c);   // AccountRoutes.cpp: sign-in, codes, tokens, profile, user directory, feedback
void addEventRoutes(HttpServer &http, DevContext &c);     // EventRoutes.cpp: events and calendar
void addRecordRoutes(HttpServer &http, DevContext &c);    // RecordRoutes.cpp: usage, recharge, an event's reminder records
void addContentRoutes(HttpServer &http, DevContext &c);   // ContentRoutes.cpp: the content host's articles and documents
void addPaymentRoutes(HttpServer &http, DevContext &c);   // PaymentRoutes.cpp: products, orders, the admin routes

#include <QString>
// Pays an open order as the payment provider would; false when unknown or not open.
bool payOrder(DevContext &c, const QString &orderNo);
// Sends every reminder due up to `until` (seconds since the epoch) that has not
// been sent; the number of records written (ReminderSender.cpp).
int sendDueReminders(DevContext &c, qint64 until);
