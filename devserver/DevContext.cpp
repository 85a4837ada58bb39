/*
 * Holds the server-wide state the API areas share, plus the small checks they reuse. DevContext is
 * built from the options: it creates the data directory, opens the SQLite store in it, loads or
 * creates the token secret there and sizes the throttles. Tokens are HS256 JWTs signed with that
 * secret, and each names a row of the sessions table, so authenticate() needs both a matching
 * signature and a live session. Each Throttle keeps per-key timestamps under its own mutex:
 * enter() opens a try that leave() or cancel() closes, while take() and giveBack() count plain
 * requests. Password hashes are PBKDF2-SHA256 strings of four '$'-separated fields.
 */
#include "DevContext.h"

#include "BodyJson.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>
#include <stdexcept>

namespace {
// A secret file shorter than this many bytes stops start-up; a generated secret has exactly 32.
constexpr qsizetype kMinSecret = 32;
// Upper bound on the whole Authorization header, checked before any splitting or hashing.
constexpr qsizetype kMaxToken = 2048;

// Base64url without '=' padding, as JWT segments use it; 32 bytes become 43 characters.
QByteArray b64url(const QByteArray &bytes) { return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals); }

// Folds every byte difference into one value whatever the first mismatch, so the time depends only
// on the length; a length mismatch returns at once.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Fills the buffer from the operating system's random source in 32-bit words.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), count / 4);
    return bytes;
}

// The data directory is the owner's alone when we make it.
void makeDataDir(const QString &path)
{
    QDir dir(path);
    if (dir.exists())
        return;
    // mkpath also creates missing parents; only the last directory gets owner-only permissions.
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create the data directory " + path.toStdString());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The token HMAC key persists across restarts, so earlier tokens stay valid; a missing file gets
// 32 fresh random bytes.
QByteArray loadSecret(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("token-secret.key"));
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        const QByteArray secret = file.readAll();
        // A short or empty file is refused rather than replaced, because replacing it would void
        // every token already issued.
        if (secret.size() < kMinSecret)
            throw std::runtime_error(path.toStdString() + " holds " + std::to_string(secret.size())
                                     + " bytes; a token secret needs at least 32. Delete the file to have a new one made"
                                       " (signed-in devices then sign in again).");
        return secret;
    }
    const QByteArray secret = randomBytes(32);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    // Permissions are narrowed right after creation, before the secret is written.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write or a failed flush throws; a later start that finds a short file is stopped by
    // the size check above.
    if (file.write(secret) != secret.size() || !file.flush())
        throw std::runtime_error("cannot write " + path.toStdString());
    return secret;
}
} // namespace

// ---------------------------------------------------------------- throttle

Throttle::Entry &Throttle::entry(const QString &key, qint64 window, qint64 now)
{
    // Finds or creates the key's entry and drops its timestamps older than the window; the caller
    // must hold m_mutex.
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        // Eviction runs only when adding a new key would reach m_maxKeys, and it never removes an
        // entry with a try under way.
        if (m_entries.size() >= m_maxKeys) {
            // Forget what has nothing recent; if that is not enough, the key quiet longest.
            auto quietest = m_entries.end();
            for (auto e = m_entries.begin(); e != m_entries.end();) {
                const Entry &x = e->second;
                // Idle and stale: no try under way and no timestamp inside the window.
                if (x.underWay == 0 && (x.times.empty() || x.times.back() <= now - window)) {
                    e = m_entries.erase(e);
                    continue;
                }
                // Among the remaining entries with nothing under way, it keeps the one whose
                // latest timestamp is oldest; their times are non-empty because the branch above
                // already removed the empty ones.
                if (x.underWay == 0 && (quietest == m_entries.end() || x.times.back() < quietest->second.times.back()))
                    quietest = e;
                ++e;
            }
            if (m_entries.size() >= m_maxKeys && quietest != m_entries.end())
                m_entries.erase(quietest);
        }
        it = m_entries.emplace(key, Entry{}).first;
    }
    std::deque<qint64> &times = it->second.times;
    // Expires timestamps at or before now - window: with window 900 and now 10000, a time of 9100
    // is dropped and 9101 stays.
    while (!times.empty() && times.front() <= now - window)
        times.pop_front();
    return it->second;
}

// Sliding-window counter: with limit 5, a sixth call inside the window returns false and records
// nothing.
bool Throttle::take(const QString &key, int limit, qint64 window, qint64 now)
{
    std::lock_guard lock(m_mutex);
    std::deque<qint64> &times = entry(key, window, now).times;
    if (qsizetype(times.size()) >= limit)
        return false;
    times.push_back(now);
    return true;
}

// Removes the newest timestamp of the key, whichever take() added it; an unknown key or an empty
// window is left alone.
void Throttle::giveBack(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && !it->second.times.empty())
        it->second.times.pop_back();
}

// Failures are the timestamps still in the window. With free 5, first 1 and cap 300, seven
// failures and nothing under way give 1 << 2 = 4 seconds after the latest failure; fourteen give 1
// << 9 = 512, capped to 300.
qint64 Throttle::wait(const Entry &e, const Delay &d, qint64 now)
{
    const qsizetype failures = qsizetype(e.times.size());
    // Treating a free count below 1 as 1 guarantees at least one timestamp exists whenever
    // times.back() is read below.
    const int free = std::max(1, d.free);
    if (failures + e.underWay < free)
        return 0;
    if (e.underWay > 0)
        return 1; // one try at a time once the delays begin
    // The shift is clamped to 30, so a long failure history cannot shift past the width of the
    // value.
    const qint64 delay = std::min(d.cap, d.first << std::min<qsizetype>(failures - free, 30));
    return std::max<qint64>(0, e.times.back() + delay - now);
}

// On 0 the try counts as under way until leave() or cancel(); a non-zero answer changes nothing
// beyond pruning stale times and possibly creating the key.
qint64 Throttle::enter(const QString &key, const Delay &delay, qint64 now)
{
    std::lock_guard lock(m_mutex);
    Entry &e = entry(key, delay.window, now);
    if (const qint64 w = wait(e, delay, now))
        return w;
    ++e.underWay;
    return 0;
}

// Works on a copy of the entry, so it neither creates, prunes nor evicts anything.
qint64 Throttle::peek(const QString &key, const Delay &delay, qint64 now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return 0;
    Entry e = it->second;
    while (!e.times.empty() && e.times.front() <= now - delay.window)
        e.times.pop_front();
    return wait(e, delay, now);
}

// Success wipes the key's failure history; a failure appends now and keeps only the latest 64
// timestamps. An unknown key is ignored.
void Throttle::leave(const QString &key, bool succeeded, qint64 now)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    Entry &e = it->second;
    --e.underWay;
    if (succeeded) {
        e.times.clear();
    } else {
        e.times.push_back(now);
        while (e.times.size() > 64) // enough to reach the longest delay
            e.times.pop_front();
    }
}

// Unlike leave(), this records nothing, and it never lets the under-way count drop below zero.
void Throttle::cancel(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    if (it != m_entries.end() && it->second.underWay > 0)
        --it->second.underWay;
}

size_t Throttle::size()
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

namespace {
// Number of Throttle tables in Throttles; each one gets an equal share of maxKeys.
constexpr int kThrottleKinds = 6;
// With the default 10,000, each table holds 1,666 keys; a tiny total still leaves each table one
// key.
int share(int maxKeys) { return std::max(1, maxKeys / kThrottleKinds); }
} // namespace

Throttles::Throttles(int maxKeys)
    : accounts(share(maxKeys))
    , names(share(maxKeys))
    , pairs(share(maxKeys))
    , loginAddresses(share(maxKeys))
    , codeNumbers(share(maxKeys))
    , codeAddresses(share(maxKeys))
{
}

size_t Throttles::size()
{
    // Each table is locked in turn, so the sum is not taken at a single instant.
    return accounts.size() + names.size() + pairs.size() + loginAddresses.size() + codeNumbers.size() + codeAddresses.size();
}

// ---------------------------------------------------------------- context

DevContext::DevContext(DevOptions o)
    : options((makeDataDir(o.dataDir), std::move(o)))
    , store(QDir(options.dataDir).filePath(QStringLiteral("devserver.sqlite")))
    , throttles(options.throttle.maxKeys)
    , hashing(options.hashing, options.onHashingThread)
    , now(options.clock ? options.clock : [] { return QDateTime::currentSecsSinceEpoch(); })
    , m_secret(loadSecret(options.dataDir))
{
    // Only its salt and rounds are used: an unknown account derives a key like a known
    // one and never matches, so the start need not derive one.
    m_dummyHash = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                      .arg(options.passwordIterations)
                      .arg(QString::fromLatin1(randomBytes(16).toBase64()), QString::fromLatin1(QByteArray(32, '\0').toBase64()));
}

// One mutex serialises the console callback and stdout, so lines from different threads do not
// interleave; the callback receives each line even when quiet is set.
void DevContext::say(const QString &line) const
{
    std::lock_guard lock(m_sayMutex);
    if (options.console)
        options.console(line);
    if (options.quiet)
        return;
    std::printf("[devserver] %s\n", qPrintable(line));
    std::fflush(stdout);
}

// Local time at seconds precision, without a zone offset.
QString DevContext::isoLocal(qint64 secs) const
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// Sixteen random bytes give a 22-character base64url id; the row is inserted on the caller's
// connection, inside the caller's transaction.
QString DevContext::newSession(const QSqlDatabase &db, qint64 userId) const
{
    const QString id = QString::fromLatin1(b64url(randomBytes(16)));
    run(db, QStringLiteral("INSERT INTO sessions (id, user_id, created_at) VALUES (?, ?, ?)"), {id, userId, now()});
    return id;
}

// The header is fixed, and the payload carries user, session and issue and expiry seconds, with
// expiry = iat + tokenLifetime. The signature is an HMAC-SHA256 over "header.payload" with the
// stored secret, encoded as base64url like the other segments.
QString DevContext::issueToken(qint64 userId, const QString &session) const
{
    const qint64 iat = now();
    const QByteArray header = b64url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = b64url(QByteArray::fromStdString(
        Json{{"userId", userId}, {"sid", ss(session)}, {"iat", iat}, {"exp", iat + options.tokenLifetime}}.dump()));
    const QByteArray signature = b64url(QMessageAuthenticationCode::hash(header + '.' + payload, m_secret, QCryptographicHash::Sha256));
    return QString::fromLatin1(header + '.' + payload + '.' + signature);
}

std::optional<DevContext::Caller> DevContext::authenticate(const DevRequest &request, qint64 grace) const
{
    const QString auth = request.header(QStringLiteral("authorization"));
    // "Bearer " is seven characters, hence mid(7); the length limit applies before any other work.
    if (!auth.startsWith(QLatin1String("Bearer ")) || auth.size() > kMaxToken)
        return std::nullopt;
    const QList<QByteArray> parts = auth.mid(7).trimmed().toLatin1().split('.');
    if (parts.size() != 3)
        return std::nullopt;
    // Recomputes the signature from the first two segments exactly as sent and compares the
    // base64url text; the header is covered by the signature but not parsed.
    const QByteArray expected = b64url(QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], m_secret, QCryptographicHash::Sha256));
    if (!constantTimeEquals(expected, parts[2]))
        return std::nullopt;
    const auto parsed = parseBodyObject(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding));
    if (!std::holds_alternative<In>(parsed))
        return std::nullopt;
    const In &payload = std::get<In>(parsed);
    const auto userId = body::integer(payload, "userId");
    const auto exp = body::integer(payload, "exp");
    const auto sid = body::text(payload, "sid");
    // Rejects missing fields and any token whose exp + grace is not after now; the first exp test
    // keeps that sum from overflowing. With grace 0, a token expiring exactly now is already
    // refused.
    if (!userId.ok() || !exp.ok() || !sid.ok() || exp.value > std::numeric_limits<qint64>::max() - grace || exp.value + grace <= now())
        return std::nullopt;
    // A valid signature alone is not enough: the session row must exist for this user and must not
    // be revoked.
    const bool live = store.transaction([&](QSqlDatabase &db) {
        return run(db, QStringLiteral("SELECT 1 FROM sessions WHERE id = ? AND user_id = ? AND revoked = 0"), {sid.value, userId.value}).next();
    });
    if (!live)
        return std::nullopt;
    return Caller{userId.value, sid.value};
}

// Each derivation made here is counted for keyDerivations(); hashPassword derives directly and is
// not counted. The result is 32 bytes.
QByteArray DevContext::derive(const QString &password, const QByteArray &salt, int iterations) const
{
    ++m_derivations;
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
}

// Produces "pbkdf2-sha256$rounds$salt$key" with a fresh 16-byte salt and a 32-byte key, both in
// standard base64, which is the layout passwordMatches splits.
QString DevContext::hashPassword(const QString &password, int rounds) const
{
    const QByteArray salt = randomBytes(16);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3").arg(rounds).arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool DevContext::verifyPassword(const QString &password, const QString &stored) const
{
    if (options.beforeKeyDerivation)
        options.beforeKeyDerivation();
    return passwordMatches(password, stored);
}

bool DevContext::passwordMatches(const QString &password, const QString &stored) const
{
    // An unknown account costs the same work as a known one, so timing tells nothing.
    const QStringList parts = (stored.isEmpty() ? m_dummyHash : stored).split(QLatin1Char('$'));
    // A string without exactly four fields yields 0 iterations and is refused before any
    // derivation.
    const int iterations = parts.size() == 4 ? parts[1].toInt() : 0;
    // Caps the work a single stored hash can demand at ten million rounds.
    if (iterations <= 0 || iterations > 10'000'000)
        return false;
    const QByteArray key = derive(password, QByteArray::fromBase64(parts[2].toLatin1()), iterations);
    // The key is derived before the empty check, so an unknown account still pays one full
    // derivation with the dummy salt and rounds.
    return !stored.isEmpty() && constantTimeEquals(key, QByteArray::fromBase64(parts[3].toLatin1()));
}

// Returns JSON null when the id has no row; columns are read by their position in the SELECT.
Json DevContext::userJson(const QSqlDatabase &db, qint64 id) const
{
    QSqlQuery q = run(db, QStringLiteral("SELECT id, username, phone, email, is_vip, vip_expire, sms, minutes, created_at, updated_at"
                                         " FROM users WHERE id = ?"), {id});
    if (!q.next())
        return nullptr;
    // A NULL expiry becomes 0, which gives a null vipExpireTime and a false isVip.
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

// ---------------------------------------------------------------- helpers

DevResponse badRequest(const QString &message) { return DevResponse::error(400, message); }
DevResponse unauthorized() { return DevResponse::error(401, QStringLiteral("未登录或登录已过期")); }
DevResponse notFound(const QString &what) { return DevResponse::error(404, what + QStringLiteral("不存在")); }
DevResponse forbidden() { return DevResponse::error(403, QStringLiteral("没有权限执行此操作")); }
DevResponse tooMany(const QString &message) { return DevResponse::error(429, message); }

// An empty result means success with out filled; otherwise it returns the 400 response carrying
// the parser's message, and out is left untouched.
std::optional<DevResponse> readObject(const DevRequest &r, In &out)
{
    auto parsed = parseBodyObject(r.body);
    if (const auto *error = std::get_if<QString>(&parsed))
        return badRequest(*error);
    out = std::move(std::get<In>(parsed));
    return std::nullopt;
}

// Eleven digits, the first 1 and the second 3–9; \A and \z anchor the whole string, so a trailing
// newline fails.
bool isMobile(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("\\A1[3-9][0-9]{9}\\z"));
    return re.match(s).hasMatch();
}

// Between 8 and 20 UTF-16 units, with at least one ASCII letter and one digit anywhere, because
// both lookaheads start at the beginning of the string.
bool strongPassword(const QString &p)
{
    static const QRegularExpression re(QStringLiteral("\\A(?=.*[A-Za-z])(?=.*[0-9])"));
    return p.size() >= 8 && p.size() <= 20 && re.match(p).hasMatch();
}

// Returns an empty string when the key is missing or its value is not a string, so callers cannot
// tell the two apart.
QString text(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

// Only JSON integers count: 3.0 or "3" give none.
std::optional<qint64> integer(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// At most 18 digits keeps toLongLong inside qint64. Leading zeros are allowed, so "007" with max
// 10 gives 7, while a sign, a space or 19 digits give none.
std::optional<qint64> boundedNumber(const QString &text, qint64 max)
{
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,18}\\z"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 value = text.toLongLong();
    return value <= max ? std::optional(value) : std::nullopt;
}

// Runs two queries with the same FROM clause and values: a COUNT for the total, then the page with
// LIMIT size OFFSET start appended, so size 20 and start 40 return rows 41–60 in the given order.
PageRows pageRows(const QSqlDatabase &db, const QString &columns, const QString &from, const QVariantList &values, const QString &order,
                  qint64 size, qint64 start)
{
    QSqlQuery count = run(db, QStringLiteral("SELECT COUNT(*)") + from, values);
    // An empty count result reads as 0.
    const qint64 total = count.next() ? count.value(0).toLongLong() : 0;
    return {total, run(db, QStringLiteral("SELECT ") + columns + from + QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ? OFFSET ?"),
                       values + QVariantList{size, start})};
}
