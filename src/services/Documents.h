#pragma once

#include "Json.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// The user agreement and the privacy policy of the content host.
namespace Documents {
// "用户协议" → "/api/index?id=1", "隐私政策" → "/api/index?id=2" on the content host; any other title: "".
QString termsAddress(const QString &title);
// GET without any header of the app; the answer object, or raises "网络请求失败: " + the cause.
QCoro::Task<Json> fetchTermsContent(QString address);
// The profile's privacy dialog: GET of "/api/index?id=2" without any header of the app;
// the answer object, "HTTP " + code on another status; other failures pass unchanged.
QCoro::Task<Json> fetchPrivacyContent();
// The text at data → info → content (empty when a step is missing), tags removed and "&nbsp;" as a blank.
QString termsText(const Json &document);
} // namespace Documents
