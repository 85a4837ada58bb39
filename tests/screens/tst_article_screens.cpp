/*
 * Tests the article list and detail screen states and the HTML layout helper against a scripted
 * HTTP server. Each screen test queues replies for the list or info endpoint, builds a screen
 * state and waits for its loading flags to clear. It then checks the requests sent, the rows
 * shown, the error text and the navigation. Data-driven tests pair a `_data` table with a slot
 * that reads the columns through QFETCH. The layout tests call ArticleHtml::layout directly and
 * inspect the resulting QTextDocument: block and character formats, image fragments, reading parts
 * and the resources it asked for.
 */
#include "ArticleDetailScreenState.h"
#include "ArticleHtml.h"
#include "ArticleListScreenState.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTextList>
#include <QUrlQuery>

// Registers both types with the meta-type system so QTest data columns and QVariant can hold them.
Q_DECLARE_METATYPE(ScriptedReply)
Q_DECLARE_METATYPE(Json)

namespace {
const QString kGet = QStringLiteral("GET");
// Endpoint paths the scripted server matches requests on; list requests carry id, page and limit
// in the query, info requests carry id.
const QString kList = QStringLiteral("/api/index/articleList/");
const QString kInfo = QStringLiteral("/api/index/articleInfo/");

// Builds count article records with consecutive ids starting at firstId, each with a title made of
// a fixed prefix plus its id and a fixed desc; articles(11, 10) gives ids 11 to 20.
Json articles(int firstId, int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"id", firstId + i}, {"title", "文章" + std::to_string(firstId + i)}, {"desc", "简介"}});
    return list;
}

// Wraps data in the success envelope the screens read: HTTP 200, code 0, an empty msg.
ScriptedReply envelope(const Json &data) { return ScriptedReply::json(200, Json{{"code", 0}, {"msg", ""}, {"data", data}}); }

// Collects the page query value of every list request in the order sent, so a test can compare the
// paging sequence as strings.
QStringList requestedPages(const TestEnv &env)
{
    QStringList pages;
    for (const RecordedRequest &r : env.server.requestsTo(kList))
        pages << QUrlQuery(r.query).queryItemValue(QStringLiteral("page"));
    return pages;
}

// Counts item rows only and skips rows of any other kind, so the result matches the articles held
// rather than the model's row count.
QList<qint64> shownIds(const ArticleListModel &m)
{
    QList<qint64> ids;
    for (int r = 0; r < m.rowCount(); ++r) {
        if (m.kindAt(r) == PagedListModel::ItemRow)
            ids << m.data(m.index(r), ArticleListModel::ArticleIdRole).toLongLong();
    }
    return ids;
}

// Scrolls to the end of the list and waits until no page is loading.
void scrollToEnd(ArticleListScreenState &state)
{
    // Passing the same value for both arguments is how these tests report reaching the end of the
    // list.
    state.onScroll(1000, 1000);
    // On failure QVERIFY returns from this helper, not from the calling test, so the caller goes
    // on after a timeout.
    QVERIFY(waitFor([&] { return !state.loadingMore(); }));
}

// The block and character formats at the start of the first block whose text begins with `text`.
QTextBlock blockStarting(const QTextDocument &doc, const QString &text)
{
    // Walks blocks in document order and returns the first match, or an invalid block when no
    // block starts with text.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        if (b.text().startsWith(text))
            return b;
    }
    return {};
}
// Places a cursor one character into the first occurrence of text in the plain text. A cursor's
// charFormat is that of the character before its position, so the +1 reads the match's first
// character rather than the one before it. When text is absent, indexOf gives -1 and the cursor
// lands at position 0.
QTextCharFormat charFormatOf(const QTextDocument &doc, const QString &text)
{
    const qsizetype at = doc.toPlainText().indexOf(text);
    // QTextCursor needs a non-const document; this cursor only reads formats.
    QTextCursor c(const_cast<QTextDocument *>(&doc));
    c.setPosition(int(at) + 1);
    return c.charFormat();
}
} // namespace

// Each private slot is a test; for a slot x, Qt first runs x_data to build its rows and then runs
// x once per row.
class ArticleScreensTest : public QObject
{
    Q_OBJECT

private slots:
    // Which pages the list asks for as the user scrolls to the end each time.
    void listPaging_data()
    {
        QTest::addColumn<QList<Json>>("replies"); // the "data" of pages 1, 2, ...; null = the request fails
        // scrolls is how often the end is reached after the first page; pages lists the expected
        // page values of all list requests; shown is the article row count at the end; currentPage
        // is the state's page then.
        QTest::addColumn<int>("scrolls");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("currentPage");

        // A first page of ten whose total says three pages exist.
        const Json total3 = Json{{"list", articles(1, 10)}, {"total", 3}};
        // Without a total, nothing past page 1 is asked for, however often the end is reached.
        QTest::newRow("no total: page 1 only") << QList<Json>{Json{{"list", articles(1, 10)}}} << 2 << QStringList{"1"} << 10 << 1;
        // Four scrolls but only three pages: once page 3 has loaded, further scrolls send nothing,
        // and 10 + 10 + 4 = 24 rows are shown.
        QTest::newRow("total 3: pages 2 and 3, then no more")
            << QList<Json>{total3, Json{{"list", articles(11, 10)}, {"total", 3}}, Json{{"list", articles(21, 4)}}} << 4
            << QStringList{"1", "2", "3"} << 24 << 3;
        // A further page with no list still counts as loaded: the current page becomes 2 and the
        // rows stay at 10.
        QTest::newRow("further page without list advances")
            << QList<Json>{Json{{"list", articles(1, 10)}, {"total", 2}}, Json{{"total", 2}}} << 2 << QStringList{"1", "2"} << 10 << 2;
        // The null entry makes the second reply a 500. The next scroll asks for page 2 again,
        // giving 10 + 2 = 12 rows. The slot also checks that this failure leaves errorText empty.
        QTest::newRow("failed further page is asked again")
            << QList<Json>{Json{{"list", articles(1, 10)}, {"total", 2}}, Json(), Json{{"list", articles(11, 2)}}} << 3
            << QStringList{"1", "2", "2"} << 12 << 2;
        // An empty list with a zero total sets the empty flag and shows no row.
        QTest::newRow("empty first page") << QList<Json>{Json{{"list", Json::array()}, {"total", 0}}} << 1 << QStringList{"1"} << 0 << 1;
    }
    void listPaging()
    {
        QFETCH(QList<Json>, replies);
        QFETCH(int, scrolls);
        TestEnv env;
        for (const Json &data : replies)
            env.server.enqueue(kGet, kList, data.is_null() ? ScriptedReply::json(500, Json{{"code", 500}, {"msg", "忙"}}) : envelope(data));
        ArticleListScreenState state(ArticleListScreenState::News);
        // Checks that the model's signals and indexes stay consistent as pages append rows,
        // reporting problems as test failures.
        QAbstractItemModelTester tester(state.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The constructor starts the first load, so loading is already true before any event is
        // processed.
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        for (int i = 0; i < scrolls; ++i)
            scrollToEnd(state);
        QFETCH(QStringList, pages);
        QFETCH(int, shown);
        QFETCH(int, currentPage);
        QCOMPARE(requestedPages(env), pages);
        QCOMPARE(shownIds(state.articles()).size(), shown);
        QCOMPARE(state.currentPage(), currentPage);
        // The empty flag must match whether any item row is shown.
        QCOMPARE(state.empty(), shownIds(state.articles()).isEmpty());
        QCOMPARE(state.errorText(), QString());
        // The News kind asks for category 3, page 1, ten per page.
        QCOMPARE(env.server.requestsTo(kList).first().query, QStringLiteral("id=3&page=1&limit=10"));
    }

    // Bad answers show the error view with the full error text, never a crash.
    void listFailures_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("error");
        // A refusal from the service with code 1: its msg appears inside the list failure text.
        QTest::newRow("refused") << ScriptedReply::json(200, Json{{"code", 1}, {"msg", "栏目不存在"}})
                                 << "Exception: 获取教程列表失败: Exception: 栏目不存在";
        // A total given as a string fails as a type error naming the field, with no list failure
        // prefix.
        QTest::newRow("total as text") << envelope(Json{{"list", articles(1, 2)}, {"total", "3"}})
                                       << "TypeError: type 'String' is not a subtype of type 'int?' of \"total\"";
        QTest::newRow("list not a list") << envelope(Json{{"list", Json::object()}})
                                         << "TypeError: type 'Map' is not a subtype of type 'List<dynamic>?' of \"list\"";
        // A non-JSON body fails to parse; only the start is compared because the parser's detail
        // follows it.
        QTest::newRow("not JSON") << ScriptedReply::text(502, "<html>Bad Gateway</html>", "text/html")
                                  << "Exception: 获取教程列表失败: FormatException: ";
    }
    void listFailures()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, error);
        TestEnv env;
        env.server.enqueue(kGet, kList, reply);
        // The second queued reply answers the reload with three articles.
        env.server.enqueue(kGet, kList, envelope(Json{{"list", articles(1, 3)}}));
        ArticleListScreenState state(ArticleListScreenState::Tutorials);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        // startsWith allows extra detail after the expected text; the actual text is printed on
        // failure.
        QVERIFY2(state.errorText().startsWith(error), qPrintable(state.errorText()));
        state.onScroll(1000, 1000); // no further page behind an error
        // Only the first, failed request has been sent.
        QCOMPARE(env.server.countTo(kList), 1);
        state.loadArticles(); // "重新加载"
        // The reload sets loading at once, and when it finishes the error is cleared.
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.errorText(), QString());
        QCOMPARE(shownIds(state.articles()), (QList<qint64>{1, 2, 3}));
    }

    // Records with missing fields still become rows; opening a row pushes the kind's detail route
    // unless the row has no id.
    void listRowsAndOpening()
    {
        TestEnv env;
        env.server.enqueue(kGet, kList, envelope(Json{{"list", Json::array({Json{{"id", 5}, {"title", "有简介"}, {"desc", "两行以内"}},
                                                                            Json{{"id", 6}, {"desc", ""}},
                                                                            Json{{"title", "没有编号"}}})}}));
        ArticleListScreenState state(ArticleListScreenState::About);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        const ArticleListModel &m = state.articles();
        QCOMPARE(m.rowCount(), 3);
        // ShowDescRole is true for a non-empty desc and false for an empty one.
        QCOMPARE(m.data(m.index(0), ArticleListModel::ShowDescRole).toBool(), true);
        QCOMPARE(m.data(m.index(1), ArticleListModel::ShowDescRole).toBool(), false);
        // A missing title reads as an empty string.
        QCOMPARE(m.data(m.index(1), ArticleListModel::TitleRole).toString(), QString());

        state.openArticle(1); // no title: an empty one
        // The About kind opens the NewsDetail route, matching the kinds table in kindsDiffer.
        QCOMPARE(env.navigator.routes().constLast(), QStringLiteral("NewsDetail"));
        QCOMPARE(env.navigator.topProps(), (QVariantMap{{QStringLiteral("articleId"), 6}, {QStringLiteral("title"), QString()}}));
        // The depth is kept so the next call can be shown to push nothing.
        const int depth = env.navigator.depth();
        state.openArticle(2); // no id: nothing to open
        QCOMPARE(env.navigator.depth(), depth);
    }

    // One odd record never empties the list: each value is read on its own and
    // a wrong one gives its default.
    void oddRecordsKeepTheList_data()
    {
        QTest::addColumn<Json>("record");
        QTest::addColumn<QStringList>("shown"); // id|title|desc of the middle row; empty when it is left out
        // A numeric string is not taken as an id: the id role is invalid, shown here as empty,
        // while title and desc are kept.
        QTest::newRow("id as text") << Json{{"id", "2"}, {"title", "文本编号"}} << QStringList{"", "文本编号", ""};
        // A fractional number is not taken as an id either.
        QTest::newRow("id as a fraction") << Json{{"id", 2.5}, {"title", "小数编号"}} << QStringList{"", "小数编号", ""};
        QTest::newRow("title as a number") << Json{{"id", 2}, {"title", 5}, {"desc", "简介"}} << QStringList{"2", "", "简介"};
        QTest::newRow("desc as an object") << Json{{"id", 2}, {"title", "标题"}, {"desc", {{"a", 1}}}} << QStringList{"2", "标题", ""};
        // A record that is not an object is dropped, leaving two rows; an empty shown list marks
        // this case.
        QTest::newRow("not an object") << Json("文章") << QStringList{};
    }
    void oddRecordsKeepTheList()
    {
        QFETCH(Json, record);
        QFETCH(QStringList, shown);
        TestEnv env;
        // The odd record sits between ids 1 and 3, so the checks on the first and last rows show
        // that its neighbours survive.
        env.server.enqueue(kGet, kList, envelope(Json{{"list", Json::array({articles(1, 1)[0], record, articles(3, 1)[0]})}}));
        ArticleListScreenState state(ArticleListScreenState::News);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.errorText(), QString());
        const ArticleListModel &m = state.articles();
        // Two rows when the odd record is dropped, three when it is kept with defaults.
        QCOMPARE(m.rowCount(), shown.isEmpty() ? 2 : 3);
        QCOMPARE(m.data(m.index(0), ArticleListModel::ArticleIdRole).toLongLong(), qint64(1));
        QCOMPARE(m.data(m.index(m.rowCount() - 1), ArticleListModel::ArticleIdRole).toLongLong(), qint64(3));
        if (shown.isEmpty())
            return;
        const QVariant id = m.data(m.index(1), ArticleListModel::ArticleIdRole);
        QCOMPARE((QStringList{id.isValid() ? id.toString() : QString(), m.data(m.index(1), ArticleListModel::TitleRole).toString(),
                              m.data(m.index(1), ArticleListModel::DescRole).toString()}),
                 shown);
    }

    void kindsDiffer()
    {
        TestEnv env;
        const std::tuple<ArticleListScreenState::Kind, int, QString, QString, QString> table[] = {
            {ArticleListScreenState::Tutorials, 2, "正在加载教程...", "暂无教程", "TutorialDetail"},
            {ArticleListScreenState::News, 3, "正在加载新闻...", "暂无新闻", "NewsDetail"},
            {ArticleListScreenState::About, 1, "正在加载...", "暂无内容", "NewsDetail"},
        };
        // Each kind sets the category, the loading and empty texts, and the detail route; setKind
        // is applied to a default-constructed state.
        for (const auto &[kind, category, loading, empty, route] : table) {
            ArticleListScreenState state;
            state.setKind(kind);
            QCOMPARE(state.category(), category);
            QCOMPARE(state.loadingText(), loading);
            QCOMPARE(state.emptyText(), empty);
            QCOMPARE(state.detailRoute(), route);
        }
    }

    // What the detail shows for each answer.
    void detail_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        // The plain text of the laid-out document joins blocks with a newline: the heading, then
        // the paragraph.
        QTest::newRow("content") << envelope(Json{{"info", {{"id", 7}, {"content", "<h2>标题</h2><p>正文</p>"}}}}) << true << "" << "标题\n正文";
        // Empty content still yields a document, just with no text.
        QTest::newRow("empty content") << envelope(Json{{"info", {{"id", 7}, {"content", ""}}}}) << true << "" << "";
        // Without content there is no document and no error.
        QTest::newRow("no content") << envelope(Json{{"info", {{"id", 7}}}}) << false << "" << "";
        QTest::newRow("no info") << envelope(Json::object()) << false << "" << "";
        // A refusal with null data shows the detail failure text around the service msg.
        QTest::newRow("unknown id") << ScriptedReply::json(200, Json{{"code", 1}, {"msg", "文章不存在"}, {"data", nullptr}}) << false
                                    << "Exception: 获取教程详情失败: Exception: 文章不存在" << "";
        // Three hundred unclosed divs are refused for depth, with the same message refusalOf gives
        // in the refusal test.
        QTest::newRow("too deep") << envelope(Json{{"info", {{"content", ss(QStringLiteral("<div>").repeated(300))}}}}) << false
                                  << "文章结构过于复杂，无法显示" << "";
    }
    void detail()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, hasContent);
        QFETCH(QString, error);
        QFETCH(QString, text);
        TestEnv env;
        env.server.enqueue(kGet, kInfo, reply);
        // Article 7; 300 is the same value the layout tests pass as the column width.
        ArticleDetailScreenState state(7, 300);
        QVERIFY(state.loading());
        // The wait covers both the network load and the later rendering step, each with its own
        // flag.
        QVERIFY(waitFor([&] { return !state.loading() && !state.rendering(); }));
        QCOMPARE(env.server.requestsTo(kInfo).first().query, QStringLiteral("id=7"));
        QCOMPARE(state.errorText(), error);
        QCOMPARE(state.hasContent(), hasContent);
        QCOMPARE(state.document() != nullptr, hasContent);
        if (state.document()) {
            QCOMPARE(state.document()->toPlainText(), text);
            // Whatever thread the layout ran on, the document handed out must belong to the
            // state's thread.
            QCOMPARE(state.document()->thread(), state.thread());
        }
    }

    void detailReloadAfterFailure()
    {
        TestEnv env;
        // A plain-text 503 makes the first load fail.
        env.server.enqueue(kGet, kInfo, ScriptedReply::text(503, "down"));
        env.server.enqueue(kGet, kInfo, envelope(Json{{"info", {{"content", "<p>好了</p>"}}}}));
        ArticleDetailScreenState state(9, 300);
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QVERIFY(state.errorText().startsWith(QStringLiteral("Exception: 获取教程详情失败: ")));
        // Retrying sets loading and clears the previous error at once, before any reply arrives.
        state.loadArticle();
        QVERIFY(state.loading());
        QCOMPARE(state.errorText(), QString());
        QVERIFY(waitFor([&] { return state.document() != nullptr; }));
        QCOMPARE(state.document()->toPlainText(), QStringLiteral("好了"));
    }

    // A screen closed while its body is being laid out drops the result.
    void detailClosedWhileLayingOut()
    {
        TestEnv env;
        env.server.enqueue(kGet, kInfo, envelope(Json{{"info", {{"content", "<p>x</p>"}}}}));
        auto state = std::make_unique<ArticleDetailScreenState>(9, 300);
        QVERIFY(waitFor([&] { return !state->loading(); }));
        // Destroys the state right after loading ends, while rendering may still run; the wait
        // gives any pending result time to arrive, and the test passes if nothing crashes.
        state.reset();
        QTest::qWait(100);
    }

    // Lines of a paragraph are 1.8 times the text's size apart, at the
    // system's text size and at twice it.
    void linePitch_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("normal text") << 1.0;
        QTest::newRow("text at 200 %") << 2.0;
    }
    void linePitch()
    {
        QFETCH(qreal, scale);
        // Two hundred copies of one CJK character in a paragraph wrap over several lines at width
        // 300; the third argument scales the text size.
        const auto doc = ArticleHtml::layout(QStringLiteral("<p>") + QString(200, QChar(0x5B57)) + QStringLiteral("</p>"), 300, scale);
        const QTextBlock p = doc->begin();
        // The paragraph size is 16 px times the scale, rounded: 16 at normal size, 32 at 200 %.
        QCOMPARE(charFormatOf(*doc, QString(2, QChar(0x5B57))).font().pixelSize(), qRound(16 * scale));
        QTextLayout *lines = p.layout();
        QVERIFY(lines->lineCount() > 2);
        // The pitch is taken between two lines after the first: 16 × 1.8 = 28.8 px at normal size,
        // 57.6 px at double.
        const qreal pitch = lines->lineAt(2).y() - lines->lineAt(1).y();
        QVERIFY2(qAbs(pitch - 16 * scale * 1.8) < 0.1, qPrintable(QString::number(pitch)));
    }

    // The per-tag styles end up in the document's formats.
    void htmlStyles()
    {
        // One document holds each styled tag once, so every check below can find its text by a
        // unique string.
        const auto doc = ArticleHtml::layout(QStringLiteral("<h1>一级</h1><h2>二级</h2><h3>三级</h3><p>段落 <strong>加粗</strong> "
                                                            "<a href=\"https://example.invalid/\">链接</a></p><ul><li>条目</li><li>末条</li></ul>"
                                                            "<ol><li>编号</li></ol>"),
                                             300);
        const QTextBlock h1 = blockStarting(*doc, QStringLiteral("一级"));
        // Heading sizes are 24, 20 and 18 px; h1 has weight 700 and h3 weight 600.
        QCOMPARE(charFormatOf(*doc, QStringLiteral("一级")).font().pixelSize(), 24);
        QCOMPARE(charFormatOf(*doc, QStringLiteral("一级")).fontWeight(), 700);
        QCOMPARE(h1.blockFormat().topMargin(), 16.0);
        QCOMPARE(h1.blockFormat().bottomMargin(), 12.0);
        const QTextBlock h2 = blockStarting(*doc, QStringLiteral("二级"));
        QCOMPARE(charFormatOf(*doc, QStringLiteral("二级")).font().pixelSize(), 20);
        QCOMPARE(h2.blockFormat().topMargin(), 14.0);
        QCOMPARE(h2.blockFormat().bottomMargin(), 10.0);
        QCOMPARE(charFormatOf(*doc, QStringLiteral("三级")).font().pixelSize(), 18);
        QCOMPARE(charFormatOf(*doc, QStringLiteral("三级")).fontWeight(), 600);
        const QTextBlock p = blockStarting(*doc, QStringLiteral("段落"));
        QCOMPARE(p.blockFormat().topMargin(), 0.0);
        QCOMPARE(p.blockFormat().bottomMargin(), 12.0);
        // Line height 1.8 is 1.8 times the text's size, whatever the font's own line height.
        QCOMPARE(p.blockFormat().lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        // The minimum line height is 16 × 1.8 = 28.8 for a paragraph and 24 × 1.8 = 43.2 for an
        // h1.
        QCOMPARE(p.blockFormat().lineHeight(), 16 * 1.8);
        QCOMPARE(h1.blockFormat().lineHeight(), 24 * 1.8);
        QCOMPARE(charFormatOf(*doc, QStringLiteral("段落")).font().pixelSize(), 16);
        // The body text and link colours are compared as ARGB values.
        QCOMPARE(charFormatOf(*doc, QStringLiteral("段落")).foreground().color(), QColor(0xFF333333));
        QCOMPARE(charFormatOf(*doc, QStringLiteral("加粗")).fontWeight(), 700);
        const QTextCharFormat link = charFormatOf(*doc, QStringLiteral("链接"));
        QCOMPARE(link.foreground().color(), QColor(0xFF2575FC));
        QVERIFY(link.fontUnderline());
        const QTextBlock li = blockStarting(*doc, QStringLiteral("条目"));
        QVERIFY(li.textList());
        // List items get 6 below them, except the last one, which takes the list's 12.
        QCOMPARE(li.blockFormat().bottomMargin(), 6.0);
        QCOMPARE(li.blockFormat().topMargin(), 0.0);
        QCOMPARE(blockStarting(*doc, QStringLiteral("末条")).blockFormat().bottomMargin(), 12.0); // the list's own
        QVERIFY(blockStarting(*doc, QStringLiteral("编号")).textList());
    }

    // What a screen reader reads of a body: headings and paragraphs in plain
    // text and reading order, never markup; images say nothing; a numbered
    // entry keeps its number. A body of more blocks than the cap shares parts.
    void bodyReadingParts_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QStringList>("texts");   // "#" before a heading
        // Inline markup such as bold and links is flattened into the paragraph's text.
        QTest::newRow("headings and paragraphs")
            << "<h1>第一次使用</h1><p>添加你的<b>第一个</b>事件。</p><h2>提醒</h2><p><a href=\"https://e.invalid/\">了解更多</a></p>" << 300
            << QStringList{"#第一次使用", "添加你的第一个事件。", "#提醒", "了解更多"};
        // Unordered items carry no marker, while ordered ones carry their number and a dot. The
        // image gives no part, and escaped angle brackets come through as literal text.
        QTest::newRow("lists, images and markup-like text")
            << "<ul><li>短信</li><li>电话</li></ul><img src=\"x.png\"><ol><li>打开</li><li>保存</li></ol><p>&lt;b&gt;不是标签</p>" << 300
            << QStringList{"短信", "电话", "1. 打开", "2. 保存", "<b>不是标签"};
        // Empty and whitespace-only paragraphs give no part.
        QTest::newRow("empty blocks say nothing") << "<p></p><p>  </p><p>正文</p>" << 300 << QStringList{"正文"};
        // With a cap of 2, the five blocks are spread over two parts, three blocks then two,
        // joined by newlines; the first merged part is not flagged as a heading.
        QTest::newRow("more blocks than the cap") << "<h1>一</h1><p>二</p><p>三</p><p>四</p><p>五</p>" << 2
            << QStringList{"一\n二\n三", "四\n五"};
    }
    void bodyReadingParts()
    {
        QFETCH(QString, html);
        QFETCH(int, cap);
        QFETCH(QStringList, texts);
        const auto doc = ArticleHtml::layout(html, 300);
        const std::vector<ArticleHtml::ReadingPart> parts = ArticleHtml::readingParts(*doc, cap);
        QStringList said;
        qreal bottom = 0;
        for (const ArticleHtml::ReadingPart &p : parts) {
            // Heading parts get a # prefix, so one string list compares both the kind and the
            // text.
            said << (p.heading ? QStringLiteral("#") : QString()) + p.text;
            // In reading order down the page, each where its text is drawn.
            QVERIFY(p.top >= bottom - 0.5);
            QVERIFY(p.height > 0);
            bottom = p.top + p.height;
        }
        QCOMPARE(said, texts);
        // The last part ends within the document's height, allowing for rounding.
        QVERIFY(bottom <= doc->size().height() + 0.5);
    }

    // An image after a list or a paragraph stands in its own block, no wider than the column.
    void htmlImagesStandAlone()
    {
        // The first image asks for 600 px in a 300 px column; the second gives no size.
        const auto doc = ArticleHtml::layout(QStringLiteral("<ul><li>条目</li></ul><img src=\"a.png\" width=\"600\"><p>段落</p><img src=\"b.png\">"), 300);
        QList<QSizeF> images;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                if (!it.fragment().charFormat().isImageFormat())
                    continue;
                QCOMPARE(b.length(), 2); // the image and the block's end
                QVERIFY(!b.textList());
                const QTextImageFormat f = it.fragment().charFormat().toImageFormat();
                images << QSizeF(f.width(), f.height());
            }
        }
        QCOMPARE(images.size(), 2);
        // Clamped to the column width.
        QCOMPARE(images[0].width(), 300.0);
        QCOMPARE(images[1], QSizeF(0, 0)); // the placeholder's own size: no width given, none needed
        // The list item's block holds only its text, so the image did not join it.
        QCOMPARE(blockStarting(*doc, QStringLiteral("条目")).text(), QStringLiteral("条目"));
    }

    // Nothing the body names is fetched: images are the placeholder, style
    // sheets empty, and no request leaves the process.
    void htmlLoadsNothing()
    {
        // A local server that records any request reaching it; no replies are queued.
        ScriptedServer server;
        const QString remote = server.baseUrl() + QStringLiteral("/spy.png");
        // Names resources four ways: a file URL, a remote image on the local server, a bare
        // absolute path, and a style sheet and table background on the same server.
        const QString html = QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%2/style.css\"></head><body>"
                                            "<img src=\"file:///etc/passwd\"><img src=\"%1\"><img src=\"/etc/hostname\">"
                                            "<table background=\"%1\"><tr><td>x</td></tr></table><p>文字</p></body></html>")
                                 .arg(remote, server.baseUrl());
        const auto doc = ArticleHtml::layout(html, 300);
        // The document records every name it was asked to resolve, showing that each was reached
        // yet answered in-process.
        const QStringList asked = doc->requestedResources();
        QVERIFY2(asked.contains(QStringLiteral("file:///etc/passwd")), qPrintable(asked.join(QLatin1Char(' '))));
        QVERIFY(asked.contains(remote));
        QVERIFY(asked.contains(QStringLiteral("/etc/hostname")));
        QVERIFY(asked.contains(server.baseUrl() + QStringLiteral("/style.css")));
        for (const QString &name : {QStringLiteral("file:///etc/passwd"), remote, QStringLiteral("/etc/hostname")}) {
            const QVariant resource = doc->resource(QTextDocument::ImageResource, QUrl(name));
            // Each image name resolves to the same placeholder image.
            QCOMPARE(resource.value<QImage>(), ArticleDocument::placeholderImage());
        }
        // Painting is where a late image load would show; after painting and a short wait, the
        // server must still have seen no request.
        QImage canvas(300, qCeil(doc->size().height()) + 1, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        doc->drawContents(&painter);
        painter.end();
        QTest::qWait(100);
        QCOMPARE(server.requests().size(), 0);
        QVERIFY2(doc->toPlainText().contains(QStringLiteral("文字")), qPrintable(doc->toPlainText()));
    }

    // refusalOf returns a message only for input it will not lay out; an empty expected string
    // means no refusal.
    void refusal_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("message");
        // Unclosed list items and paragraphs are accepted.
        QTest::newRow("ordinary") << QStringLiteral("<h1>a</h1><ul><li>b<li>c</ul><p>d<p>e<br><img src=x>") << QString();
        // Two thousand unclosed paragraphs are not treated as deep nesting.
        QTest::newRow("many unclosed paragraphs") << QStringLiteral("<p>x").repeated(2000) << QString();
        QTest::newRow("nested divs") << QStringLiteral("<div>").repeated(300) << QStringLiteral("文章结构过于复杂，无法显示");
        // Closing each div keeps the nesting at one level, however many there are.
        QTest::newRow("nested but closed") << QStringLiteral("<div></div>").repeated(3000) << QString();
        // One character over kMaxLength is refused for size.
        QTest::newRow("too large") << QString(ArticleHtml::kMaxLength + 1, QLatin1Char('a')) << QStringLiteral("文章内容过大，无法显示");
    }
    void refusal()
    {
        QFETCH(QString, html);
        QFETCH(QString, message);
        // value_or turns no refusal into an empty string, so both cases compare with the message
        // column.
        QCOMPARE(ArticleHtml::refusalOf(html).value_or(QString()), message);
    }
};

// Builds the application object and runs every test slot.
QTEST_MAIN(ArticleScreensTest)
#include "tst_article_screens.moc"
