// The content host: article lists, articles and documents.
#include "DevFixture.h"

class DevServerContentTest : public QObject
{
    Q_OBJECT

private slots:
    // Page 2 at 4 per page returns 2 items, so category 2 holds 6 articles. Here "total" counts
    // pages, ceil(6 / 4) = 2, not articles.
    void contentHost()
    {
        Dev dev;
        const auto list = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=2&page=2&limit=4")));
        QCOMPARE(list["code"].get<int>(), 0);
        QCOMPARE(list["data"]["list"].size(), size_t(2));
        QCOMPARE(list["data"]["total"].get<int>(), 2); // pages
        // An unknown article id is reported with code 1 in the body. The next line shows the same
        // for an unknown category.
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleInfo/?id=9999")))["code"].get<int>(), 1);
        QCOMPARE(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=9&page=1&limit=10")))["code"].get<int>(), 1);
        QVERIFY(dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index?id=2")))["data"]["info"]["content"].is_string());
    }

    // Each category reads like the real site: the renderer meets every styled tag and an image.
    void articlesLookReal_data()
    {
        QTest::addColumn<int>("category");
        QTest::newRow("about us") << 1;
        QTest::newRow("tutorials") << 2;
        QTest::newRow("news") << 3;
    }
    void articlesLookReal()
    {
        QFETCH(int, category);
        Dev dev;
        const Json data = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleList/?id=%1&page=1&limit=10").arg(category)))["data"];
        // One page at 10 per page puts each category at 3 to 10 articles. Each article needs a
        // title, a description and a body readable by its id.
        QVERIFY(data["list"].size() >= 3);
        QCOMPARE(data["total"].get<int>(), 1);
        QString bodies;
        for (const Json &item : data["list"]) {
            QVERIFY(!item["title"].get<std::string>().empty());
            QVERIFY(!item["desc"].get<std::string>().empty());
            const Json info = dev.json(dev.call(QStringLiteral("GET"), QStringLiteral("/api/index/articleInfo/?id=%1").arg(item["id"].get<int>())))["data"]["info"];
            QCOMPARE(info["id"].get<int>(), item["id"].get<int>());
            bodies += qs(info["content"].get<std::string>());
        }
        // The tags are searched across the category's bodies joined together, so each tag must
        // appear in at least one article, not in every one.
        for (const char *tag : {"<h1>", "<h2>", "<p>", "<strong>", "<a href=", "<img src="})
            QVERIFY2(bodies.contains(QLatin1String(tag)), tag);
        // Either list kind satisfies the check.
        QVERIFY(bodies.contains(QLatin1String("<ul>")) || bodies.contains(QLatin1String("<ol>")));
    }
};

QTEST_GUILESS_MAIN(DevServerContentTest)
#include "tst_devserver_content.moc"
