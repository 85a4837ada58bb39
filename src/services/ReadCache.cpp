#include "ReadCache.h"

#include "AppConfig.h"
#include "AuthService.h"
#include "CacheStore.h"
#include "Clock.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QHash>
#include <utility>

namespace {
ReadCache *g_installed = nullptr;

QString kindOf(const QString &key) { return key.section(QLatin1Char(':'), 0, 0); }
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

namespace CacheKey {
QString eventPage(std::optional<int> category)
{
    return QStringLiteral("page:") + (category ? QString::number(*category) : QStringLiteral("all"));
}
QString event(qint64 id) { return QStringLiteral("event:%1").arg(id); }
QString records(qint64 eventId) { return QStringLiteral("records:%1").arg(eventId); }
QString calendarDays(int year, int month, bool showDaily)
{
    return QStringLiteral("days:%1-%2:%3").arg(year).arg(month).arg(flag(showDaily));
}
QString calendarDay(int year, int month, int day, bool showDaily)
{
    return QStringLiteral("day:%1-%2-%3:%4").arg(year).arg(month).arg(day).arg(flag(showDaily));
}
QString currentUser() { return QStringLiteral("user"); }
QString articleList(int category) { return QStringLiteral("articles:%1").arg(category); }
QString article(qint64 id) { return QStringLiteral("article:%1").arg(id); }
QString products() { return QStringLiteral("products"); }
} // namespace CacheKey

ReadCache::ReadCache(QString dataDir, QObject *parent)
    : QObject(parent)
    , m_dataDir(std::move(dataDir))
{
}

ReadCache::~ReadCache() = default;

ReadCache &ReadCache::instance()
{
    if (g_installed)
        return *g_installed;
    static ReadCache *cache = [] {
        auto *c = new ReadCache(AppConfig::dataDir()); // lives for the whole run
        // Closed with the event loop, so that what was asked is written before the process ends.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [c] { c->close(); });
        return c;
    }();
    return *cache;
}

void ReadCache::setInstance(ReadCache *cache) { g_installed = cache; }

QString ReadCache::directory() const { return QDir(m_dataDir).filePath(QStringLiteral("cache")); }

QString ReadCache::filePath(qint64 userId) const
{
    return QDir(directory()).filePath(QStringLiteral("user-%1.sqlite").arg(userId));
}

qint64 ReadCache::signedInUser()
{
    const AuthService &auth = AuthService::instance();
    return auth.isSignedIn() && auth.currentUser()->id > 0 ? auth.currentUser()->id : 0;
}

int ReadCache::boundOf(const QString &kind)
{
    // Enough for what one person looks at, small enough that the file stays
    // a few megabytes: an event is about 1 KB, a month's marks a few bytes,
    // an article up to tens of KB.
    static const QHash<QString, int> bounds{
        {QStringLiteral("page"), 7},     // "全部" and the six categories
        {QStringLiteral("event"), 500},  // every date of a large list
        {QStringLiteral("records"), 100}, // histories grow with every reminder sent
        {QStringLiteral("days"), 100},   // 50 months, with and without the daily events
        {QStringLiteral("day"), 400},    // about a year of days looked at
        {QStringLiteral("user"), 1},
        {QStringLiteral("articles"), 3}, // the first page of each article list
        {QStringLiteral("article"), 20},
        {QStringLiteral("products"), 1},
    };
    return bounds.value(kind, 1);
}

CacheStore *ReadCache::storeFor(qint64 user)
{
    const QString path = filePath(user);
    if (m_store && m_store->path() == path)
        return m_store.get();
    // Another user's answers never meet this one's: their files go. A folder
    // that is not this user's alone is moved aside first, unread.
    m_store.reset();
    CacheStore::makePrivateFolder(directory());
    removeFilesBut(CacheStore::filesOf(path));
    m_store = std::make_unique<CacheStore>(path);
    return m_store.get();
}

void ReadCache::removeFilesBut(const QStringList &kept) const
{
    // Not a folder of this user's alone: nothing in it is theirs to remove.
    if (!CacheStore::isPrivateFolder(directory()))
        return;
    const QDir dir(directory());
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString path = dir.filePath(name);
        if (!kept.contains(path) && !QFile::remove(path))
            qCWarning(lcStore).noquote() << "无法删除读缓存文件: " + path;
    }
}

QCoro::Task<std::optional<ReadCache::Stored>> ReadCache::find(qint64 user, QString key)
{
    if (user == 0 || user != signedInUser())
        co_return std::nullopt;
    releaseWrites(); // a kept answer is read after the writes asked before it
    const std::optional<CacheStore::Entry> entry = co_await storeFor(user)->get(key);
    if (!entry)
        co_return std::nullopt;
    co_return Stored{entry->body, DateTime::fromMicros(entry->storedAtMicros)};
}

void ReadCache::keep(qint64 user, const QString &key, const QString &body)
{
    if (user == 0 || user != signedInUser())
        return;
    if (body.size() > kMaxBody) {
        qCDebug(lcStore).noquote() << QStringLiteral("答复过大，不保存: %1 (%2 字符)").arg(key).arg(body.size());
        return;
    }
    const QString kind = kindOf(key);
    const qint64 storedAt = Clock::instance().now().microsSinceEpoch();
    write([this, user, key, kind, body, storedAt] {
        if (user == signedInUser())
            storeFor(user)->put(key, kind, body, storedAt, boundOf(kind));
    });
}

void ReadCache::forget(const QStringList &keys, const QStringList &kinds)
{
    write([this, keys, kinds] {
        const qint64 user = signedInUser();
        // Nothing kept for this user yet: nothing to open for.
        if (user == 0 || (!(m_store && m_store->path() == filePath(user)) && !QFile::exists(filePath(user))))
            return;
        storeFor(user)->remove(keys, kinds);
    });
}

void ReadCache::write(std::function<void()> job)
{
    if (m_holding)
        m_held.push_back(std::move(job));
    else
        job();
}

void ReadCache::holdWrites() { m_holding = true; }

void ReadCache::releaseWrites()
{
    m_holding = false;
    // Each job may open the file; taken out first so that none runs twice.
    const std::vector<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto &job : held)
        job();
}

void ReadCache::close()
{
    releaseWrites();
    m_store.reset();
}

void ReadCache::removeAll()
{
    // Held answers were the signed-out user's: never written.
    m_held.clear();
    m_holding = false;
    m_store.reset();
    removeFilesBut({});
    qCDebug(lcStore).noquote() << "读缓存已删除";
}

QCoro::Task<> ReadCache::flush()
{
    releaseWrites();
    if (m_store)
        co_await m_store->flush();
}
