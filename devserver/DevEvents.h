#pragma once

#include "Json.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <optional>

class DevContext;

// Stored events, shared by the event routes and the reminder sender.
// The stored event of a row whose columns from `first` on are data, created_at, updated_at.
std::optional<Json> storedRow(const DevContext &c, const QSqlQuery &q, int first);
std::optional<Json> loadEvent(const DevContext &c, const QSqlDatabase &db, qint64 id, qint64 userId);
// The event as the app reads it.
Json eventJson(const DevContext &c, const Json &stored, qint64 id);
// The first channel a rule is sent on: "sms", "voice", "email", "wechat", or "app".
QString channelOf(const Json &rule);
// A rule's id: its event's id and its 1-based position among the event's rules.
inline qint64 ruleId(qint64 eventId, qint64 position) { return eventId * 100 + position; }
