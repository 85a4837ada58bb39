#include "Error.h"
#include "PagedList.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

#include <deque>
#include <memory>
#include <vector>

// The shared paged list on its own. Requests are answered at once, so each
// load runs to its end, unless the script holds an answer until the test
// releases it. The event list's tests cover replies that arrive over HTTP.
namespace {
using K = PagedListModel;

class NumberList : public PagedList<int>
{
public:
    explicit NumberList(Options options) : PagedList(options) {}

protected:
    QVariant itemData(const int &value, int role) const override { return role == FirstItemRole ? QVariant(value) : QVariant(); }
    QHash<int, QByteArray> itemRoleNames() const override { return {{FirstItemRole, "value"}}; }
};

// Opens once: a held answer waits for it and arrives from the event loop.
class Gate : public QObject
{
    Q_OBJECT
signals:
    void opened();
};

// One scripted answer: "items/total/hasMore/page" with "-" for absent,
// "fail" for a failure, and "held:" before it for an answer that waits until
// release(). Items are numbered on from the last one given, when asked for.
struct Script
{
    std::deque<QString> answers;
    QList<int> asked;
    int nextValue = 1;
    std::deque<std::unique_ptr<Gate>> held;
    std::vector<std::unique_ptr<Gate>> opened; // kept: the answer resumes from the event loop

    // Lets the oldest held answer arrive; false when none waits.
    bool release()
    {
        if (held.empty())
            return false;
        opened.push_back(std::move(held.front()));
        held.pop_front();
        emit opened.back()->opened();
        return true;
    }
};

QCoro::Task<PageReply<int>> answered(PageReply<int> reply) { co_return reply; }
QCoro::Task<PageReply<int>> answeredWhenOpen(Gate *gate, PageReply<int> reply)
{
    co_await qCoro(gate, &Gate::opened);
    co_return reply;
}
QCoro::Task<PageReply<int>> failed()
{
    throw appError(QStringLiteral("boom"));
    co_return PageReply<int>{};
}

void attach(NumberList &list, Script &script)
{
    list.setFetch([&script](int page) -> QCoro::Task<PageReply<int>> {
        script.asked << page;
        QString answer = script.answers.empty() ? QStringLiteral("fail") : script.answers.front();
        if (!script.answers.empty())
            script.answers.pop_front();
        const bool held = answer.startsWith(QLatin1String("held:"));
        answer.remove(QLatin1String("held:"));
        if (answer == QLatin1String("fail"))
            return failed();
        const QStringList f = answer.split(QLatin1Char('/'));
        PageReply<int> reply;
        for (int i = 0; i < f[0].toInt(); ++i)
            reply.items.push_back(script.nextValue++);
        if (f[1] != QLatin1String("-"))
            reply.total = f[1].toLongLong();
        if (f[2] != QLatin1String("-"))
            reply.hasMore = f[2] == QLatin1String("y");
        if (f[3] != QLatin1String("-"))
            reply.page = f[3].toInt();
        if (held) {
            script.held.push_back(std::make_unique<Gate>());
            return answeredWhenOpen(script.held.back().get(), std::move(reply));
        }
        return answered(std::move(reply));
    });
}

QList<int> values(const PagedListModel &m)
{
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.kindAt(r) == K::ItemRow)
            out << m.data(m.index(r), K::FirstItemRole).toInt();
    }
    return out;
}

QList<int> kinds(const PagedListModel &m)
{
    QList<int> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.kindAt(r);
    return out;
}

K::Options options(const QString &name)
{
    if (name == QLatin1String("events"))
        return {.firstPage = 0, .headerRows = 1, .inlineStates = true, .footer = K::Footer::LoadingMoreOrEnd};
    if (name == QLatin1String("articles"))
        return {.firstPage = 1, .headerRows = 0, .inlineStates = false, .footer = K::Footer::LoadingMore};
    return {.firstPage = 0, .headerRows = 0, .inlineStates = false, .footer = K::Footer::WhileMore}; // records
}
} // namespace

class PagedListTest : public QObject
{
    Q_OBJECT

private slots:
    // The rows each kind of list shows after its first page.
    void rowsAfterTheFirstPage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("status");
        QTest::newRow("events, last page") << "events" << "2/-/n/-" << QList<int>{K::HeaderRow, K::ItemRow, K::ItemRow, K::EndRow} << int(K::Ready);
        QTest::newRow("events, more to come") << "events" << "1/-/y/-" << QList<int>{K::HeaderRow, K::ItemRow} << int(K::Ready);
        QTest::newRow("events, none") << "events" << "0/-/n/-" << QList<int>{K::HeaderRow, K::EmptyRow} << int(K::Empty);
        QTest::newRow("events, failed") << "events" << "fail" << QList<int>{K::HeaderRow, K::ErrorRow} << int(K::Failed);
        QTest::newRow("articles, last page") << "articles" << "2/1/-/-" << QList<int>{K::ItemRow, K::ItemRow} << int(K::Ready);
        QTest::newRow("articles, none: the view shows its own empty state") << "articles" << "0/-/-/-" << QList<int>{} << int(K::Empty);
        QTest::newRow("articles, failed") << "articles" << "fail" << QList<int>{} << int(K::Failed);
        QTest::newRow("records, more to come") << "records" << "2/30/y/0" << QList<int>{K::ItemRow, K::ItemRow, K::LoadingMoreRow} << int(K::Ready);
        QTest::newRow("records, last page") << "records" << "1/1/n/0" << QList<int>{K::ItemRow} << int(K::Ready);
    }
    void rowsAfterTheFirstPage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        QFETCH(QList<int>, rows);
        QFETCH(int, status);
        NumberList list(options(kind));
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Script script{{answer}};
        attach(list, script);
        list.reload();
        QCOMPARE(kinds(list), rows);
        QCOMPARE(int(list.status()), status);
        QCOMPARE(list.errorText(), answer == QLatin1String("fail") ? QStringLiteral("Exception: boom") : QString());
    }

    // Which pages are asked for as the user scrolls on, and where the list ends.
    void furtherPages_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("lastRows");
        QTest::newRow("events until hasNext is false")
            << "events" << QStringList{"2/-/y/-", "2/-/y/-", "1/-/n/-"} << QList<int>{0, 1, 2} << 2 << 5 << QList<int>{K::ItemRow, K::EndRow};
        QTest::newRow("events: a failed page is asked again")
            << "events" << QStringList{"2/-/y/-", "fail", "1/-/n/-"} << QList<int>{0, 1, 1} << 1 << 3 << QList<int>{K::ItemRow, K::EndRow};
        QTest::newRow("articles: no total, no further page")
            << "articles" << QStringList{"2/-/-/-"} << QList<int>{1} << 1 << 2 << QList<int>{K::ItemRow, K::ItemRow};
        QTest::newRow("articles: total 3 allows pages 2 and 3")
            << "articles" << QStringList{"2/3/-/-", "2/-/-/-", "0/-/-/-"} << QList<int>{1, 2, 3} << 3 << 4 << QList<int>{K::ItemRow, K::ItemRow};
        QTest::newRow("records follow the page the service names")
            << "records" << QStringList{"1/3/y/0", "1/3/y/1", "1/3/n/2"} << QList<int>{0, 1, 2} << 2 << 3 << QList<int>{K::ItemRow, K::ItemRow};
    }
    void furtherPages()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, answers);
        QFETCH(QList<int>, asked);
        QFETCH(int, page);
        QFETCH(int, count);
        QFETCH(QList<int>, lastRows);
        NumberList list(options(kind));
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Script script{{answers.begin(), answers.end()}};
        attach(list, script);
        QSignalSpy failures(&list, &PagedListModel::pageFailed);
        list.reload();
        for (int i = 0; i < 6; ++i)
            list.loadMore(); // as many scroll triggers as it takes; the end stops them
        QCOMPARE(script.asked, asked);
        QCOMPARE(list.page(), page);
        QCOMPARE(list.count(), count);
        QCOMPARE(kinds(list).mid(kinds(list).size() - lastRows.size()), lastRows);
        QVERIFY(!list.canLoadMore());
        QCOMPARE(failures.size(), int(answers.count(QStringLiteral("fail"))));
    }

    // Items removed while a further page is on its way: the page still lands
    // after the items that are left, and the rows stay in step with the view.
    void removalWhileAFurtherPageLoads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("answers"); // the first page, then the held further page
        QTest::addColumn<QString>("removed");     // "2" or "all"
        QTest::addColumn<QList<int>>("shown");
        const std::pair<const char *, QStringList> lists[] = {
            {"events", {"3/-/y/-", "held:2/-/n/-"}},
            {"articles", {"3/2/-/-", "held:2/-/-/-"}},
            {"records", {"3/30/y/0", "held:2/30/n/1"}},
        };
        for (const auto &[kind, answers] : lists) {
            QTest::addRow("%s, one item removed", kind) << kind << answers << "2" << QList<int>{1, 3, 4, 5};
            QTest::addRow("%s, every item removed", kind) << kind << answers << "all" << QList<int>{4, 5};
        }
    }
    void removalWhileAFurtherPageLoads()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, answers);
        QFETCH(QString, removed);
        QFETCH(QList<int>, shown);
        NumberList list(options(kind));
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Script script{{answers.begin(), answers.end()}};
        attach(list, script);
        list.reload();
        QVERIFY(list.loadMore());
        QVERIFY(list.loadingMore());
        QCOMPARE(list.removeIf([&](int v) { return removed == QLatin1String("all") || v == removed.toInt(); }), removed == QLatin1String("all") ? 3 : 1);
        QVERIFY(script.release());
        QVERIFY(waitFor([&] { return !list.loadingMore(); }));
        QCOMPARE(values(list), shown);
        QCOMPARE(list.count(), int(shown.size()));
        QVERIFY(!list.loadingMore());
        QCOMPARE(int(list.status()), int(K::Ready));
        QCOMPARE(list.page(), options(kind).firstPage + 1);
    }

    // A reload while a further page is on its way: that page, arriving before
    // or after the new first page, is dropped; only the new load counts.
    void reloadWhileAFurtherPageLoads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("answers"); // first page, held further page, the reload's first page
        QTest::addColumn<bool>("reloadAnswersFirst");
        const std::pair<const char *, QStringList> lists[] = {
            {"events", {"3/-/y/-", "held:2/-/y/-", "held:1/-/n/-"}},
            {"articles", {"3/3/-/-", "held:2/-/-/-", "held:1/1/-/-"}},
            {"records", {"3/30/y/0", "held:2/30/y/1", "held:1/1/n/0"}},
        };
        for (const auto &[kind, answers] : lists) {
            QTest::addRow("%s, the old page comes last", kind) << kind << answers << true;
            QTest::addRow("%s, the old page comes first", kind) << kind << answers << false;
        }
    }
    void reloadWhileAFurtherPageLoads()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, answers);
        QFETCH(bool, reloadAnswersFirst);
        NumberList list(options(kind));
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Script script{{answers.begin(), answers.end()}};
        attach(list, script);
        LogCapture log;
        QSignalSpy loaded(&list, &PagedListModel::pageLoaded);
        list.reload();
        QVERIFY(list.loadMore()); // values 4 and 5, held
        list.reload();            // value 6, held
        QVERIFY(!list.loadingMore());
        QVERIFY(list.loading());
        if (reloadAnswersFirst) {
            // Release the reload's answer (the second held) before the old further page.
            std::swap(script.held[0], script.held[1]);
        }
        QVERIFY(script.release());
        QVERIFY(script.release());
        const QString dropped = QStringLiteral("丢弃过期的加载更多回复: page=%1").arg(options(kind).firstPage + 1);
        QVERIFY(waitFor([&] { return !list.loading() && log.contains(dropped); }));
        QCOMPARE(values(list), QList<int>{6});
        QCOMPARE(list.page(), options(kind).firstPage);
        QVERIFY(!list.loading());
        QVERIFY(!list.loadingMore());
        QVERIFY(!list.canLoadMore());
        QCOMPARE(loaded.size(), 2); // the two first pages; never the dropped one
        QCOMPARE(script.asked, (QList<int>{options(kind).firstPage, options(kind).firstPage + 1, options(kind).firstPage}));
    }

    // Removing rows the view shows, and items it does not show.
    void removingItems()
    {
        NumberList list(options(QStringLiteral("events")));
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Script script{{"3/-/n/-", "fail"}};
        attach(list, script);
        list.reload();
        QCOMPARE(list.removeIf([](int v) { return v == 2; }), 1);
        QCOMPARE(kinds(list), (QList<int>{K::HeaderRow, K::ItemRow, K::ItemRow, K::EndRow}));
        QCOMPARE(list.data(list.index(2), K::FirstItemRole).toInt(), 3);
        list.reload(); // fails: the error row stands where the items were
        QCOMPARE(list.removeIf([](int v) { return v == 1; }), 1);
        QCOMPARE(kinds(list), (QList<int>{K::HeaderRow, K::ErrorRow}));
        QCOMPARE(list.count(), 1);
        script.answers = {"1/-/n/-"};
        list.reload();
        QCOMPARE(list.removeIf([](int) { return true; }), 1);
        QCOMPARE(kinds(list), (QList<int>{K::HeaderRow, K::EmptyRow}));
    }
};

QTEST_MAIN(PagedListTest)
#include "tst_paged_list.moc"
