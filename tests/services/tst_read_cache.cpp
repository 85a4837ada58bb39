// The read cache and its store: one file per signed-in user, bounded,
// private, free of secrets, and started afresh when the file is damaged.
#include "CacheStore.h"
#include "OfflineNotice.h"
#include "ReadCache.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const qint64 kAnn = 7;

struct Session
{
    TestEnv env;
    Session() { env.signIn(makeUser(kAnn, QStringLiteral("ann")), QStringLiteral("tok")); }

    std::optional<ReadCache::Stored> find(const QString &key) { return awaitBlocking(env.cache.find(kAnn, key)); }
    QStringList files() const
    {
        return QDir(env.cache.directory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
};

// Counts through a connection of the test's own, as another reader of the file would.
int rowsOfKind(const QString &path, const QString &kind)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM answers WHERE kind = ?"));
            q.addBindValue(kind);
            if (q.exec() && q.next())
                count = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    return count;
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void writeFile(const QString &path, const QByteArray &bytes, qint64 at = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(at == 0 && !QFile::exists(path) ? QIODevice::WriteOnly : QIODevice::ReadWrite));
    f.seek(at);
    f.write(bytes);
}
} // namespace

class ReadCacheTest : public QObject
{
    Q_OBJECT

private slots:
    // Each kind keeps its newest answers; the oldest go first, a replaced
    // answer counts as new.
    void boundsKeepTheNewest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bound");
        QTest::newRow("event pages") << "page" << 7;
        QTest::newRow("events") << "event" << 500;
        QTest::newRow("histories") << "records" << 100;
        QTest::newRow("months") << "days" << 100;
        QTest::newRow("days") << "day" << 400;
        QTest::newRow("current user") << "user" << 1;
        QTest::newRow("article lists") << "articles" << 3;
        QTest::newRow("articles") << "article" << 20;
        QTest::newRow("products") << "products" << 1;
    }
    void boundsKeepTheNewest()
    {
        QFETCH(QString, kind);
        QFETCH(int, bound);
        QCOMPARE(ReadCache::boundOf(kind), bound);
        Session s;
        const auto key = [&](int i) { return QStringLiteral("%1:%2").arg(kind).arg(i); };
        for (int i = 0; i < bound + 2; ++i) {
            s.env.clock.advance(std::chrono::seconds(1));
            s.env.cache.keep(kAnn, key(i), QStringLiteral(R"({"n":%1})").arg(i));
        }
        // The first answer again: now the newest, so the second and third go instead.
        s.env.clock.advance(std::chrono::seconds(1));
        s.env.cache.keep(kAnn, key(0), QStringLiteral(R"({"n":0,"again":true})"));
        awaitBlocking(s.env.cache.flush());
        QCOMPARE(rowsOfKind(s.env.cache.filePath(kAnn), kind), bound);
        QVERIFY(s.find(key(0)));
        QVERIFY(parseJson(s.find(key(0))->body).contains("again"));
        QVERIFY(!s.find(key(1)));
        QVERIFY(!s.find(key(2)));
        // Behind the first: the newest of the others, as many as the bound leaves room for.
        QCOMPARE(bool(s.find(key(bound + 1))), bound > 1);
        if (bound > 2)
            QVERIFY(s.find(key(3)));
    }

    void oversizedAnswersAreNotKept()
    {
        Session s;
        const QString big = QStringLiteral(R"({"t":"%1"})").arg(QString(ReadCache::kMaxBody, QLatin1Char('x')));
        s.env.cache.keep(kAnn, CacheKey::article(1), big);
        s.env.cache.keep(kAnn, CacheKey::article(2), QStringLiteral(R"({"t":"short"})"));
        QVERIFY(!s.find(CacheKey::article(1)));
        QVERIFY(s.find(CacheKey::article(2)));
    }

    // A big answer (a calendar day of a big account) is parsed away from the
    // interface thread, fresh or kept; what it gives and how it fails stay
    // the same as for a short one.
    void bigAnswersAreParsedElsewhere_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<bool>("elsewhere");
        const int big = int(ReadCache::kParseElsewhereFrom);
        QTest::newRow("short, fresh") << 100 << true << false << false;
        QTest::newRow("just short of big, fresh") << big - 1 << true << false << false;
        QTest::newRow("big, fresh") << big << true << false << true;
        QTest::newRow("big, kept, no network") << big << false << false << true;
        QTest::newRow("big, malformed") << big << true << true << true;
    }
    void bigAnswersAreParsedElsewhere()
    {
        QFETCH(int, length);
        QFETCH(bool, online);
        QFETCH(bool, malformed);
        QFETCH(bool, elsewhere);
        Session s;
        const QString key = CacheKey::calendarDay(2027, 3, 1, true);
        // A body of exactly `length` characters: {"t":"xx…"}.
        const QString body = QStringLiteral(R"({"t":"%1"})").arg(QString(length - 8, QLatin1Char('x')));
        QCOMPARE(body.size(), length);
        if (!online)
            s.env.cache.keep(kAnn, key, body);
        auto send = [&]() -> QCoro::Task<HttpResponse> {
            if (!online)
                throw Error(Error::Kind::Transport, QStringLiteral("Connection refused"));
            co_return HttpResponse{200, {}, body};
        };
        QThread *parsedOn = nullptr;
        auto parse = [&](const HttpResponse &response) -> qsizetype {
            parsedOn = QThread::currentThread();
            if (malformed)
                throw Error(Error::Kind::Other, QStringLiteral("not an answer"));
            return response.body.size();
        };
        auto reading = s.env.cache.read<qsizetype>(key, send, parse);
        if (malformed) {
            QCOMPARE(failureOf(std::move(reading)), QStringLiteral("not an answer"));
        } else {
            const Fetched<qsizetype> fetched = awaitBlocking(std::move(reading));
            QCOMPARE(fetched.value, qsizetype(length));
            QCOMPARE(fetched.storedAt.has_value(), !online);
        }
        QVERIFY(parsedOn);
        QCOMPARE(parsedOn != QThread::currentThread(), elsewhere);
    }

    // The time kept is the time the answer arrived, by the app's clock.
    void storedAtIsTheArrival()
    {
        Session s;
        const DateTime arrival = s.env.clock.now();
        s.env.cache.keep(kAnn, CacheKey::event(3), QStringLiteral(R"({"id":3})"));
        s.env.clock.advance(std::chrono::hours(30));
        QCOMPARE(s.find(CacheKey::event(3))->storedAt, arrival);
    }

    // Held writes (the start, until its first frame) open no file and keep
    // their order and arrival times; a read releases them first, a sign-out
    // drops them.
    void heldWritesWaitInOrder()
    {
        Session s;
        s.env.cache.holdWrites();
        const DateTime arrival = s.env.clock.now();
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"旧"})"));
        s.env.cache.keep(kAnn, CacheKey::event(2), QStringLiteral(R"({"id":2})"));
        s.env.cache.forget({CacheKey::event(2)});
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"新"})"));
        s.env.clock.advance(std::chrono::hours(1));
        // The first write to reach the store makes its folder at once.
        QVERIFY(!QFileInfo::exists(s.env.cache.directory()));

        const auto first = s.find(CacheKey::event(1));
        QVERIFY(first);
        QVERIFY(first->body.contains(QStringLiteral("新")));
        QCOMPARE(first->storedAt, arrival);
        QVERIFY(!s.find(CacheKey::event(2)));

        s.env.cache.holdWrites();
        s.env.cache.keep(kAnn, CacheKey::event(3), QStringLiteral(R"({"id":3})"));
        awaitBlocking(s.env.auth->logout());
        s.env.cache.releaseWrites();
        awaitBlocking(s.env.cache.flush());
        QVERIFY(s.files().isEmpty());
    }

    // Tokens and passwords never reach the file, whatever an answer carried;
    // the file and its directory are the user's alone.
    void privateAndFreeOfSecrets()
    {
        Session s;
        const QString token = makeToken(Json{{"sub", "7"}});
        const Json me{{"id", kAnn}, {"username", "ann"}, {"token", ss(token)}, {"password", "hunter2-secret"},
                      {"profile", {{"accessToken", "plain-access"}}}};
        s.env.cache.keep(kAnn, CacheKey::currentUser(), jsonText(me));
        const auto kept = s.find(CacheKey::currentUser());
        QVERIFY(kept);
        QVERIFY(parseJson(kept->body)["username"] == Json("ann"));
        QVERIFY(!kept->body.contains(token));

        const QString path = s.env.cache.filePath(kAnn);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(modeOf(s.env.cache.directory()), 0700);
        QVERIFY(QFile::exists(path + QStringLiteral("-wal")));
        QCOMPARE(modeOf(path + QStringLiteral("-wal")), 0600);

        s.env.cache.close(); // everything on disk, in whichever file
        for (const QString &name : s.files()) {
            QFile f(QDir(s.env.cache.directory()).filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            QVERIFY2(!bytes.contains(token.toUtf8()), qPrintable(name));
            QVERIFY2(!bytes.contains("hunter2-secret"), qPrintable(name));
            QVERIFY2(!bytes.contains("plain-access"), qPrintable(name));
        }
    }

    // Only fields that hold a secret by their name are masked: what the user
    // wrote reads offline as it was written, whatever it looks like.
    void userTextIsKeptAsWritten_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("kept"); // empty: not kept at all
        const QString token = makeToken(Json{{"sub", "7"}});
        QTest::newRow("a host name in a note") << R"({"id":1,"description":"wiki-home.example-site.cn"})"
                                               << R"({"id":1,"description":"wiki-home.example-site.cn"})";
        QTest::newRow("a note that looks like a token") << jsonText(Json{{"id", 1}, {"description", ss(token)}})
                                                        << jsonText(Json{{"id", 1}, {"description", ss(token)}});
        QTest::newRow("credentials written in a note")
            << R"({"id":1,"title":"password: hunter2","description":"token=abcdefghijklmnopqrstuvwxyz0123"})"
            << R"({"id":1,"title":"password: hunter2","description":"token=abcdefghijklmnopqrstuvwxyz0123"})";
        QTest::newRow("secret fields at any depth")
            << R"({"id":1,"token":"t1","accessToken":"a1","refreshToken":"r1","password":"p1","verificationCode":"123456",)"
               R"("tokenType":"Bearer","inner":[{"newPassword":"n1","title":"t"}]})"
            << R"({"id":1,"token":"***","accessToken":"***","refreshToken":"***","password":"***","verificationCode":"***",)"
               R"("tokenType":"Bearer","inner":[{"newPassword":"***","title":"t"}]})";
        QTest::newRow("not JSON") << "<html>token=abcdefghijklmnopqrstuvwxyz0123</html>" << "";
    }
    void userTextIsKeptAsWritten()
    {
        QFETCH(QString, body);
        QFETCH(QString, kept);
        Session s;
        s.env.cache.keep(kAnn, CacheKey::event(1), body);
        const auto found = s.find(CacheKey::event(1));
        QCOMPARE(found ? found->body : QString(), kept);
    }

    // Something at the file's place (or a journal's) that is not a private
    // regular file of the user is moved aside, itself and never what a link
    // points at, and the cache starts afresh; nothing in it is read.
    void plantedFilesAreMovedAside_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QString>("suffix"); // of the place planted at
        for (const char *plant : {"dangling link", "link to a database", "link to a text file", "folder", "fifo",
                                  "file others may write", "another user's file"})
            QTest::newRow(plant) << QString::fromLatin1(plant) << QString();
        QTest::newRow("dangling link at the WAL's place") << "dangling link" << "-wal";
        QTest::newRow("link to a text file at the journal's place") << "link to a text file" << "-journal";
    }
    void plantedFilesAreMovedAside()
    {
        QFETCH(QString, plant);
        QFETCH(QString, suffix);
        if (plant == QLatin1String("another user's file") && ::geteuid() != 0)
            QSKIP("only root can give a file to another user");
        LogCapture log;
        Session s;
        const QString path = s.env.cache.filePath(kAnn);
        const QString place = path + suffix;
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(s.env.cache.directory()));
        QVERIFY(QFile::setPermissions(s.env.cache.directory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QByteArray targetBytes;
        if (plant == QLatin1String("link to a database")) {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                db.setDatabaseName(target);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE notes (x TEXT)")));
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 5")));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else if (plant == QLatin1String("link to a text file")) {
            writeFile(target, "someone's notes");
        }
        if (QFile::exists(target)) {
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                      | QFileDevice::ReadOther));
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            targetBytes = f.readAll();
        }
        const QByteArray native = QFile::encodeName(place);
        if (plant.startsWith(QLatin1String("dangling link")) || plant.startsWith(QLatin1String("link"))) {
            QCOMPARE(::symlink(QFile::encodeName(target).constData(), native.constData()), 0);
        } else if (plant == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(place));
        } else if (plant == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        } else {
            // A cache with an answer in it, that another could have written.
            s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"planted"})"));
            awaitBlocking(s.env.cache.flush());
            s.env.cache.close();
            if (plant == QLatin1String("file others may write"))
                QCOMPARE(::chmod(native.constData(), 0666), 0);
            else
                QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        }

        QVERIFY(!s.find(CacheKey::event(1)));
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"新的"})"));
        const auto fresh = s.find(CacheKey::event(1));
        QVERIFY(fresh);
        QVERIFY(parseJson(fresh->body)["title"] == Json("新的"));
        QVERIFY(log.contains(QStringLiteral("已移")));

        // What was planted is aside, as it was; a link's target is untouched.
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(place + QStringLiteral(".unsafe")).constData(), &st), 0);
        if (plant.contains(QLatin1String("link")))
            QVERIFY(S_ISLNK(st.st_mode));
        if (targetBytes.isEmpty()) {
            QVERIFY(!QFile::exists(target));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), targetBytes);
            QCOMPARE(modeOf(target), 0644);
        }
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(modeOf(path), 0600);
    }

    // A cache folder that is not the user's alone is never read: it is moved
    // aside whole and a private one made in its place.
    void foreignFolderIsNeverRead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("others may write into it") << "open";
        QTest::newRow("another user's") << "foreign";
        QTest::newRow("a link to a folder elsewhere") << "link";
    }
    void foreignFolderIsNeverRead()
    {
        QFETCH(QString, folder);
        if (folder == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        Session s;
        const QString dir = s.env.cache.directory();
        const QString path = s.env.cache.filePath(kAnn);
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"planted"})"));
        awaitBlocking(s.env.cache.flush());
        s.env.cache.close();
        QTemporaryDir elsewhere;
        const QString moved = elsewhere.filePath(QStringLiteral("cache"));
        if (folder == QLatin1String("open")) {
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
        } else if (folder == QLatin1String("foreign")) {
            QCOMPARE(::chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
            QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        } else {
            QVERIFY(QDir().rename(dir, moved));
            QCOMPARE(::symlink(QFile::encodeName(moved).constData(), QFile::encodeName(dir).constData()), 0);
        }
        QFile planted(folder == QLatin1String("link") ? QDir(moved).filePath(QFileInfo(path).fileName()) : path);
        QVERIFY(planted.open(QIODevice::ReadOnly));
        const QByteArray plantedBytes = planted.readAll();
        planted.close();

        QVERIFY(!s.find(CacheKey::event(1)));
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"新的"})"));
        QVERIFY(s.find(CacheKey::event(1)));
        QCOMPARE(modeOf(dir), 0700);
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(dir).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_uid, ::geteuid());
        // The planted folder is aside with what it held, unread and unchanged.
        QCOMPARE(::lstat(QFile::encodeName(dir + QStringLiteral(".unsafe")).constData(), &st), 0);
        const QString asidePath = folder == QLatin1String("link") ? QDir(moved).filePath(QFileInfo(path).fileName())
                                                                  : QDir(dir + QStringLiteral(".unsafe")).filePath(QFileInfo(path).fileName());
        QFile aside(asidePath);
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), plantedBytes);
    }

    // A damaged or foreign file never fails a read and never reaches the user:
    // it is moved aside (or its layout replaced) and the cache starts afresh.
    void damagedFileStartsAfresh_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("movedAside");
        QTest::newRow("not a database") << "garbage" << true;
        QTest::newRow("header overwritten") << "header" << true;
        QTest::newRow("another layout") << "layout" << false;
    }
    void damagedFileStartsAfresh()
    {
        QFETCH(QString, damage);
        QFETCH(bool, movedAside);
        LogCapture log;
        Session s;
        const QString path = s.env.cache.filePath(kAnn);
        if (damage == QLatin1String("garbage")) {
            writeFile(path, QByteArray(8192, 'x'));
        } else if (damage == QLatin1String("header")) {
            s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1})"));
            s.env.cache.close();
            writeFile(path, QByteArray(16, '\0'), 0);
        } else {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
                db.setDatabaseName(path);
                QDir().mkpath(s.env.cache.directory());
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY(q.exec(QStringLiteral("CREATE TABLE answers (x INTEGER)")));
                QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 99")));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("writer"));
        }

        QVERIFY(!s.find(CacheKey::event(1)));
        QCOMPARE(QFile::exists(path + QStringLiteral(".corrupt")), movedAside);
        QCOMPARE(log.contains(QStringLiteral("已移到")), movedAside);
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1})"));
        QVERIFY(s.find(CacheKey::event(1)));
    }

    // Another account on the same device finds nothing of the first one's,
    // whose file goes at the first use; late answers for the first are dropped.
    void anotherUserNeverSeesTheFirst()
    {
        Session s;
        s.env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1,"title":"安的生日"})"));
        awaitBlocking(s.env.cache.flush());
        QVERIFY(QFile::exists(s.env.cache.filePath(kAnn)));

        s.env.signIn(makeUser(8, QStringLiteral("bob")), QStringLiteral("tok-bob"));
        QVERIFY(!awaitBlocking(s.env.cache.find(8, CacheKey::event(1))));
        QVERIFY(!awaitBlocking(s.env.cache.find(kAnn, CacheKey::event(1))));
        QVERIFY(!QFile::exists(s.env.cache.filePath(kAnn)));
        s.env.cache.keep(kAnn, CacheKey::event(2), QStringLiteral(R"({"id":2})")); // an answer that arrives late
        awaitBlocking(s.env.cache.flush());
        QVERIFY(!QFile::exists(s.env.cache.filePath(kAnn)));
        QVERIFY(!awaitBlocking(s.env.cache.find(8, CacheKey::event(2))));
    }

    // Signing out, by hand or because the session ended for good, leaves no
    // file; a token refresh keeps everything.
    void sessionEndsRemoveEveryFile_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("removed");
        QTest::newRow("logout") << "logout" << true;
        QTest::newRow("refresh refused") << "refused" << true;
        QTest::newRow("token refreshed") << "refreshed" << false;
    }
    void sessionEndsRemoveEveryFile()
    {
        QFETCH(QString, end);
        QFETCH(bool, removed);
        TestEnv env;
        // A token with a minute left: the next request refreshes it first.
        env.signIn(makeUser(kAnn, QStringLiteral("ann")), QStringLiteral("tok"), 60);
        env.cache.keep(kAnn, CacheKey::event(1), QStringLiteral(R"({"id":1})"));
        // A damaged file left aside belongs to the user as much.
        writeFile(env.cache.filePath(kAnn) + QStringLiteral(".corrupt"), "old");
        awaitBlocking(env.cache.flush());
        if (end == QLatin1String("logout")) {
            awaitBlocking(env.auth->logout());
        } else {
            env.server.enqueue(QStringLiteral("POST"), QStringLiteral("/api/auth/refresh"),
                               end == QLatin1String("refused")
                                   ? ScriptedReply::json(401, Json{{"message", "登录已失效"}})
                                   : ScriptedReply::json(200, Json{{"token", ss(makeToken(Json{{"sub", "7"}}))}}));
            awaitBlocking(env.auth->ensureValidToken());
        }
        QCOMPARE(env.auth->isSignedIn(), !removed);
        const QStringList files = QDir(env.cache.directory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(files.isEmpty(), removed);
        if (!removed)
            QVERIFY(awaitBlocking(env.cache.find(kAnn, CacheKey::event(1))));
    }

    void noticeText_data()
    {
        QTest::addColumn<DateTime>("storedAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("this morning") << DateTime::local(2026, 3, 10, 9, 5) << "离线 · 显示 09:05 的数据";
        QTest::newRow("just after midnight") << DateTime::local(2026, 3, 10, 0, 1) << "离线 · 显示 00:01 的数据";
        QTest::newRow("late yesterday") << DateTime::local(2026, 3, 9, 23, 59) << "离线 · 显示 3月9日 的数据";
        QTest::newRow("last year") << DateTime::local(2025, 12, 31, 12, 0) << "离线 · 显示 2025年12月31日 的数据";
    }
    void noticeText()
    {
        QFETCH(DateTime, storedAt);
        QFETCH(QString, text);
        QCOMPARE(OfflineNotice::textFor(storedAt, DateTime::local(2026, 3, 10, 10, 0)), text);
    }

    // The banner shows while any part is kept, with the oldest time; fresh
    // answers take their part off.
    void noticeFollowsTheParts()
    {
        ManualClock clock;
        Clock::setInstance(&clock);
        OfflineNotice notice;
        int retries = 0;
        notice.setRetry([&] { ++retries; });
        notice.note(QStringLiteral("event"), DateTime::local(2026, 3, 10, 9, 30));
        notice.note(QStringLiteral("records"), DateTime::local(2026, 3, 10, 8, 15));
        QVERIFY(notice.shown());
        QCOMPARE(notice.text(), QStringLiteral("离线 · 显示 08:15 的数据"));
        notice.note(QStringLiteral("records"), std::nullopt);
        QCOMPARE(notice.text(), QStringLiteral("离线 · 显示 09:30 的数据"));
        notice.note(QStringLiteral("event"), std::nullopt);
        QVERIFY(!notice.shown());
        notice.retry();
        QCOMPARE(retries, 1);
        // The busy state ends by itself when no answer comes.
        QTRY_VERIFY(!notice.retrying());
        QTRY_COMPARE(clock.delaysUnderWay(), 0);
        Clock::setInstance(nullptr);
    }
};

QTEST_GUILESS_MAIN(ReadCacheTest)
#include "tst_read_cache.moc"
