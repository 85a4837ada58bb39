#include "DevService.h"

#include "JsonRead.h"
#include "LunarCalendar.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {
constexpr int kPbkdf2Iterations = 120000;
constexpr qint64 kCodeLifetime = 300;   // seconds an SMS code stays valid
constexpr qint64 kCodeInterval = 60;    // seconds between two codes for one number

const QRegularExpression &mobilePattern()
{
    static const QRegularExpression re(QStringLiteral("^1[3-9][0-9]{9}$"));
    return re;
}
bool isMobile(const QString &s) { return mobilePattern().match(s).hasMatch(); }
bool strongPassword(const QString &p)
{
    static const QRegularExpression re(QStringLiteral("^(?=.*[A-Za-z])(?=.*[0-9])"));
    return p.size() >= 8 && p.size() <= 20 && re.match(p).hasMatch();
}

QByteArray b64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString isoLocal(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

QString hashPassword(const QString &password)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              kPbkdf2Iterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3").arg(kPbkdf2Iterations).arg(QString::fromLatin1(salt.toBase64()),
                                                                                 QString::fromLatin1(key.toBase64()));
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool verifyPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4)
        return false;
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                              QByteArray::fromBase64(parts[2].toLatin1()), parts[1].toInt(), 32);
    return constantTimeEquals(key, QByteArray::fromBase64(parts[3].toLatin1()));
}

// Runs one statement with bound values only.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    return q;
}

std::optional<Json> bodyObject(const DevRequest &r)
{
    try {
        Json j = Json::parse(r.body.toStdString());
        if (j.is_object())
            return j;
    } catch (const std::exception &) {
    }
    return std::nullopt;
}

QString text(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

std::optional<qint64> integer(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

DevResponse badRequest(const QString &message) { return DevResponse::error(400, message); }
DevResponse unauthorized() { return DevResponse::error(401, QStringLiteral("未登录或登录已过期")); }
DevResponse notFound(const QString &what) { return DevResponse::error(404, what + QStringLiteral("不存在")); }

struct Product
{
    const char *id;
    const char *type;
    int amount;
    int vipDays;
    const char *price;
    const char *title;
};
const Product kProducts[] = {
    {"VIP_MONTH", "VIP", 0, 30, "9.90", "月度会员"},
    {"VIP_YEAR", "VIP", 0, 365, "68", "年度会员"},
    {"SMS_50", "SMS", 50, 0, "9.90", "短信 50 条"},
    {"SMS_200", "SMS", 200, 0, "29.90", "短信 200 条"},
    {"VOICE_30", "VOICE", 30, 0, "9.90", "电话 30 分钟"},
    {"VOICE_100", "VOICE", 100, 0, "29.90", "电话 100 分钟"},
};
const Product *productOf(const QString &id)
{
    for (const Product &p : kProducts) {
        if (id == QLatin1String(p.id))
            return &p;
    }
    return nullptr;
}

struct Article
{
    int id;
    int category;
    QString title;
    QString desc;
    QString content;
};
const std::vector<Article> &articles()
{
    static const std::vector<Article> all = [] {
        std::vector<Article> list;
        list.push_back({1, 1, QStringLiteral("关于 Vantelo"), QStringLiteral("版本 1.0.3"),
                        QStringLiteral("<h2>关于 Vantelo</h2><p>Vantelo 帮你记住生命中每一个重要的日子。</p>")});
        list.push_back({2, 1, QStringLiteral("联系我们"), QString(),
                        QStringLiteral("<p>意见和建议请在“我要反馈”中提交。</p>")});
        for (int i = 1; i <= 12; ++i) {
            list.push_back({100 + i, 2, QStringLiteral("使用教程 %1").arg(i), QStringLiteral("第 %1 课：从添加第一个事件开始").arg(i),
                            QStringLiteral("<h1>教程 %1</h1><p>点击首页右下角的 <strong>+</strong> 添加事件。</p>"
                                           "<ul><li>选择阳历或农历</li><li>设置重复</li><li>添加提醒</li></ul>").arg(i)});
        }
        for (int i = 1; i <= 5; ++i) {
            list.push_back({200 + i, 3, QStringLiteral("产品动态 %1").arg(i), QStringLiteral("新功能上线"),
                            QStringLiteral("<h3>更新说明</h3><p>本次更新改进了提醒的准确性。<a href=\"#\">了解更多</a></p>")});
        }
        return list;
    }();
    return all;
}
} // namespace

DevService::DevService(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    QDir().mkpath(m_options.dataDir);
    const QString secretPath = QDir(m_options.dataDir).filePath(QStringLiteral("token-secret.key"));
    QFile secret(secretPath);
    if (secret.exists() && secret.open(QIODevice::ReadOnly)) {
        m_secret = secret.readAll();
    } else {
        m_secret.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(m_secret.data()), 8);
        if (secret.open(QIODevice::WriteOnly)) {
            secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            secret.write(m_secret);
        }
    }
    openDatabase();
    seedDemo();
    registerRoutes();
}

DevService::~DevService()
{
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

bool DevService::listen(const QHostAddress &address, quint16 port) { return m_http.listen(address, port); }

void DevService::say(const QString &line) const
{
    if (!m_options.quiet) {
        std::printf("[devserver] %s\n", qPrintable(line));
        std::fflush(stdout);
    }
}

void DevService::openDatabase()
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QUuid::createUuid().toString());
    m_db.setDatabaseName(QDir(m_options.dataDir).filePath(QStringLiteral("devserver.sqlite")));
    if (!m_db.open())
        throw std::runtime_error(m_db.lastError().text().toStdString());
    const char *schema[] = {
        "PRAGMA foreign_keys = ON",
        "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL,"
        " phone TEXT UNIQUE, email TEXT, password TEXT NOT NULL, is_vip INTEGER NOT NULL DEFAULT 0, vip_expire INTEGER,"
        " sms INTEGER NOT NULL DEFAULT 0, minutes INTEGER NOT NULL DEFAULT 0, created_at INTEGER, updated_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS sms_codes (phone TEXT NOT NULL, code TEXT NOT NULL, sent_at INTEGER NOT NULL,"
        " used INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
        " REFERENCES users(id) ON DELETE CASCADE, data TEXT NOT NULL, created_at INTEGER, updated_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS reminder_records (id INTEGER PRIMARY KEY AUTOINCREMENT, event_id INTEGER NOT NULL"
        " REFERENCES events(id) ON DELETE CASCADE, data TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS usage (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
        " REFERENCES users(id) ON DELETE CASCADE, type TEXT NOT NULL, data TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS recharge (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
        " REFERENCES users(id) ON DELETE CASCADE, type TEXT NOT NULL, data TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL"
        " REFERENCES users(id) ON DELETE CASCADE, type TEXT, content TEXT, contact TEXT, created_at INTEGER)",
        "CREATE TABLE IF NOT EXISTS orders (order_no TEXT PRIMARY KEY, user_id INTEGER NOT NULL"
        " REFERENCES users(id) ON DELETE CASCADE, product_id TEXT NOT NULL, status TEXT NOT NULL, created_at INTEGER)",
    };
    for (const char *sql : schema)
        run(m_db, QString::fromLatin1(sql));
}

void DevService::seedDemo()
{
    QSqlQuery count = run(m_db, QStringLiteral("SELECT COUNT(*) FROM users"));
    if (count.next() && count.value(0).toInt() > 0)
        return;
    const qint64 t = now();
    const qint64 userId =
        run(m_db, QStringLiteral("INSERT INTO users (username, phone, email, password, is_vip, vip_expire, sms, minutes, created_at, updated_at)"
                                 " VALUES (?, ?, ?, ?, 1, ?, 20, 10, ?, ?)"),
            {QStringLiteral("13800138000"), QStringLiteral("13800138000"), QStringLiteral("demo@vantelo.local"),
             hashPassword(m_options.demoPassword), t + 180 * 86400, t, t})
            .lastInsertId()
            .toLongLong();
    const QDate today = QDateTime::fromSecsSinceEpoch(t).date();
    auto addEvent = [&](Json e) {
        e["userId"] = userId;
        e["status"] = "ACTIVE";
        return run(m_db, QStringLiteral("INSERT INTO events (user_id, data, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                   {userId, qs(e.dump()), t, t})
            .lastInsertId()
            .toLongLong();
    };
    const Json sms = Json::array({Json{{"reminderDays", 1}, {"reminderTime", "09:00"}, {"reminderOrder", 1}, {"sendEmail", 0},
                                       {"sendSms", 1}, {"sendVoice", 0}, {"sendWechat", 0}, {"sendAppPush", 0}}});
    const qint64 birthday = addEvent(Json{{"title", "妈妈的生日"}, {"category", 1}, {"lunarYear", 1965}, {"lunarMonth", 8}, {"lunarDay", 15},
                  {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"description", "记得提前订蛋糕"}, {"reminderConfigs", sms},
                  {"customDataList", Json::array({Json{{"dataKey", "礼物"}, {"dataValue", "围巾"}, {"dataOrder", 0}, {"dataType", "text"}}})}});
    addEvent(Json{{"title", "结婚纪念日"}, {"category", 6}, {"solarYear", 2018}, {"solarMonth", 10}, {"solarDay", 1},
                  {"repeatType", "YEARLY"}, {"repeatInterval", 0}, {"reminderConfigs", sms}});
    addEvent(Json{{"title", "交物业费"}, {"category", 3}, {"solarYear", today.year()}, {"solarMonth", today.month()},
                  {"solarDay", std::min(today.day() + 3, 28)}, {"repeatType", "MONTHLY"}, {"repeatInterval", 3}});
    addEvent(Json{{"title", "英语打卡"}, {"category", 5}, {"solarYear", today.year()}, {"solarMonth", today.month()},
                  {"solarDay", 1}, {"repeatType", "DAILY"}, {"repeatInterval", 0}});
    run(m_db, QStringLiteral("INSERT INTO reminder_records (event_id, data) VALUES (?, ?)"),
        {birthday, qs(Json{{"eventTitle", "妈妈的生日"}, {"reminderDate", ss(isoLocal(t - 86400 * 30))}, {"reminderType", "SMS"},
                 {"reminderTypeText", "短信"}, {"status", "SENT"}, {"reminderDays", 1}, {"reminderTime", "09:00"},
                 {"reminderOrder", 1}, {"resultSummary", "短信已送达"}}.dump())});
    run(m_db, QStringLiteral("INSERT INTO usage (user_id, type, data) VALUES (?, 'SMS', ?)"),
        {userId, qs(Json{{"type", "SMS"}, {"amount", 1}, {"balanceBefore", 21}, {"balanceAfter", 20}, {"phone", "13800138000"},
                         {"eventId", birthday}, {"eventTitle", "妈妈的生日"}, {"status", "SENT"}, {"createdAt", ss(isoLocal(t - 86400 * 30))}}.dump())});
    say(QStringLiteral("created the demo account: sign in with 13800138000 / %1").arg(m_options.demoPassword));
}

// ---------------------------------------------------------------- tokens

QString DevService::issueToken(qint64 userId) const
{
    const qint64 iat = now();
    const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = b64url(QByteArray::fromStdString(Json{{"userId", userId}, {"iat", iat}, {"exp", iat + m_options.tokenLifetime}}.dump()));
    const QByteArray signature = b64url(QMessageAuthenticationCode::hash(header + '.' + payload, m_secret, QCryptographicHash::Sha256));
    return QString::fromLatin1(header + '.' + payload + '.' + signature);
}

std::optional<qint64> DevService::authenticate(const DevRequest &request) const
{
    const QString auth = request.header(QStringLiteral("authorization"));
    if (!auth.startsWith(QLatin1String("Bearer ")))
        return std::nullopt;
    const QList<QByteArray> parts = auth.mid(7).trimmed().toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray expected = b64url(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256));
    if (!constantTimeEquals(expected, parts[2]))
        return std::nullopt;
    try {
        const Json payload = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
        const auto userId = integer(payload, "userId");
        const auto exp = integer(payload, "exp");
        if (!userId || !exp || *exp <= now())
            return std::nullopt;
        if (!run(m_db, QStringLiteral("SELECT id FROM users WHERE id = ?"), {*userId}).next())
            return std::nullopt;
        return userId;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

Json DevService::userJson(qint64 id) const
{
    QSqlQuery q = run(m_db, QStringLiteral("SELECT id, username, phone, email, is_vip, vip_expire, sms, minutes, created_at, updated_at"
                                           " FROM users WHERE id = ?"), {id});
    if (!q.next())
        return nullptr;
    const qint64 expire = q.value(5).isNull() ? 0 : q.value(5).toLongLong();
    return Json{{"id", q.value(0).toLongLong()},
                {"username", ss(q.value(1).toString())},
                {"email", q.value(3).isNull() ? Json(nullptr) : Json(ss(q.value(3).toString()))},
                {"phone", q.value(2).isNull() ? Json(nullptr) : Json(ss(q.value(2).toString()))},
                {"avatar", nullptr},
                {"createdAt", ss(isoLocal(q.value(8).toLongLong()))},
                {"updatedAt", ss(isoLocal(q.value(9).toLongLong()))},
                {"isVip", q.value(4).toInt() == 1 && expire > now()},
                {"vipExpireTime", expire ? Json(ss(isoLocal(expire))) : Json(nullptr)},
                {"currentVipProductId", nullptr},
                {"remainingSmsCount", q.value(6).toLongLong()},
                {"remainingPhoneMinutes", q.value(7).toLongLong()}};
}

// ---------------------------------------------------------------- routes

void DevService::registerRoutes()
{
    auto bind = [this](DevResponse (DevService::*fn)(const DevRequest &)) {
        return [this, fn](const DevRequest &r) { return (this->*fn)(r); };
    };
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");
    m_http.route(post, QStringLiteral("/api/auth/login"), bind(&DevService::login));
    m_http.route(post, QStringLiteral("/api/auth/send-sms"), bind(&DevService::sendSms));
    m_http.route(post, QStringLiteral("/api/auth/register-with-sms"), bind(&DevService::registerWithSms));
    m_http.route(post, QStringLiteral("/api/auth/reset-password"), bind(&DevService::resetPassword));
    m_http.route(post, QStringLiteral("/api/auth/refresh"), bind(&DevService::refresh));
    m_http.route(get, QStringLiteral("/api/auth/me"), bind(&DevService::me));
    m_http.route(get, QStringLiteral("/api/user/findByUsername"), bind(&DevService::findByUsername));
    m_http.route(put, QStringLiteral("/api/auth/profile"), bind(&DevService::updateProfile));
    m_http.route(del, QStringLiteral("/api/auth/account"), bind(&DevService::deleteAccount));
    m_http.route(get, QStringLiteral("/api/user/getAll"), bind(&DevService::allUsers));
    m_http.route(post, QStringLiteral("/api/feedback"), bind(&DevService::feedback));
    m_http.route(get, QStringLiteral("/api/event/getActive/page"), bind(&DevService::eventPage));
    m_http.route(get, QStringLiteral("/api/event/get/([0-9]+)"), bind(&DevService::getEvent));
    m_http.route(post, QStringLiteral("/api/event/create"), bind(&DevService::createEvent));
    m_http.route(put, QStringLiteral("/api/event/update/([0-9]+)"), bind(&DevService::updateEvent));
    m_http.route(del, QStringLiteral("/api/event/delete/([0-9]+)"), bind(&DevService::deleteEvent));
    m_http.route(get, QStringLiteral("/api/event/calendar/days"), bind(&DevService::calendarDays));
    m_http.route(get, QStringLiteral("/api/event/calendar/events"), bind(&DevService::calendarEvents));
    m_http.route(get, QStringLiteral("/api/event/([0-9]+)/reminder-records"), bind(&DevService::reminderRecords));
    m_http.route(get, QStringLiteral("/api/usage/sms"), [this](const DevRequest &r) { return usage(r, QStringLiteral("SMS")); });
    m_http.route(get, QStringLiteral("/api/usage/voice"), [this](const DevRequest &r) { return usage(r, QStringLiteral("VOICE")); });
    m_http.route(get, QStringLiteral("/api/iap/records"), bind(&DevService::rechargeRecords));
    m_http.route(get, QStringLiteral("/api/alipay/products"), bind(&DevService::products));
    m_http.route(post, QStringLiteral("/api/alipay/order/app-create"), [this](const DevRequest &r) { return createOrder(r, false); });
    m_http.route(post, QStringLiteral("/api/alipay/order/qr-create"), [this](const DevRequest &r) { return createOrder(r, true); });
    m_http.route(get, QStringLiteral("/api/alipay/order/status"), bind(&DevService::orderStatus));
    m_http.route(post, QStringLiteral("/admin/orders/([A-Za-z0-9]+)/pay"), bind(&DevService::adminPay));
    m_http.route(get, QStringLiteral("/api/index/articleList/?"), bind(&DevService::articleList));
    m_http.route(get, QStringLiteral("/api/index/articleInfo/?"), bind(&DevService::articleInfo));
    m_http.route(get, QStringLiteral("/api/index"), bind(&DevService::document));
}

// ---------------------------------------------------------------- accounts

DevResponse DevService::login(const DevRequest &r)
{
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    const QString name = text(*body, "username").trimmed();
    const QString password = text(*body, "password");
    if (name.isEmpty() || password.isEmpty())
        return badRequest(QStringLiteral("请输入用户名和密码"));
    QSqlQuery q = run(m_db, QStringLiteral("SELECT id, password FROM users WHERE username = ? OR phone = ?"), {name, name});
    if (!q.next() || !verifyPassword(password, q.value(1).toString()))
        return DevResponse::error(401, QStringLiteral("用户名或密码错误"));
    return DevResponse::ok(Json{{"token", ss(issueToken(q.value(0).toLongLong()))}, {"tokenType", "Bearer"},
                                {"expiresIn", m_options.tokenLifetime}, {"message", "登录成功"}});
}

DevResponse DevService::sendSms(const DevRequest &r)
{
    const auto body = bodyObject(r);
    const QString phone = body ? text(*body, "phoneNumber") : QString();
    if (!isMobile(phone))
        return badRequest(QStringLiteral("请输入有效的手机号"));
    QSqlQuery last = run(m_db, QStringLiteral("SELECT MAX(sent_at) FROM sms_codes WHERE phone = ?"), {phone});
    if (last.next() && !last.value(0).isNull() && now() - last.value(0).toLongLong() < kCodeInterval)
        return DevResponse::error(429, QStringLiteral("发送过于频繁，请稍后再试"));
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    run(m_db, QStringLiteral("UPDATE sms_codes SET used = 1 WHERE phone = ?"), {phone});
    run(m_db, QStringLiteral("INSERT INTO sms_codes (phone, code, sent_at) VALUES (?, ?, ?)"), {phone, code, now()});
    m_lastCodes.insert(phone, code);
    say(QStringLiteral("SMS code for %1: %2 (valid for 5 minutes)").arg(phone, code));
    return DevResponse::ok(Json{{"message", "验证码发送成功"}});
}

namespace {
// Takes a valid, unused code of the number; false when there is none.
bool consumeCode(const QSqlDatabase &db, const QString &phone, const QString &code, qint64 now)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT rowid FROM sms_codes WHERE phone = ? AND code = ? AND used = 0 AND sent_at > ?"),
                      {phone, code, now - kCodeLifetime});
    if (!q.next())
        return false;
    run(db, QStringLiteral("UPDATE sms_codes SET used = 1 WHERE rowid = ?"), {q.value(0)});
    return true;
}
} // namespace

DevResponse DevService::registerWithSms(const DevRequest &r)
{
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    const QString name = text(*body, "username").trimmed();
    const QString password = text(*body, "password");
    const QString phone = text(*body, "phoneNumber");
    const QString code = text(*body, "verificationCode");
    if (name.size() < 3 || name.size() > 20)
        return badRequest(QStringLiteral("用户名长度应为3-20位"));
    if (!strongPassword(password))
        return badRequest(QStringLiteral("密码须为8-20位且包含字母和数字"));
    if (!isMobile(phone))
        return badRequest(QStringLiteral("请输入有效的手机号"));
    if (run(m_db, QStringLiteral("SELECT id FROM users WHERE username = ? OR phone = ? OR username = ?"), {name, phone, phone}).next())
        return badRequest(QStringLiteral("该手机号或用户名已注册"));
    if (!consumeCode(m_db, phone, code, now()))
        return badRequest(QStringLiteral("验证码错误或已过期"));
    run(m_db, QStringLiteral("INSERT INTO users (username, phone, password, created_at, updated_at) VALUES (?, ?, ?, ?, ?)"),
        {name, phone, hashPassword(password), now(), now()});
    say(QStringLiteral("registered %1").arg(name));
    return DevResponse::ok(Json{{"message", "用户注册成功"}});
}

DevResponse DevService::resetPassword(const DevRequest &r)
{
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    const QString phone = text(*body, "phoneNumber");
    const QString password = text(*body, "newPassword");
    if (!isMobile(phone))
        return badRequest(QStringLiteral("请输入有效的手机号"));
    if (password.size() < 8)
        return badRequest(QStringLiteral("密码长度至少8位"));
    if (!run(m_db, QStringLiteral("SELECT id FROM users WHERE phone = ?"), {phone}).next())
        return badRequest(QStringLiteral("该手机号未注册"));
    if (!consumeCode(m_db, phone, text(*body, "verificationCode"), now()))
        return badRequest(QStringLiteral("验证码错误或已过期"));
    run(m_db, QStringLiteral("UPDATE users SET password = ?, updated_at = ? WHERE phone = ?"), {hashPassword(password), now(), phone});
    return DevResponse::ok(Json{{"message", "密码重置成功"}});
}

DevResponse DevService::refresh(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    return DevResponse::ok(Json{{"token", ss(issueToken(*user))}, {"expiresIn", m_options.tokenLifetime}, {"message", "Token刷新成功"}});
}

DevResponse DevService::me(const DevRequest &r)
{
    const auto user = authenticate(r);
    return user ? DevResponse::ok(userJson(*user)) : unauthorized();
}

DevResponse DevService::findByUsername(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    // Only one's own account: the directory of others shows no contact data.
    QSqlQuery q = run(m_db, QStringLiteral("SELECT id FROM users WHERE username = ? AND id = ?"), {r.param(QStringLiteral("username")), *user});
    return q.next() ? DevResponse::ok(userJson(*user)) : notFound(QStringLiteral("用户"));
}

DevResponse DevService::updateProfile(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    if (body->contains("newPassword")) {
        QSqlQuery q = run(m_db, QStringLiteral("SELECT password FROM users WHERE id = ?"), {*user});
        if (!q.next() || !verifyPassword(text(*body, "oldPassword"), q.value(0).toString()))
            return badRequest(QStringLiteral("原密码错误"));
        if (!strongPassword(text(*body, "newPassword")))
            return badRequest(QStringLiteral("新密码须为8-20位且包含字母和数字"));
        run(m_db, QStringLiteral("UPDATE users SET password = ?, updated_at = ? WHERE id = ?"), {hashPassword(text(*body, "newPassword")), now(), *user});
        return DevResponse::ok(Json{{"message", "密码修改成功"}});
    }
    static const QRegularExpression email(QStringLiteral("^[\\w.+-]+@[\\w-]+(\\.[\\w-]+)+$"));
    const QString name = text(*body, "username").trimmed();
    const QString mail = text(*body, "email").trimmed();
    if (name.size() < 2)
        return badRequest(QStringLiteral("用户名至少2个字符"));
    if (!email.match(mail).hasMatch())
        return badRequest(QStringLiteral("请输入有效的邮箱地址"));
    if (run(m_db, QStringLiteral("SELECT id FROM users WHERE username = ? AND id <> ?"), {name, *user}).next())
        return badRequest(QStringLiteral("用户名已被占用"));
    run(m_db, QStringLiteral("UPDATE users SET username = ?, email = ?, updated_at = ? WHERE id = ?"), {name, mail, now(), *user});
    return DevResponse::ok(userJson(*user));
}

DevResponse DevService::deleteAccount(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    run(m_db, QStringLiteral("DELETE FROM users WHERE id = ?"), {*user});
    return DevResponse::ok(Json{{"message", "账号已注销"}});
}

DevResponse DevService::allUsers(const DevRequest &r)
{
    if (!authenticate(r))
        return unauthorized();
    Json list = Json::array();
    QSqlQuery q = run(m_db, QStringLiteral("SELECT id, username, created_at FROM users ORDER BY id"));
    while (q.next())
        list.push_back(Json{{"id", q.value(0).toLongLong()}, {"username", ss(q.value(1).toString())}, {"createdAt", ss(isoLocal(q.value(2).toLongLong()))}});
    return DevResponse::ok(list);
}

DevResponse DevService::feedback(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    const QString type = text(*body, "type");
    const QString content = text(*body, "content").trimmed();
    if (!QStringList({"suggestion", "bug", "complaint", "other"}).contains(type))
        return badRequest(QStringLiteral("反馈类型无效"));
    if (content.size() < 5 || content.size() > 500)
        return badRequest(QStringLiteral("反馈内容应为5-500个字"));
    const qint64 id = run(m_db, QStringLiteral("INSERT INTO feedback (user_id, type, content, contact, created_at) VALUES (?, ?, ?, ?, ?)"),
                          {*user, type, content, text(*body, "contact"), now()})
                          .lastInsertId()
                          .toLongLong();
    return DevResponse::ok(Json{{"message", "反馈提交成功"}, {"data", {{"id", id}}}});
}

// ---------------------------------------------------------------- events

std::vector<std::pair<qint64, Json>> DevService::eventsOf(qint64 userId) const
{
    std::vector<std::pair<qint64, Json>> out;
    QSqlQuery q = run(m_db, QStringLiteral("SELECT id, data, created_at, updated_at FROM events WHERE user_id = ? ORDER BY id"), {userId});
    while (q.next()) {
        Json e = Json::parse(q.value(1).toString().toStdString());
        e["createdAt"] = ss(isoLocal(q.value(2).toLongLong()));
        e["updatedAt"] = ss(isoLocal(q.value(3).toLongLong()));
        out.emplace_back(q.value(0).toLongLong(), std::move(e));
    }
    return out;
}

std::optional<Json> DevService::loadEvent(qint64 id, qint64 userId) const
{
    for (auto &[eventId, e] : eventsOf(userId)) {
        if (eventId == id)
            return e;
    }
    return std::nullopt;
}

namespace {
// The first solar date of an event: its full date, or (without a year) the
// date in the year it was created.
std::optional<QDate> baseDate(const Json &e)
{
    const int createdYear = QDateTime::fromString(text(e, "createdAt"), Qt::ISODate).date().year();
    if (integer(e, "lunarMonth") && integer(e, "lunarDay")) {
        const int year = int(integer(e, "lunarYear").value_or(createdYear));
        return LunarCalendar::solarDateOf(year, int(*integer(e, "lunarMonth")), int(*integer(e, "lunarDay")));
    }
    if (integer(e, "solarMonth") && integer(e, "solarDay")) {
        const QDate d(int(integer(e, "solarYear").value_or(createdYear)), int(*integer(e, "solarMonth")), int(*integer(e, "solarDay")));
        return d.isValid() ? std::optional(d) : std::nullopt;
    }
    return std::nullopt;
}
} // namespace

bool DevService::occursOn(const Json &e, const QDate &day, bool showDaily) const
{
    const auto base = baseDate(e);
    if (!base)
        return false;
    QString type = text(e, "repeatType");
    const qint64 n = std::max<qint64>(1, integer(e, "repeatInterval").value_or(0));
    const bool hasYear = integer(e, "lunarMonth") ? integer(e, "lunarYear").has_value() : integer(e, "solarYear").has_value();
    if ((type.isEmpty() || type == QLatin1String("NONE")) && !hasYear)
        type = QStringLiteral("YEARLY"); // a date without a year comes back every year
    if (day < *base)
        return false;
    const qint64 days = base->daysTo(day);
    if (type == QLatin1String("DAILY"))
        return showDaily && days % n == 0;
    if (type == QLatin1String("WEEKLY"))
        return days % (7 * n) == 0;
    if (type == QLatin1String("MONTHLY")) {
        const int months = (day.year() - base->year()) * 12 + day.month() - base->month();
        return day.day() == base->day() && months % n == 0;
    }
    if (type == QLatin1String("YEARLY")) {
        if (integer(e, "lunarMonth")) {
            const int m = int(*integer(e, "lunarMonth")), d = int(*integer(e, "lunarDay"));
            const int baseYear = int(integer(e, "lunarYear").value_or(base->year()));
            for (int ly : {day.year() - 1, day.year()}) {
                if (LunarCalendar::solarDateOf(ly, m, d) == day && (ly - baseYear) % n == 0)
                    return true;
            }
            return false;
        }
        return day.month() == base->month() && day.day() == base->day() && (day.year() - base->year()) % n == 0;
    }
    return day == *base;
}

std::optional<QDate> DevService::nextOccurrence(const Json &e, const QDate &from) const
{
    for (QDate d = from; d < from.addYears(3); d = d.addDays(1)) {
        if (occursOn(e, d, true))
            return d;
    }
    return std::nullopt;
}

Json DevService::eventJson(const Json &stored, qint64 id) const
{
    Json e = Json::object();
    e["id"] = id;
    for (const char *key : {"title", "description", "category", "solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth",
                            "lunarDay", "repeatType", "repeatInterval", "status", "userId", "createdAt", "updatedAt"}) {
        e[key] = stored.contains(key) ? stored[key] : Json(nullptr);
    }
    e["tag"] = "";
    const QDate today = QDateTime::fromSecsSinceEpoch(now()).date();
    const auto next = nextOccurrence(stored, today);
    Json configs = Json::array();
    QStringList summary;
    int order = 0;
    for (const Json &c : stored.value("reminderConfigs", Json::array())) {
        Json out = c;
        out["id"] = id * 100 + (++order);
        out["eventId"] = id;
        const char *type = c.value("sendSms", 0) == 1 ? "sms" : c.value("sendVoice", 0) == 1 ? "voice"
                          : c.value("sendEmail", 0) == 1 ? "email" : c.value("sendWechat", 0) == 1 ? "wechat" : "app";
        out["type"] = type;
        out.erase("sendAppPush");
        configs.push_back(out);
        const int days = c.value("reminderDays", 0);
        summary << (days == 0 ? QStringLiteral("当天") : QStringLiteral("提前%1天").arg(days)) + QLatin1Char(' ')
                       + qs(c.value("reminderTime", std::string("09:00")));
    }
    e["reminderConfigs"] = configs;
    e["customDataList"] = stored.value("customDataList", Json::array());
    e["reminder"] = ss(summary.join(QStringLiteral("；")));
    if (next) {
        const qint64 days = today.daysTo(*next);
        e["daysDisplayText"] = days == 0 ? std::string("就是今天") : ss(QStringLiteral("还有 %1 天").arg(days));
        QDate remindOn = *next;
        QString time = QStringLiteral("09:00");
        if (!configs.empty()) {
            remindOn = next->addDays(-configs[0].value("reminderDays", 0));
            time = qs(configs[0].value("reminderTime", std::string("09:00")));
        }
        e["nextReminderDate"] = ss(remindOn.toString(Qt::ISODate) + QLatin1Char('T') + time + QStringLiteral(":00"));
    } else if (const auto base = baseDate(stored)) {
        e["daysDisplayText"] = ss(QStringLiteral("已过去 %1 天").arg(base->daysTo(today)));
    }
    return e;
}

std::optional<QString> DevService::validateEvent(const Json &b) const
{
    if (!b.contains("title") || !b["title"].is_string() || QString::fromStdString(b["title"].get<std::string>()).trimmed().isEmpty())
        return QStringLiteral("请输入事件标题");
    if (b["title"].get<std::string>().size() > 300)
        return QStringLiteral("事件标题过长");
    for (const char *key : {"category", "solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth", "lunarDay", "repeatInterval"}) {
        if (b.contains(key) && !b[key].is_null() && !b[key].is_number_integer())
            return QStringLiteral("字段 %1 应为整数").arg(QLatin1String(key));
    }
    const auto category = integer(b, "category");
    if (category && (*category < 1 || *category > 6))
        return QStringLiteral("事件分类无效");
    const bool solar = integer(b, "solarMonth") && integer(b, "solarDay");
    const bool lunar = integer(b, "lunarMonth") && integer(b, "lunarDay");
    if (solar == lunar)
        return QStringLiteral("请选择阳历或农历日期");
    const qint64 month = *integer(b, solar ? "solarMonth" : "lunarMonth");
    const qint64 day = *integer(b, solar ? "solarDay" : "lunarDay");
    if (month < 1 || month > 12 || day < 1 || day > (solar ? 31 : 30))
        return QStringLiteral("日期无效");
    const QString repeat = text(b, "repeatType");
    if (!QStringList({"NONE", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"}).contains(repeat))
        return QStringLiteral("重复类型无效");
    if (integer(b, "repeatInterval").value_or(0) < 0)
        return QStringLiteral("重复间隔无效");
    static const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    if (b.contains("reminderConfigs")) {
        if (!b["reminderConfigs"].is_array())
            return QStringLiteral("提醒配置格式错误");
        for (const Json &c : b["reminderConfigs"]) {
            if (!c.is_object() || !time.match(text(c, "reminderTime")).hasMatch() || integer(c, "reminderDays").value_or(-1) < 0)
                return QStringLiteral("提醒配置无效");
        }
    }
    if (b.contains("customDataList") && !b["customDataList"].is_array())
        return QStringLiteral("自定义信息格式错误");
    return std::nullopt;
}

namespace {
// The stored form of an event: only the keys the service keeps.
Json storedEvent(const Json &b, qint64 userId)
{
    Json e = Json::object();
    for (const char *key : {"title", "description", "category", "solarYear", "solarMonth", "solarDay", "lunarYear", "lunarMonth",
                            "lunarDay", "repeatType", "repeatInterval"}) {
        e[key] = b.contains(key) ? b[key] : Json(nullptr);
    }
    e["status"] = b.contains("status") && b["status"].is_string() ? b["status"] : Json("ACTIVE");
    e["userId"] = userId;
    e["reminderConfigs"] = b.value("reminderConfigs", Json::array());
    Json custom = Json::array();
    for (const Json &c : b.value("customDataList", Json::array())) {
        if (!c.is_object())
            continue;
        Json kept{{"dataKey", c.value("dataKey", "")}, {"dataValue", c.value("dataValue", "")},
                  {"dataOrder", c.value("dataOrder", 0)}, {"dataType", c.value("dataType", "text")}};
        custom.push_back(kept);
    }
    e["customDataList"] = custom;
    return e;
}
} // namespace

DevResponse DevService::eventPage(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    if (r.param(QStringLiteral("userId")).toLongLong() != *user)
        return DevResponse::error(403, QStringLiteral("没有权限执行此操作"));
    bool pageOk = false, sizeOk = false;
    const int page = r.param(QStringLiteral("page")).toInt(&pageOk);
    const int size = r.param(QStringLiteral("size")).toInt(&sizeOk);
    if (!pageOk || !sizeOk || page < 0 || size < 1 || size > 100)
        return badRequest(QStringLiteral("分页参数无效"));
    const QString search = r.param(QStringLiteral("search"));
    const bool hasCategory = r.hasParam(QStringLiteral("category"));
    const qint64 category = r.param(QStringLiteral("category")).toLongLong();
    const QDate today = QDateTime::fromSecsSinceEpoch(now()).date();

    std::vector<std::pair<qint64, Json>> matched;
    for (auto &[id, e] : eventsOf(*user)) {
        if (text(e, "status") != QLatin1String("ACTIVE"))
            continue;
        if (!search.isEmpty() && !text(e, "title").contains(search, Qt::CaseInsensitive))
            continue;
        if (hasCategory && integer(e, "category").value_or(0) != category)
            continue;
        matched.emplace_back(id, std::move(e));
    }
    // Soonest first; events without a coming date last, newest first.
    std::vector<std::tuple<qint64, qint64, Json>> ordered;
    for (auto &[id, e] : matched) {
        const auto next = nextOccurrence(e, today);
        ordered.emplace_back(next ? today.daysTo(*next) : 1'000'000, -id, std::move(e));
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    Json content = Json::array();
    const qint64 total = qint64(ordered.size());
    for (qint64 i = qint64(page) * size; i < std::min(total, qint64(page + 1) * size); ++i)
        content.push_back(eventJson(std::get<2>(ordered[size_t(i)]), -std::get<1>(ordered[size_t(i)])));
    return DevResponse::ok(Json{{"content", content}, {"page", page}, {"size", size}, {"totalElements", total},
                                {"totalPages", (total + size - 1) / size}, {"hasNext", qint64(page + 1) * size < total}});
}

DevResponse DevService::getEvent(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const qint64 id = r.args.value(0).toLongLong();
    const auto e = loadEvent(id, *user);
    return e ? DevResponse::ok(eventJson(*e, id)) : notFound(QStringLiteral("事件"));
}

DevResponse DevService::createEvent(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    if (const auto problem = validateEvent(*body))
        return badRequest(*problem);
    if (integer(*body, "userId").value_or(*user) != *user)
        return DevResponse::error(403, QStringLiteral("没有权限执行此操作"));
    const Json stored = storedEvent(*body, *user);
    const qint64 id = run(m_db, QStringLiteral("INSERT INTO events (user_id, data, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                          {*user, qs(stored.dump()), now(), now()}).lastInsertId().toLongLong();
    return DevResponse::ok(eventJson(*loadEvent(id, *user), id));
}

DevResponse DevService::updateEvent(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const qint64 id = r.args.value(0).toLongLong();
    const auto old = loadEvent(id, *user);
    if (!old)
        return notFound(QStringLiteral("事件"));
    const auto body = bodyObject(r);
    if (!body)
        return badRequest(QStringLiteral("请求格式错误"));
    if (const auto problem = validateEvent(*body))
        return badRequest(*problem);
    Json stored = storedEvent(*body, *user);
    // Without deleteOldCustomFields the old entries stay and the new ones ("isNew") are added.
    if (!body->value("deleteOldCustomFields", false)) {
        Json merged = old->value("customDataList", Json::array());
        for (const Json &c : body->value("customDataList", Json::array())) {
            if (c.is_object() && c.value("isNew", false))
                merged.push_back(Json{{"dataKey", c.value("dataKey", "")}, {"dataValue", c.value("dataValue", "")},
                                      {"dataOrder", merged.size()}, {"dataType", c.value("dataType", "text")}});
        }
        stored["customDataList"] = merged;
    }
    run(m_db, QStringLiteral("UPDATE events SET data = ?, updated_at = ? WHERE id = ? AND user_id = ?"),
        {qs(stored.dump()), now(), id, *user});
    return DevResponse::ok(eventJson(*loadEvent(id, *user), id));
}

DevResponse DevService::deleteEvent(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const qint64 id = r.args.value(0).toLongLong();
    if (!loadEvent(id, *user))
        return notFound(QStringLiteral("事件"));
    run(m_db, QStringLiteral("DELETE FROM events WHERE id = ? AND user_id = ?"), {id, *user});
    return DevResponse::ok(Json{{"message", "删除成功"}});
}

DevResponse DevService::calendarDays(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const int year = r.param(QStringLiteral("year")).toInt();
    const int month = r.param(QStringLiteral("month")).toInt();
    if (year < 1900 || year > 2100 || month < 1 || month > 12)
        return badRequest(QStringLiteral("日期参数无效"));
    const bool showDaily = r.param(QStringLiteral("showDailyData")) == QLatin1String("true");
    const auto events = eventsOf(*user);
    Json days = Json::array();
    for (QDate d(year, month, 1); d.month() == month; d = d.addDays(1)) {
        for (const auto &[id, e] : events) {
            if (text(e, "status") == QLatin1String("ACTIVE") && occursOn(e, d, showDaily)) {
                days.push_back(d.day());
                break;
            }
        }
    }
    return DevResponse::ok(Json{{"days", days}, {"month", month}, {"year", year}});
}

DevResponse DevService::calendarEvents(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const QDate day(r.param(QStringLiteral("year")).toInt(), r.param(QStringLiteral("month")).toInt(), r.param(QStringLiteral("day")).toInt());
    if (!day.isValid())
        return badRequest(QStringLiteral("日期参数无效"));
    const bool showDaily = r.param(QStringLiteral("showDailyData")) == QLatin1String("true");
    Json list = Json::array();
    for (const auto &[id, e] : eventsOf(*user)) {
        if (text(e, "status") == QLatin1String("ACTIVE") && occursOn(e, day, showDaily))
            list.push_back(eventJson(e, id));
    }
    return DevResponse::ok(list);
}

DevResponse DevService::reminderRecords(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const qint64 id = r.args.value(0).toLongLong();
    if (!loadEvent(id, *user))
        return notFound(QStringLiteral("事件"));
    Json list = Json::array();
    QSqlQuery q = run(m_db, QStringLiteral("SELECT id, data FROM reminder_records WHERE event_id = ? ORDER BY id DESC"), {id});
    while (q.next()) {
        Json rec = Json::parse(q.value(1).toString().toStdString());
        rec["id"] = q.value(0).toLongLong();
        rec["eventId"] = id;
        list.push_back(rec);
    }
    return DevResponse::ok(list);
}

// ---------------------------------------------------------------- records

namespace {
DevResponse recordPage(const QSqlDatabase &db, const QString &table, qint64 user, const QString &type, const DevRequest &r)
{
    const int page = std::max(0, r.param(QStringLiteral("page")).toInt());
    const int size = std::clamp(r.param(QStringLiteral("size")).toInt(), 1, 100);
    // The table name comes from our own code, never from the request.
    QString sql = QStringLiteral("SELECT id, data FROM %1 WHERE user_id = ?").arg(table);
    QVariantList values{user};
    if (!type.isEmpty()) {
        sql += QStringLiteral(" AND type = ?");
        values << type;
    }
    std::vector<Json> all;
    QSqlQuery q = run(db, sql + QStringLiteral(" ORDER BY id DESC"), values);
    while (q.next()) {
        Json rec = Json::parse(q.value(1).toString().toStdString());
        rec["id"] = q.value(0).toLongLong();
        rec["userId"] = user;
        all.push_back(rec);
    }
    const qint64 total = qint64(all.size());
    Json content = Json::array();
    for (qint64 i = qint64(page) * size; i < std::min(total, qint64(page + 1) * size); ++i)
        content.push_back(all[size_t(i)]);
    return DevResponse::ok(Json{{"content", content}, {"page", page}, {"size", size}, {"totalElements", total},
                                {"totalPages", std::max<qint64>(1, (total + size - 1) / size)},
                                {"hasNext", qint64(page + 1) * size < total}, {"hasPrevious", page > 0}});
}
} // namespace

DevResponse DevService::usage(const DevRequest &r, const QString &type)
{
    const auto user = authenticate(r);
    return user ? recordPage(m_db, QStringLiteral("usage"), *user, type, r) : unauthorized();
}

DevResponse DevService::rechargeRecords(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const QString type = r.param(QStringLiteral("type")).toUpper();
    if (!type.isEmpty() && !QStringList({"VIP", "SMS", "VOICE"}).contains(type))
        return badRequest(QStringLiteral("记录类型无效"));
    return recordPage(m_db, QStringLiteral("recharge"), *user, type, r);
}

// ---------------------------------------------------------------- payments

DevResponse DevService::products(const DevRequest &r)
{
    if (!authenticate(r))
        return unauthorized();
    Json list = Json::array();
    for (const Product &p : kProducts)
        list.push_back(Json{{"productId", p.id}, {"type", p.type}, {"amount", p.amount}, {"vipDays", p.vipDays}, {"price", p.price}, {"title", p.title}});
    return DevResponse::ok(list);
}

DevResponse DevService::createOrder(const DevRequest &r, bool qr)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    const auto body = bodyObject(r);
    const Product *product = body ? productOf(text(*body, "productId")) : nullptr;
    if (!product)
        return DevResponse::ok(Json{{"success", false}, {"message", "商品不存在"}});
    const QString orderNo = QStringLiteral("VT%1%2").arg(now()).arg(QRandomGenerator::system()->bounded(100000, 999999));
    run(m_db, QStringLiteral("INSERT INTO orders (order_no, user_id, product_id, status, created_at) VALUES (?, ?, ?, 'WAIT_BUYER_PAY', ?)"),
        {orderNo, *user, QString::fromLatin1(product->id), now()});
    say(QStringLiteral("order %1 for %2 created; pay it with: curl -X POST http://127.0.0.1:%3/admin/orders/%1/pay")
            .arg(orderNo, QString::fromLatin1(product->id)).arg(port()));
    if (m_options.autoPaySeconds >= 0)
        QTimer::singleShot(m_options.autoPaySeconds * 1000, this, [this, orderNo] { payOrder(orderNo); });
    Json answer{{"success", true}, {"orderNo", ss(orderNo)}};
    if (qr)
        answer["qrCode"] = ss(QStringLiteral("https://qr.alipay.invalid/devserver/") + orderNo);
    else
        answer["orderString"] = ss(QStringLiteral("app_id=devserver&out_trade_no=%1&total_amount=%2").arg(orderNo, QString::fromLatin1(product->price)));
    return DevResponse::ok(answer);
}

bool DevService::payOrder(const QString &orderNo)
{
    QSqlQuery q = run(m_db, QStringLiteral("SELECT user_id, product_id FROM orders WHERE order_no = ? AND status = 'WAIT_BUYER_PAY'"), {orderNo});
    if (!q.next())
        return false;
    const qint64 user = q.value(0).toLongLong();
    const Product *p = productOf(q.value(1).toString());
    run(m_db, QStringLiteral("UPDATE orders SET status = 'TRADE_SUCCESS' WHERE order_no = ?"), {orderNo});
    Json record{{"productId", p->id}, {"type", p->type}, {"amount", p->type == std::string("VIP") ? p->vipDays : p->amount},
                {"alipayTradeNo", ss(orderNo)}, {"channel", "ALIPAY"}, {"status", "SUCCESS"}, {"purchaseDate", ss(isoLocal(now()))}};
    if (QLatin1String(p->type) == QLatin1String("VIP")) {
        QSqlQuery u = run(m_db, QStringLiteral("SELECT vip_expire FROM users WHERE id = ?"), {user});
        const qint64 from = u.next() ? std::max(now(), u.value(0).toLongLong()) : now();
        const qint64 until = from + qint64(p->vipDays) * 86400;
        run(m_db, QStringLiteral("UPDATE users SET is_vip = 1, vip_expire = ? WHERE id = ?"), {until, user});
        record["expiresDate"] = ss(isoLocal(until));
    } else if (QLatin1String(p->type) == QLatin1String("SMS")) {
        run(m_db, QStringLiteral("UPDATE users SET sms = sms + ? WHERE id = ?"), {p->amount, user});
    } else {
        run(m_db, QStringLiteral("UPDATE users SET minutes = minutes + ? WHERE id = ?"), {p->amount, user});
    }
    run(m_db, QStringLiteral("INSERT INTO recharge (user_id, type, data) VALUES (?, ?, ?)"), {user, QString::fromLatin1(p->type), qs(record.dump())});
    say(QStringLiteral("order %1 paid").arg(orderNo));
    return true;
}

DevResponse DevService::orderStatus(const DevRequest &r)
{
    const auto user = authenticate(r);
    if (!user)
        return unauthorized();
    QSqlQuery q = run(m_db, QStringLiteral("SELECT status FROM orders WHERE order_no = ? AND user_id = ?"),
                      {r.param(QStringLiteral("orderNo")), *user});
    if (!q.next())
        return DevResponse::ok(Json{{"success", false}, {"message", "订单不存在"}});
    const QString status = q.value(0).toString();
    return DevResponse::ok(Json{{"success", true}, {"paid", status == QLatin1String("TRADE_SUCCESS")}, {"status", ss(status)}});
}

DevResponse DevService::adminPay(const DevRequest &r)
{
    if (!r.peer.isLoopback())
        return DevResponse::error(403, QStringLiteral("仅限本机"));
    return payOrder(r.args.value(0)) ? DevResponse::ok(Json{{"message", "已支付"}}) : notFound(QStringLiteral("待支付订单"));
}

// ---------------------------------------------------------------- content host

DevResponse DevService::articleList(const DevRequest &r)
{
    const int category = r.param(QStringLiteral("id")).toInt();
    const int page = std::max(1, r.param(QStringLiteral("page")).toInt());
    const int limit = std::clamp(r.param(QStringLiteral("limit")).toInt(), 1, 50);
    std::vector<const Article *> matching;
    for (const Article &a : articles()) {
        if (a.category == category)
            matching.push_back(&a);
    }
    if (matching.empty())
        return DevResponse::ok(Json{{"code", 1}, {"msg", "分类不存在"}, {"data", nullptr}});
    Json list = Json::array();
    for (size_t i = size_t(page - 1) * limit; i < std::min(matching.size(), size_t(page) * limit); ++i) {
        Json item{{"id", matching[i]->id}, {"title", ss(matching[i]->title)}};
        if (!matching[i]->desc.isEmpty())
            item["desc"] = ss(matching[i]->desc);
        list.push_back(item);
    }
    const int pages = int((matching.size() + limit - 1) / limit);
    return DevResponse::ok(Json{{"code", 0}, {"msg", ""}, {"data", {{"list", list}, {"total", pages}}}});
}

DevResponse DevService::articleInfo(const DevRequest &r)
{
    const int id = r.param(QStringLiteral("id")).toInt();
    for (const Article &a : articles()) {
        if (a.id == id)
            return DevResponse::ok(Json{{"code", 0}, {"msg", ""}, {"data", {{"info", {{"id", a.id}, {"title", ss(a.title)}, {"content", ss(a.content)}}}}}});
    }
    return DevResponse::ok(Json{{"code", 1}, {"msg", "文章不存在"}, {"data", nullptr}});
}

DevResponse DevService::document(const DevRequest &r)
{
    const QString id = r.param(QStringLiteral("id"));
    QString html;
    if (id == QLatin1String("1"))
        html = QStringLiteral("<h3>Vantelo 用户协议</h3><p>欢迎使用 Vantelo。本服务为您记录重要日子并按您的设置发送提醒。</p>"
                              "<p>您应妥善保管账号和密码；短信和电话提醒会消耗账户中的额度。</p>");
    else if (id == QLatin1String("2"))
        html = QStringLiteral("<h3>Vantelo 隐私政策</h3><p>我们只收集提供提醒服务所需的信息：手机号、邮箱和您记录的事件。</p>"
                              "<p>我们不会向第三方出售您的信息。&nbsp;如需注销账号，可在“资料修改”中操作。</p>");
    else
        return DevResponse::error(404, QStringLiteral("文档不存在"));
    return DevResponse::ok(Json{{"code", 0}, {"msg", ""}, {"data", {{"info", {{"id", id.toInt()}, {"content", ss(html)}}}}}});
}
