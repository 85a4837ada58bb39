// The article, feedback and record screens against the local development service.
#include "ArticleDetailScreenState.h"
#include "ArticleListScreenState.h"
#include "DevService.h"
#include "FeedbackScreenState.h"
#include "RecordScreens.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QUuid>

namespace {
// Starts a development service on a free localhost port with its data in a temporary directory,
// points the app's content and API bases at it, and signs in as the account the service creates.
struct Dev
{
    // Declared first, so it is destroyed last, after the service that writes into it.
    QTemporaryDir dir;
    std::unique_ptr<DevService> service;
    QString base;
    TestEnv env;
    QString token;

    Dev()
    {
        DevService::Options o;
        o.dataDir = dir.path();
        o.quiet = true;
        // A low iteration count keeps password hashing quick in tests.
        o.passwordIterations = 1000;
        service = std::make_unique<DevService>(o);
        // Port 0 lets the system choose a free port, which port() then reports.
        service->listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(service->port());
        // Sets the content base URL through the environment to the same service.
        qputenv("VANTELO_CONTENT_BASE_URL", base.toUtf8());
        env.useApiBase(base);
        // The demo account the service makes at its first start.
        const Json login = call(QStringLiteral("POST"), QStringLiteral("/api/auth/login"),
                                Json{{"username", "13800138000"}, {"password", "demo1234"}});
        // The token must be set before the next call, which sends it as a bearer header.
        token = qs(login["token"].get<std::string>());
        env.signIn(User::fromJson(call(QStringLiteral("GET"), QStringLiteral("/api/auth/me"))), token);
    }

    // Sends a JSON request synchronously through the shared client, adding the bearer token once
    // one is held, and returns the parsed body without checking the status.
    Json call(const QString &method, const QString &path, const std::optional<Json> &body = {})
    {
        HttpHeaders headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
        if (!token.isEmpty())
            headers.set(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
        const HttpResponse r = awaitBlocking(HttpClient::shared().send(
            {method, base + path, headers, body ? std::optional(jsonText(*body)) : std::nullopt, std::nullopt}));
        return parseJson(r.body);
    }

    // Rows of a table of the service's store.
    QList<QStringList> rows(const QString &sql)
    {
        QList<QStringList> out;
        // A unique connection name lets each call open its own connection and remove it
        // afterwards.
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(dir.path()).filePath(QStringLiteral("devserver.sqlite")));
            // An open failure is not checked; a failed query simply yields no rows.
            db.open();
            QSqlQuery q(db);
            q.exec(sql);
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i).toString();
                out << row;
            }
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }
};
} // namespace

class ArticlesDevServerTest : public QObject
{
    Q_OBJECT

private slots:
    void tutorialsListAndRender()
    {
        Dev dev;
        ArticleListScreenState list(ArticleListScreenState::Tutorials);
        QVERIFY(waitFor([&] { return !list.loading(); }));
        QCOMPARE(list.errorText(), QString());
        QVERIFY(list.articles().items().size() >= 3);
        // Uses the first listed tutorial's id to open its detail.
        const qint64 id = *list.articles().items().front().id;

        ArticleDetailScreenState detail(id, 320);
        QVERIFY(waitFor([&] { return detail.document() != nullptr; }));
        QCOMPARE(detail.errorText(), QString());
        bool heading = false;
        bool listItem = false;
        for (QTextBlock b = detail.document()->begin(); b.isValid(); b = b.next()) {
            heading = heading || b.blockFormat().headingLevel() > 0;
            listItem = listItem || b.textList() != nullptr;
        }
        QVERIFY(heading);
        QVERIFY(listItem);
        // A document with headings and list items laid out at 320 is expected to be taller than
        // 100.
        QVERIFY(detail.documentHeight() > 100);
    }

    void unknownArticle()
    {
        Dev dev;
        ArticleDetailScreenState detail(987654, 320);
        QVERIFY(waitFor([&] { return !detail.loading(); }));
        QCOMPARE(detail.errorText(), QStringLiteral("Exception: 获取教程详情失败: Exception: 文章不存在"));
    }

    void feedbackIsStored()
    {
        Dev dev;
        FeedbackScreenState form;
        form.setSelectedType(QStringLiteral("bug"));
        // The surrounding spaces are trimmed before storing, as the stored row shows.
        form.setContent(QStringLiteral("  日历页偶尔空白  "));
        form.setContact(QStringLiteral("a@b.cn"));
        form.submit();
        QVERIFY(waitFor([&] { return !form.submitting(); }));
        // A successful submit clears the content field.
        QCOMPARE(form.content(), QString());
        QCOMPARE(dev.rows(QStringLiteral("SELECT type, content, contact FROM feedback")),
                 (QList<QStringList>{{"bug", "日历页偶尔空白", "a@b.cn"}}));
    }

    void paidOrderShowsInRechargeRecords()
    {
        Dev dev;
        const Json products = dev.call(QStringLiteral("GET"), QStringLiteral("/api/alipay/products"));
        QString smsProduct;
        // Picks the productId of the SMS product from the product list.
        for (const Json &p : products) {
            if (p["type"] == "SMS")
                smsProduct = qs(p["productId"].get<std::string>());
        }
        QVERIFY(!smsProduct.isEmpty());
        const Json order = dev.call(QStringLiteral("POST"), QStringLiteral("/api/alipay/order/app-create"), Json{{"productId", ss(smsProduct)}});
        // Marks the order paid directly in the service, since no payment flow runs here.
        QVERIFY(dev.service->payOrder(qs(order["orderNo"].get<std::string>())));

        RechargeRecordsScreenState all;
        // componentComplete starts the first load of the records screen.
        all.componentComplete();
        QVERIFY(waitFor([&] { return !all.loading(); }));
        QCOMPARE(all.errorMessage(), QString());
        QVERIFY(all.records().items().size() >= 1);
        const auto look = RechargeRecordModel::lookOf(all.records().items().front());
        QCOMPARE(look.title, QStringLiteral("短信充值"));
        QCOMPARE(look.sourceTag, QStringLiteral("支付宝"));

        // Switching the filter reloads the list, which then holds only VIP records.
        all.switchFilter(QStringLiteral("VIP"));
        QVERIFY(waitFor([&] { return !all.loading(); }));
        for (const RechargeRecord &r : all.records().items())
            QCOMPARE(r.type, QStringLiteral("VIP"));

        UsageRecordsScreenState sms(UsageType::sms);
        QVERIFY(waitFor([&] { return !sms.loading(); }));
        QCOMPARE(sms.errorMessage(), QString());
    }
};

QTEST_MAIN(ArticlesDevServerTest)
#include "tst_articles_devserver.moc"
