/*
 * Tests two screen states: the feedback form and the user directory. For the feedback form they
 * cover content validation, the length counter and its cut, and what a submission sends and shows.
 * For the directory they cover the roles of its list model and its fallback list. Network cases
 * build a Fixture, queue a reply on its scripted server before creating the state, then wait on
 * the state's flags with waitFor. Sent bodies and snack-bar requests are read back from the server
 * and from a signal spy on the SnackBarCenter singleton.
 */
#include "FeedbackScreenState.h"
#include "SnackBarCenter.h"
#include "TestSupport.h"
#include "UsersScreenState.h"

#include <QSignalSpy>
#include <QTest>

// Lets ScriptedReply be a data column in submit_data and be read back with QFETCH.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {
// Path used both to queue the reply and to count and read the recorded requests.
const QString kFeedback = QStringLiteral("/api/feedback");

struct Fixture
{
    TestEnv env;
    Fixture()
    {
        env.signIn(makeUser(12, QStringLiteral("ann")), QStringLiteral("tok"));
    }
};
} // namespace

class FeedbackUsersTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs raw input with the expected message, where an empty message means the input
    // passes.
    void contentCheck_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "请输入反馈内容";
        QTest::newRow("blanks") << " \n\t " << "请输入反馈内容";
        // Blanks are trimmed before the length check, so four characters inside spaces are too
        // short. Five letters inside spaces pass.
        QTest::newRow("four characters inside blanks") << "  四个字符  " << "反馈内容至少 5 个字";
        QTest::newRow("five characters") << "五个字符了" << "";
        QTest::newRow("five inside blanks") << "  abcde " << "";
    }
    void contentCheck()
    {
        QFETCH(QString, content);
        QFETCH(QString, message);
        // validateContent gives an optional message, and value_or turns "valid" into an empty
        // string so it compares with the empty rows.
        QCOMPARE(FeedbackScreenState::validateContent(content).value_or(QString()), message);
    }

    // The counter reads "length / 500" and warns from 450 units on, so 449 gives no warning. Input
    // past 500 is cut to 500, yet changed is emitted on every such call, including a repeat that
    // leaves the stored text the same.
    void counterAndLimit()
    {
        FeedbackScreenState state;
        QCOMPARE(state.counterText(), QStringLiteral("0 / 500"));
        state.setContent(QString(449, QLatin1Char('x')));
        QVERIFY(!state.counterWarning());
        state.setContent(QString(450, QLatin1Char('x')));
        QVERIFY(state.counterWarning());
        QCOMPARE(state.counterText(), QStringLiteral("450 / 500"));
        QSignalSpy changed(&state, &FeedbackScreenState::changed);
        state.setContent(QString(501, QLatin1Char('x'))); // the 501st is not taken
        QCOMPARE(state.contentLength(), 500);
        QCOMPARE(changed.size(), 1);
        state.setContent(QString(501, QLatin1Char('x'))); // still told, so the view shows the kept text
        QCOMPARE(changed.size(), 2);
    }

    // The cut at 500 counts UTF-16 units like the counter, but never splits a character.
    void contentIsCutBetweenCharacters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        const QString x499(499, QLatin1Char('x'));
        const QString emoji = QStringLiteral("😀"); // two UTF-16 units
        // 499 units plus a two-unit emoji would be 501, so the whole emoji is dropped rather than
        // half of it.
        QTest::newRow("an emoji across the limit goes whole") << x499 + emoji << x499;
        QTest::newRow("an emoji ending on the limit stays") << x499.left(498) + emoji << x499.left(498) + emoji;
        // The 'e' would be unit 500 and its combining accent unit 501, so both go and 499 units
        // remain.
        QTest::newRow("a letter and its accent stay together") << x499 + QStringLiteral("e\u0301") << x499;
        QTest::newRow("an emoji after the limit") << x499 + QStringLiteral("x") + emoji << x499 + QStringLiteral("x");
        QTest::newRow("Chinese text") << QString(501, QChar(0x5B57)) << QString(500, QChar(0x5B57));
    }
    void contentIsCutBetweenCharacters()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        FeedbackScreenState state;
        state.setContent(typed);
        QCOMPARE(state.content(), kept);
        // The counter follows the kept text, so dropped units are never counted.
        QCOMPARE(state.counterText(), QStringLiteral("%1 / 500").arg(kept.size()));
    }

    // What is sent for each form, and what the user sees after.
    void submit_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("contact");
        // A true cleared flag marks a successful send: green snack and empty content and contact.
        // A false flag means a red snack, with the fields kept.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("cleared");
        const QString thanks = QStringLiteral("反馈提交成功，感谢您的建议！");
        QTest::newRow("suggestion with contact") << "suggestion" << "  希望支持农历闰月  " << " 13800138000 "
                                                 << ScriptedReply::json(200, Json{{"message", "ok"}, {"data", {{"id", 3}}}})
                                                 << R"({"type":"suggestion","content":"希望支持农历闰月","contact":"13800138000"})" << thanks << true;
        // A contact of only blanks is sent as JSON null, and a reply whose data is null still
        // counts as success.
        QTest::newRow("blank contact is none") << "bug" << "闪退了五次" << "   " << ScriptedReply::json(200, Json{{"data", nullptr}})
                                               << R"({"type":"bug","content":"闪退了五次","contact":null})" << thanks << true;
        // On a 400 the snack joins the failure text and the service's message, and the form keeps
        // its input.
        QTest::newRow("refused") << "other" << "随便说几句话" << "" << ScriptedReply::json(400, Json{{"message", "反馈内容无效"}})
                                 << R"({"type":"other","content":"随便说几句话","contact":null})" << "提交反馈失败: 反馈内容无效" << false;
    }
    void submit()
    {
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QString, contact);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, body);
        QFETCH(QString, snack);
        QFETCH(bool, cleared);
        Fixture f;
        // The 50 ms delay keeps the request open, so submitting() and the ignored second press can
        // be seen.
        reply.delayMs = 50;
        f.env.server.enqueue(QStringLiteral("POST"), kFeedback, reply);
        QSignalSpy snacks(&SnackBarCenter::instance(), &SnackBarCenter::requested);
        FeedbackScreenState state;
        state.setSelectedType(type);
        state.setContent(content);
        state.setContact(contact);
        state.submit();
        QVERIFY(state.submitting());
        state.submit(); // a second press while it runs sends nothing
        QVERIFY(waitFor([&] { return !state.submitting(); }));
        QCOMPARE(f.env.server.countTo(kFeedback), 1);
        QCOMPARE(QString::fromUtf8(f.env.server.requestsTo(kFeedback).first().body), body);
        QCOMPARE(snacks.size(), 1);
        QCOMPARE(snacks.first().at(0).toString(), snack);
        // Snack arguments are text, colour, a 4000 ms duration and a flag that is true in every
        // case here.
        QCOMPARE(snacks.first().at(1).value<QColor>(), QColor::fromRgba(cleared ? SnackBarCenter::kGreen : SnackBarCenter::kRed));
        QCOMPARE(snacks.first().at(2).toInt(), 4000);
        QCOMPARE(snacks.first().at(3).toBool(), true);
        QCOMPARE(state.content().isEmpty(), cleared);
        // After a failure the contact stays as typed, so it is empty only when it was entered
        // empty.
        QCOMPARE(state.contact().isEmpty(), cleared || contact.isEmpty());
        QCOMPARE(state.selectedType(), type);
    }

    // Too-short content sets contentError and never starts a submission. An unknown type leaves
    // the default "suggestion" selected.
    void invalidContentIsNotSent()
    {
        Fixture f;
        FeedbackScreenState state;
        state.setContent(QStringLiteral(" 四个字 "));
        state.submit();
        QCOMPARE(state.contentError(), QStringLiteral("反馈内容至少 5 个字"));
        QVERIFY(!state.submitting());
        // Leaves time for a stray request to reach the server before counting.
        QTest::qWait(50);
        QCOMPARE(f.env.server.countTo(kFeedback), 0);
        state.setSelectedType(QStringLiteral("nonsense")); // not a kind: ignored
        QCOMPARE(state.selectedType(), QStringLiteral("suggestion"));
    }

    // The avatar is the first letter of the username in upper case, and an empty name gives "?".
    // An empty phone gives an empty string. The created text shows only the date part with a
    // label, and is empty when createdAt is missing.
    void users()
    {
        Fixture f;
        f.env.server.enqueue(QStringLiteral("GET"), QStringLiteral("/api/user/getAll"),
                             ScriptedReply::json(200, Json::array({Json{{"id", 1}, {"username", "bob"}, {"email", "b@x.cn"}, {"phone", ""},
                                                                       {"createdAt", "2026-01-02T23:30:00"}},
                                                                  Json{{"id", 2}, {"username", ""}}})));
        UsersScreenState state;
        QVERIFY(state.loading());
        QVERIFY(waitFor([&] { return !state.loading(); }));
        const auto *m = state.users();
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(m->data(m->index(0), UserListModel::AvatarRole).toString(), QStringLiteral("B"));
        QCOMPARE(m->data(m->index(0), UserListModel::EmailRole).toString(), QStringLiteral("b@x.cn"));
        QCOMPARE(m->data(m->index(0), UserListModel::PhoneRole).toString(), QString());
        QCOMPARE(m->data(m->index(0), UserListModel::CreatedRole).toString(), QStringLiteral("创建时间: 2026-01-02"));
        QCOMPARE(m->data(m->index(1), UserListModel::AvatarRole).toString(), QStringLiteral("?"));
        QCOMPARE(m->data(m->index(1), UserListModel::CreatedRole).toString(), QString());
        QCOMPARE(state.errorText(), QString());
    }

    // The directory never fails: without the service it shows the two placeholders.
    void usersFallBackToSamples()
    {
        Fixture f;
        // Even a 500 text reply leaves errorText empty, and the model holds the two sample users.
        f.env.server.enqueue(QStringLiteral("GET"), QStringLiteral("/api/user/getAll"), ScriptedReply::text(500, "down"));
        UsersScreenState state;
        QVERIFY(waitFor([&] { return !state.loading(); }));
        QCOMPARE(state.count(), 2);
        QCOMPARE(state.users()->data(state.users()->index(0), UserListModel::UsernameRole).toString(), QStringLiteral("admin"));
        QCOMPARE(state.users()->data(state.users()->index(1), UserListModel::UsernameRole).toString(), QStringLiteral("testuser"));
        QCOMPARE(state.errorText(), QString());
    }
};

QTEST_MAIN(FeedbackUsersTest)
#include "tst_feedback_users.moc"
