// Accounts and tokens: sign-in, SMS codes, registration, password reset and
// change, the current user, profile and account deletion, the user directory
// and feedback.
#include "BodyJson.h"
#include "DevContext.h"
#include "DevRoutes.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace {
// consumeCode ignores codes sent longer ago than this; the log line in sendSms states five minutes
// in text, so it must change along with this value.
constexpr qint64 kCodeLifetime = 300; // seconds an SMS code stays valid
// Measured from the number's newest sent_at, whether used or not, so using a code does not shorten
// the wait for the next one.
constexpr qint64 kCodeInterval = 60;  // seconds between two codes for one number
// Longer names are refused before any lookup, so no throttle key is ever built from them.
constexpr qsizetype kMaxLoginName = 50;

// Shared by registration and the profile update, both of which refuse a mobile-shaped name unless
// it is the caller's own number.
const QString kNumberAsName = QStringLiteral("用户名不能是手机号（本人手机号除外）");

// Address throttles key on the peer address alone, so every caller behind one address shares the
// same budgets.
QString addressKey(const DevRequest &r) { return r.peer.toString(); }

// Returns at once only when the UTF-8 lengths differ; otherwise it ORs every byte difference over
// the whole length, so the loop does not stop at the first mismatch.
bool sameText(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8(), y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

// Takes the number's newest live code when it matches. A wrong guess counts
// against the code, which dies after a few.
bool consumeCode(const DevContext &c, const QSqlDatabase &db, const QString &phone, const QString &code)
{
    // Only unused codes younger than kCodeLifetime qualify; rowid breaks the tie when two codes
    // share a second.
    QSqlQuery q = run(db, QStringLiteral("SELECT rowid, code, failures FROM sms_codes WHERE phone = ? AND used = 0 AND sent_at > ?"
                                         " ORDER BY sent_at DESC, rowid DESC LIMIT 1"),
                      {phone, c.now() - kCodeLifetime});
    if (!q.next())
        return false;
    const QVariant row = q.value(0);
    // A match marks the row used, so each code works once.
    if (sameText(q.value(1).toString(), code)) {
        run(db, QStringLiteral("UPDATE sms_codes SET used = 1 WHERE rowid = ?"), {row});
        return true;
    }
    // Example: with wrongTriesPerCode at 3, the third wrong guess writes failures 3 and used 1,
    // and the right code is refused afterwards.
    const int failures = q.value(2).toInt() + 1;
    run(db, QStringLiteral("UPDATE sms_codes SET failures = ?, used = ? WHERE rowid = ?"),
        {failures, failures >= c.options.throttle.wrongTriesPerCode ? 1 : 0, row});
    return false;
}

// Counts a code check of the number and of the caller; false when either has too many.
bool mayCheckCode(DevContext &c, const DevRequest &r, const QString &phone)
{
    const ThrottleLimits &t = c.options.throttle;
    return c.throttles.codeAddresses.take(QStringLiteral("check:") + addressKey(r), t.codeChecksPerAddress, t.window, c.now())
        && c.throttles.codeNumbers.take(QStringLiteral("check:") + phone, t.codeChecksPerNumber, t.window, c.now());
}

// The account a sign-in names: by mobile number first, then by user name, so a
// name can never stand in front of the number's owner.
std::pair<qint64, QString> accountNamed(const DevContext &c, const QString &name)
{
    // Both lookups run in one transaction. The first query that finds a row returns it, and (0,
    // empty) means no account.
    return c.store.transaction([&](QSqlDatabase &db) {
        for (const char *sql : {"SELECT id, password FROM users WHERE phone = ?", "SELECT id, password FROM users WHERE username = ?"}) {
            QSqlQuery q = run(db, QString::fromLatin1(sql), {name});
            if (q.next())
                return std::pair(q.value(0).toLongLong(), q.value(1).toString());
        }
        return std::pair(qint64(0), QString());
    });
}

// Under a minute shows seconds; otherwise it rounds up to whole minutes, so 61 s shows 2 and 120 s
// also shows 2.
QString waitText(qint64 seconds)
{
    return seconds < 60 ? QStringLiteral("登录失败次数过多，请%1秒后再试").arg(seconds)
                        : QStringLiteral("登录失败次数过多，请%1分钟后再试").arg((seconds + 59) / 60);
}

// Validates the body, resolves the account and passes three throttles on the calling thread. The
// password comparison, throttle bookkeeping and token issue all happen later in a job on the
// hashing pool, which sends the reply.
DevResponse login(DevContext &c, const DevRequest &r)
{
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    // Only the name is trimmed; the password is compared exactly as sent.
    const QString name = body::textOr(b, "username").trimmed();
    const QString password = body::textOr(b, "password");
    if (name.isEmpty() || password.isEmpty())
        return badRequest(QStringLiteral("请输入用户名和密码"));
    // No account has a longer name (the app refuses one too): it never becomes a key.
    if (name.size() > kMaxLoginName)
        return badRequest(QStringLiteral("用户名长度不能超过50个字符"));
    const ThrottleLimits &t = c.options.throttle;
    const auto account = accountNamed(c, name);
    const qint64 id = account.first;
    const QString stored = account.second;
    // Failures count against the account, however it was named; an unknown name counts by itself.
    Throttle &failures = id ? c.throttles.accounts : c.throttles.names;
    // Unknown names are case-folded, so "Bob" and "bob" share one counter.
    const QString accountKey = id ? QString::number(id) : name.toCaseFolded();
    const QString address = addressKey(r);
    // The user: and name: prefixes keep a numeric unknown name from colliding with an account id.
    const QString pairKey = (id ? QStringLiteral("user:") : QStringLiteral("name:")) + accountKey + QLatin1Char('@') + address;
    const qint64 now = c.now();
    // Every attempt takes an address slot up front. Delay refusals, successful sign-ins and
    // attempts never compared give it back, so only wrong passwords stay charged.
    if (!c.throttles.loginAddresses.take(address, t.loginFailuresPerAddress, t.window, now))
        return tooMany(QStringLiteral("登录失败次数过多，请%1分钟后再试").arg((t.window + 59) / 60));
    // The account's delay holds every address. The address that failed waits
    // twice as long, from one failure later: whoever else tries (the owner)
    // has the account's next turn before the guesser is back.
    const Throttle::Delay accountDelay{t.loginFailuresPerAccount, 1, t.loginDelayCap, t.window};
    const Throttle::Delay pairDelay{t.loginFailuresPerAccount + 1, 4, 2 * t.loginDelayCap, t.window};
    // When the account is delayed, the pair is only peeked, so this refused try does not enter it,
    // and the longer of the two waits is reported.
    qint64 wait = failures.enter(accountKey, accountDelay, now);
    if (wait) {
        wait = std::max(wait, c.throttles.pairs.peek(pairKey, pairDelay, now));
    } else if ((wait = c.throttles.pairs.enter(pairKey, pairDelay, now))) {
        // The account admitted the try but the pair refused it, so the account entry made just
        // above is withdrawn.
        failures.cancel(accountKey);
    }
    if (wait) {
        c.throttles.loginAddresses.giveBack(address);
        return tooMany(waitText(wait));
    }
    // The key is derived on the hashing pool; no worker waits for it.
    return DevResponse::handOff([&c, &failures, password, stored, id, accountKey, pairKey, address](std::shared_ptr<DevReply> reply) {
        // Undoes all three charges for an attempt whose password was never compared, so a dropped
        // client or a full pool costs no turn.
        auto neverTried = [&c, &failures, accountKey, pairKey, address] {
            failures.cancel(accountKey);
            c.throttles.pairs.cancel(pairKey);
            c.throttles.loginAddresses.giveBack(address);
        };
        if (c.options.beforeKeyDerivation)
            c.options.beforeKeyDerivation();
        // The job is keyed by the caller's address. It receives live=false when its client is
        // gone, and returning nullopt sends nothing.
        const bool queued = c.hashing.submit(address, reply, [&c, &failures, password, stored, id, accountKey, pairKey, address, neverTried](bool live) -> std::optional<DevResponse> {
            if (!live) {
                neverTried(); // its client has gone: nothing is derived for it
                return std::nullopt;
            }
            bool ok = false;
            // If the comparison throws, both entries are closed as failures before the exception
            // propagates, so an error cannot leave the account entered.
            try {
                ok = c.passwordMatches(password, stored);
            } catch (...) {
                failures.leave(accountKey, false, c.now());
                c.throttles.pairs.leave(pairKey, false, c.now());
                throw;
            }
            failures.leave(accountKey, ok, c.now());
            c.throttles.pairs.leave(pairKey, ok, c.now());
            if (!ok)
                return DevResponse::error(401, QStringLiteral("用户名或密码错误"));
            // Only success returns the address slot; a wrong password keeps it charged.
            c.throttles.loginAddresses.giveBack(address);
            // Each sign-in creates its own session, and the token names it, so sessions can be
            // revoked one device at a time.
            const QString session = c.store.transaction([&](QSqlDatabase &db) { return c.newSession(db, id); });
            return DevResponse::ok(Json{{"token", ss(c.issueToken(id, session))}, {"tokenType", "Bearer"},
                                        {"expiresIn", c.options.tokenLifetime}, {"message", "登录成功"}});
        });
        // With the pool full, the charges are undone and a 503 is sent at once.
        if (!queued) {
            neverTried();
            reply->send(DevResponse::error(503, QStringLiteral("服务器繁忙，请稍后再试")));
        }
    });
}

DevResponse sendSms(DevContext &c, const DevRequest &r)
{
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    const QString phone = body::textOr(b, "phoneNumber");
    if (!isMobile(phone))
        return badRequest(QStringLiteral("请输入有效的手机号"));
    // Looks at the number's newest send, used or not. Because || short-circuits, a send that is
    // too soon is refused before either throttle is charged.
    const bool tooSoon = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery last = run(db, QStringLiteral("SELECT MAX(sent_at) FROM sms_codes WHERE phone = ?"), {phone});
        return last.next() && !last.value(0).isNull() && c.now() - last.value(0).toLongLong() < kCodeInterval;
    });
    const ThrottleLimits &t = c.options.throttle;
    if (tooSoon || !c.throttles.codeAddresses.take(QStringLiteral("code:") + addressKey(r), t.codeRequestsPerAddress, t.window, c.now())
        || !c.throttles.codeNumbers.take(QStringLiteral("code:") + phone, t.codeRequestsPerNumber, t.window, c.now()))
        return tooMany(QStringLiteral("发送过于频繁，请稍后再试"));
    // Six digits from the system generator, zero-padded, so 42 becomes "000042".
    const QString code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    c.store.transaction([&](QSqlDatabase &db) {
        // Earlier codes are retired first, so at most one code per number is live. Both writes
        // share one transaction.
        run(db, QStringLiteral("UPDATE sms_codes SET used = 1 WHERE phone = ?"), {phone});
        run(db, QStringLiteral("INSERT INTO sms_codes (phone, code, sent_at) VALUES (?, ?, ?)"), {phone, code, c.now()});
    });
    c.say(QStringLiteral("SMS code for %1: %2 (valid for 5 minutes)").arg(phone, code));
    return DevResponse::ok(Json{{"message", "验证码发送成功"}});
}

DevResponse registerWithSms(DevContext &c, const DevRequest &r)
{
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    const QString name = body::textOr(b, "username").trimmed();
    const QString password = body::textOr(b, "password");
    const QString phone = body::textOr(b, "phoneNumber");
    const QString code = body::textOr(b, "verificationCode");
    // Length is counted after trimming, in UTF-16 units.
    if (name.size() < 3 || name.size() > 20)
        return badRequest(QStringLiteral("用户名长度应为3-20位"));
    if (!strongPassword(password))
        return badRequest(QStringLiteral("密码须为8-20位且包含字母和数字"));
    if (!isMobile(phone))
        return badRequest(QStringLiteral("请输入有效的手机号"));
    // A name that is a number signs in as that number's owner would: only one's own.
    if (isMobile(name) && name != phone)
        return badRequest(kNumberAsName);
    // Charged before the duplicate and code checks, so a guess counts even when the name is taken.
    if (!mayCheckCode(c, r, phone))
        return tooMany(QStringLiteral("验证次数过多，请稍后再试"));
    // The hash is computed before the transaction opens, keeping the slow step out of it.
    const QString hash = c.hashPassword(password);
    const std::optional<QString> problem = c.store.transaction([&](QSqlDatabase &db) -> std::optional<QString> {
        // Each value is checked against both columns, so a new name cannot equal an existing
        // number, and a new number cannot equal an existing name.
        if (run(db, QStringLiteral("SELECT id FROM users WHERE username IN (?, ?) OR phone IN (?, ?)"), {name, phone, name, phone}).next())
            return QStringLiteral("该手机号或用户名已注册");
        // Reached only after the duplicate check passes, so a taken name leaves the code
        // untouched.
        if (!consumeCode(c, db, phone, code))
            return QStringLiteral("验证码错误或已过期");
        run(db, QStringLiteral("INSERT INTO users (username, phone, password, created_at, updated_at) VALUES (?, ?, ?, ?, ?)"),
            {name, phone, hash, c.now(), c.now()});
        return std::nullopt;
    });
    if (problem)
        return badRequest(*problem);
    c.say(QStringLiteral("registered %1").arg(name));
    return DevResponse::ok(Json{{"message", "用户注册成功"}});
}

DevResponse resetPassword(DevContext &c, const DevRequest &r)
{
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    const QString phone = body::textOr(b, "phoneNumber");
    const QString password = body::textOr(b, "newPassword");
    if (!isMobile(phone))
        return badRequest(QStringLiteral("请输入有效的手机号"));
    // Accepts any 8 to 128 characters; strongPassword is not applied here, unlike in register and
    // change.
    if (password.size() < 8 || password.size() > 128)
        return badRequest(QStringLiteral("密码长度至少8位"));
    if (!mayCheckCode(c, r, phone))
        return tooMany(QStringLiteral("验证次数过多，请稍后再试"));
    const QString hash = c.hashPassword(password);
    const std::optional<QString> problem = c.store.transaction([&](QSqlDatabase &db) -> std::optional<QString> {
        QSqlQuery user = run(db, QStringLiteral("SELECT id FROM users WHERE phone = ?"), {phone});
        if (!user.next())
            return QStringLiteral("该手机号未注册");
        // An unregistered number returns above, before the code is read or counted.
        if (!consumeCode(c, db, phone, body::textOr(b, "verificationCode")))
            return QStringLiteral("验证码错误或已过期");
        const qint64 id = user.value(0).toLongLong();
        run(db, QStringLiteral("UPDATE users SET password = ?, updated_at = ? WHERE id = ?"), {hash, c.now(), id});
        // Whoever knew the old password is signed out everywhere.
        run(db, QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ?"), {id});
        return std::nullopt;
    });
    if (problem)
        return badRequest(*problem);
    return DevResponse::ok(Json{{"message", "密码重置成功"}});
}

DevResponse refresh(DevContext &c, const DevRequest &r)
{
    // A user back after a day holds an expired token: its live session renews it.
    const auto caller = c.authenticate(r, c.options.refreshWindow);
    // The new token names the caller's existing session rather than creating another.
    if (!caller)
        return unauthorized();
    return DevResponse::ok(Json{{"token", ss(c.issueToken(caller->user, caller->session))}, {"expiresIn", c.options.tokenLifetime},
                                {"message", "Token刷新成功"}});
}

DevResponse me(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    return DevResponse::ok(c.store.transaction([&](QSqlDatabase &db) { return c.userJson(db, caller->user); }));
}

DevResponse findByUsername(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    // Only one's own account: the directory of others shows no contact data.
    const Json user = c.store.transaction([&](QSqlDatabase &db) -> Json {
        // Matching both the name and the caller's id means any other user's name answers 404, as
        // if it did not exist.
        QSqlQuery q = run(db, QStringLiteral("SELECT id FROM users WHERE username = ? AND id = ?"), {r.param(QStringLiteral("username")), caller->user});
        return q.next() ? c.userJson(db, caller->user) : Json(nullptr);
    });
    return user.is_null() ? notFound(QStringLiteral("用户")) : DevResponse::ok(user);
}

// Reached from updateProfile. The old password is checked first, so a wrong one is reported even
// when the new one is also weak.
DevResponse changePassword(DevContext &c, const DevContext::Caller &caller, const In &b)
{
    const QString stored = c.store.transaction([&](QSqlDatabase &db) {
        QSqlQuery q = run(db, QStringLiteral("SELECT password FROM users WHERE id = ?"), {caller.user});
        return q.next() ? q.value(0).toString() : QString();
    });
    if (!c.verifyPassword(body::textOr(b, "oldPassword"), stored))
        return badRequest(QStringLiteral("原密码错误"));
    const QString next = body::textOr(b, "newPassword");
    if (!strongPassword(next))
        return badRequest(QStringLiteral("新密码须为8-20位且包含字母和数字"));
    const QString hash = c.hashPassword(next);
    c.store.transaction([&](QSqlDatabase &db) {
        run(db, QStringLiteral("UPDATE users SET password = ?, updated_at = ? WHERE id = ?"), {hash, c.now(), caller.user});
        // Other devices sign in again; the one that changed it stays signed in.
        run(db, QStringLiteral("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id <> ?"), {caller.user, caller.session});
    });
    return DevResponse::ok(Json{{"message", "密码修改成功"}});
}

DevResponse updateProfile(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    // A body with newPassword only changes the password; any username or email in it is ignored.
    if (b.contains("newPassword"))
        return changePassword(c, *caller, b);
    // One or more word characters, dots, pluses or minuses, then @ and a domain with at least one
    // dot; \A and \z anchor the whole string.
    static const QRegularExpression email(QStringLiteral("\\A[\\w.+-]+@[\\w-]+(\\.[\\w-]+)+\\z"));
    const QString name = body::textOr(b, "username").trimmed();
    const QString mail = body::textOr(b, "email").trimmed();
    if (name.size() < 2 || name.size() > 50)
        return badRequest(QStringLiteral("用户名应为2-50个字符"));
    if (mail.size() > 100 || !email.match(mail).hasMatch())
        return badRequest(QStringLiteral("请输入有效的邮箱地址"));
    return c.store.transaction([&](QSqlDatabase &db) -> DevResponse {
        // Compared with other users' names and numbers only; the caller's own row is excluded, so
        // keeping one's current name passes.
        if (run(db, QStringLiteral("SELECT id FROM users WHERE (username = ? OR phone = ?) AND id <> ?"), {name, name, caller->user}).next())
            return badRequest(QStringLiteral("用户名已被占用"));
        // A mobile-shaped name is allowed only when it equals the caller's own stored number.
        if (isMobile(name)) {
            QSqlQuery own = run(db, QStringLiteral("SELECT phone FROM users WHERE id = ?"), {caller->user});
            if (!own.next() || own.value(0).toString() != name)
                return badRequest(kNumberAsName);
        }
        run(db, QStringLiteral("UPDATE users SET username = ?, email = ?, updated_at = ? WHERE id = ?"), {name, mail, c.now(), caller->user});
        return DevResponse::ok(c.userJson(db, caller->user));
    });
}

DevResponse allUsers(DevContext &c, const DevRequest &r)
{
    if (!c.authenticate(r))
        return unauthorized();
    // Any signed-in caller receives every account's id, name and creation time, ordered by id,
    // with no contact fields.
    return c.store.transaction([&](QSqlDatabase &db) {
        Json list = Json::array();
        QSqlQuery q = run(db, QStringLiteral("SELECT id, username, created_at FROM users ORDER BY id"));
        while (q.next())
            list.push_back(Json{{"id", q.value(0).toLongLong()}, {"username", ss(q.value(1).toString())},
                                {"createdAt", ss(c.isoLocal(q.value(2).toLongLong()))}});
        return DevResponse::ok(list);
    });
}

DevResponse feedback(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    In b;
    if (auto refused = readObject(r, b))
        return *refused;
    const auto type = body::text(b, "type");
    const auto content = body::text(b, "content");
    const auto contact = body::text(b, "contact");
    // An absent type fails too, because ok() is false for it.
    if (!type.ok() || !QStringList({"suggestion", "bug", "complaint", "other"}).contains(type.value))
        return badRequest(QStringLiteral("反馈类型无效"));
    const QString trimmed = content.value.trimmed();
    // Length is measured after trimming, and the trimmed text is what gets stored.
    if (!content.ok() || trimmed.size() < 5 || trimmed.size() > 500)
        return badRequest(QStringLiteral("反馈内容应为5-500个字"));
    // An absent or null contact is stored as NULL; only a non-string value is refused.
    if (contact.wrong() || contact.value.size() > 100)
        return badRequest(QStringLiteral("联系方式无效"));
    const qint64 id = c.store.transaction([&](QSqlDatabase &db) {
        // lastInsertId is the new feedback row's id, which is echoed back in data.id.
        return run(db, QStringLiteral("INSERT INTO feedback (user_id, type, content, contact, created_at) VALUES (?, ?, ?, ?, ?)"),
                   {caller->user, type.value, trimmed, contact.ok() ? QVariant(contact.value) : QVariant(), c.now()})
            .lastInsertId()
            .toLongLong();
    });
    return DevResponse::ok(Json{{"message", "反馈提交成功"}, {"data", {{"id", id}}}});
}

DevResponse deleteAccount(DevContext &c, const DevRequest &r)
{
    const auto caller = c.authenticate(r);
    if (!caller)
        return unauthorized();
    // No row count is checked, so a user already deleted still receives the success message.
    c.store.transaction([&](QSqlDatabase &db) { run(db, QStringLiteral("DELETE FROM users WHERE id = ?"), {caller->user}); });
    return DevResponse::ok(Json{{"message", "账号已注销"}});
}
} // namespace

// A password change has no route of its own; it travels through PUT /api/auth/profile with
// newPassword in the body.
void addAccountRoutes(HttpServer &http, DevContext &c)
{
    http.route(QStringLiteral("POST"), QStringLiteral("/api/auth/login"), withContext(c, login));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/auth/send-sms"), withContext(c, sendSms));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/auth/register-with-sms"), withContext(c, registerWithSms));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/auth/reset-password"), withContext(c, resetPassword));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"), withContext(c, refresh));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/auth/me"), withContext(c, me));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/user/findByUsername"), withContext(c, findByUsername));
    http.route(QStringLiteral("PUT"), QStringLiteral("/api/auth/profile"), withContext(c, updateProfile));
    http.route(QStringLiteral("DELETE"), QStringLiteral("/api/auth/account"), withContext(c, deleteAccount));
    http.route(QStringLiteral("GET"), QStringLiteral("/api/user/getAll"), withContext(c, allUsers));
    http.route(QStringLiteral("POST"), QStringLiteral("/api/feedback"), withContext(c, feedback));
}
