#pragma once

#include "Await.h"
#include "DateTime.h"
#include "Error.h"
#include "HttpClient.h"
#include "Logging.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CacheStore;

// What a read brought: the service's answer, or, when the network could not
// be reached, the answer kept from an earlier time.
template<typename T>
struct Fetched
{
    T value;
    // Set when the value is a kept answer: the time that answer arrived.
    std::optional<DateTime> storedAt;
};

// The keys of the answers kept, "kind:parameters". Each kind is bounded
// (ReadCache::boundOf); searches and further pages are never kept.
namespace CacheKey {
QString eventPage(std::optional<int> category); // the list's first page per chip
QString event(qint64 id);
QString records(qint64 eventId);
QString calendarDays(int year, int month, bool showDaily);
QString calendarDay(int year, int month, int day, bool showDaily);
QString currentUser();
QString articleList(int category); // the first page of a list
QString article(qint64 id);
QString products();
} // namespace CacheKey

// The read cache: the last answer of each read a screen shows, kept per
// signed-in user in a file of that user (DATA/cache/user-ID.sqlite), so that
// what the user has seen stays readable without a network.
//
// read() is the one place where a kept answer stands in, and only for a
// failure of the network (Error::isNetworkFailure: no connection, a broken
// one, a TLS failure, a time-out). A refusal (4xx, 5xx) or a malformed answer
// fails as it always did. Writes never go through here.
//
// At most one user's file exists: the first use for another user removes
// every other file, and signing out removes them all. Answers that arrive
// for a user who is no longer signed in are not kept.
class ReadCache : public QObject
{
    Q_OBJECT
public:
    struct Stored
    {
        QString body;
        DateTime storedAt;
    };

    // Bodies larger than this (in characters) are not kept.
    static constexpr qsizetype kMaxBody = qsizetype(2) << 20;

    explicit ReadCache(QString dataDir, QObject *parent = nullptr);
    ~ReadCache() override;

    // The app's cache in AppConfig::dataDir(); tests install their own.
    static ReadCache &instance();
    static void setInstance(ReadCache *cache);

    QString directory() const;
    QString filePath(qint64 userId) const;
    // The signed-in user whose answers are kept, 0 for none.
    static qint64 signedInUser();

    // How many answers of a kind are kept, the newest first.
    static int boundOf(const QString &kind);

    // Sends a read and turns its answer into a value with `parse`, which
    // raises for a refusal or a malformed answer. A 2xx answer that parsed is
    // kept under `key`; when sending fails for want of a network, the answer
    // kept under `key` is parsed instead. An empty key keeps nothing.
    template<typename T>
    QCoro::Task<Fetched<T>> read(QString key, std::function<QCoro::Task<HttpResponse>()> send,
                                 std::function<T(const HttpResponse &)> parse);

    QCoro::Task<std::optional<Stored>> find(qint64 user, QString key);
    // Kept only while `user` is still the one signed in.
    void keep(qint64 user, const QString &key, const QString &body);
    // After a write: the answers it made wrong, by key and by kind.
    void forget(const QStringList &keys, const QStringList &kinds = {});
    // Closes the file; the next use opens it again.
    void close();
    // Closes the file and removes every cache file (sign-out, account deletion).
    void removeAll();
    // Completes once everything asked so far is written.
    QCoro::Task<> flush();
    // While held, keep() and forget() wait in order and no file is opened for
    // them: the start holds them until its first frame, since the file and
    // SQLite are only needed offline. A find(), flush() or close() releases
    // them first; a removeAll() drops them.
    void holdWrites();
    void releaseWrites();

    // Answers at least this long are parsed on a pool thread (a calendar day
    // of a big account, a long reminder history): reading one takes longer
    // than a frame. Shorter ones are parsed at once.
    static constexpr qsizetype kParseElsewhereFrom = 64 * 1024;

private:
    template<typename T>
    static QCoro::Task<T> parseAnswer(std::function<T(const HttpResponse &)> parse, HttpResponse response);

    CacheStore *storeFor(qint64 user);
    void removeFilesBut(const QStringList &kept) const;
    void write(std::function<void()> job);

    QString m_dataDir;
    std::unique_ptr<CacheStore> m_store;
    bool m_holding = false;
    std::vector<std::function<void()>> m_held;
};

template<typename T>
QCoro::Task<T> ReadCache::parseAnswer(std::function<T(const HttpResponse &)> parse, HttpResponse response)
{
    if (response.body.size() < kParseElsewhereFrom)
        co_return parse(response);
    struct Parsed
    {
        std::optional<T> value;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Parsed>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, outcome, parse, response] {
        try {
            outcome->value.emplace(parse(response));
        } catch (...) {
            outcome->error = std::current_exception();
        }
        promise->finish();
    });
    co_await done;
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->value);
}

template<typename T>
QCoro::Task<Fetched<T>> ReadCache::read(QString key, std::function<QCoro::Task<HttpResponse>()> send,
                                        std::function<T(const HttpResponse &)> parse)
{
    // A cache that went while the request ran (a test's own) keeps and gives nothing.
    const QPointer<ReadCache> self(this);
    const qint64 user = signedInUser();
    const Outcome<HttpResponse> sent = co_await attempt(send());
    if (const std::optional<HttpResponse> &response = sent.value) {
        T value = co_await parseAnswer(parse, *response);
        if (self && !key.isEmpty() && response->statusCode / 100 == 2)
            keep(user, key, response->body);
        co_return Fetched<T>{std::move(value), std::nullopt};
    }
    const Error &failure = *sent.error;
    if (!self || key.isEmpty() || !failure.isNetworkFailure())
        throw failure;
    const std::optional<Stored> stored = co_await find(user, key);
    if (!self || !stored) {
        qCDebug(lcStore).noquote() << QStringLiteral("网络不可用，没有保存的数据: %1").arg(key);
        throw failure;
    }
    qCDebug(lcStore).noquote() << QStringLiteral("网络不可用，显示 %1 保存的数据: %2").arg(stored->storedAt.toIso8601(), key);
    HttpResponse kept;
    kept.statusCode = 200;
    kept.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    kept.body = stored->body;
    Outcome<T> parsed = co_await attempt(parseAnswer(parse, kept));
    if (parsed.error) {
        // Kept by an older version, say: of no use now, and never again.
        qCDebug(lcStore).noquote() << QStringLiteral("保存的数据无法读取，已丢弃: %1: ").arg(key) + parsed.error->textForm();
        if (self)
            forget({key});
        throw failure;
    }
    co_return Fetched<T>{std::move(*parsed.value), stored->storedAt};
}
