// Screenshots of the contacts import, with a file of sample cards.
#include "ContactsShots.h"

#include "ContactsImportScreenState.h"
#include "TestSupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Eight cards: solar and lunar birthdays, a leap month, labelled
// anniversaries, one the sample account has ("妈妈的生日"), a birthday in
// words and a broken card.
const char kSample[] =
    "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E9=99=88;=E6=99=93=E9=9B=A8;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E9=99=88=E6=99=93=E9=9B=A8\r\nBDAY:1988-07-12\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:妈妈\r\nX-ALTBDAY;CALSCALE=chinese:1965-08-15\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:韩冬梅和谢明辉\r\nitem1.X-ABDATE:2010-05-20\r\nitem1.X-ABLabel:结婚纪念日\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:梁小宇\r\nX-ALTBDAY;CALSCALE=chinese:2020-04L-08\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:宋雅琴\r\nBDAY:--0229\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:袁媛\r\nX-ABDATE:2018-03-08\r\nBDAY;VALUE=text:小时候过农历生日\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:周长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长"
    "长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长长\r\n"
    "BDAY:1979-04-04\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李娜\r\n这一行不是名片内容\r\nBDAY:1991-04-06\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:魏来\r\nBDAY:20150808\r\nEND:VCARD\r\n";

// The create request that stays unanswered for a while, so the import can be shot under way.
bool g_slowThird = false;
// Counts only accepted creates, across the whole run; a title refused with 400 returns before the
// increment. The first accepted create gets id 1001 and the second 1002.
int g_creates = 0;
} // namespace

// The route that the import's create requests reach: each is echoed back with a new id, and a
// title over the limit is refused.
void installContactsRoutes(ScriptedServer &server)
{
    server.on(QStringLiteral("POST"), QStringLiteral("/api/event/create"), [](const RecordedRequest &r) {
        Json body = parseJson(QString::fromUtf8(r.body));
        // size() counts UTF-8 bytes, so about a hundred three-byte Chinese characters already pass
        // 300. The long name card exceeds it.
        if (body["title"].get<std::string>().size() > 300)
            return ScriptedReply::json(400, Json{{"message", "事件标题过长"}});
        body["id"] = 1000 + ++g_creates;
        ScriptedReply reply = ScriptedReply::json(200, body);
        // Only the third accepted create is delayed, and only while g_slowThird is set, so the
        // import can be shot mid-way.
        if (g_slowThird && g_creates == 3)
            reply.delayMs = 3000;
        return reply;
    });
}

void shootContactsScreens(Navigator &navigator, QQuickWindow *window, const std::function<void(const QString &)> &shoot)
{
    // Looked up again each time it is needed; it is null until the import screen is built.
    auto screen = [&] { return findObject<ContactsImportScreenState>(window->contentItem()); };
    auto settle = [](int ms) { QTest::qWait(ms); };
    // The directory and the sample file are removed when this function returns, after the import
    // has read them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("通讯录.vcf"));
    {
        QFile out(file);
        // Without the sample file no shot of this screen is taken.
        if (!out.open(QIODevice::WriteOnly))
            return;
        out.write(kSample);
    }

    navigator.open(QStringLiteral("ContactsImport"));
    settle(600);
    shoot(QStringLiteral("contacts-choose"));
    ContactsImportScreenState *state = screen();
    if (!state)
        return;
    // A path inside the temporary directory that was never written, so reading it fails.
    state->openFile(dir.filePath(QStringLiteral("没有这个文件.vcf")));
    waitFor([&] { return state->phase() == ContactsImportScreenState::Failed; });
    settle(300);
    shoot(QStringLiteral("contacts-failed"));

    state->openFile(file);
    waitFor([&] { return state->phase() == ContactsImportScreenState::Previewing; });
    settle(500);
    shoot(QStringLiteral("contacts-preview"));
    // Scrolled to the end for a second preview shot, then back so the next shots start at the top.
    if (QObject *list = findInItems(window->contentItem(), [](QObject *o) { return o->objectName() == QLatin1String("contactsList"); })) {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        settle(400);
        shoot(QStringLiteral("contacts-preview-end"));
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    }
    // Card index 6 is the long-named one. Ticking it puts one refused create into the import, so
    // the outcome shows a failure.
    state->setTicked(6, true); // the title the service refuses
    g_slowThird = true;
    state->startImport();
    waitFor([&] { return state->progress() > 0.25; }); // the third request, the slow one, is under way
    settle(300);
    shoot(QStringLiteral("contacts-importing"));
    // The limit is 30 s. The slow reply takes 3 s and the other requests answer at once.
    waitFor([&] { return state->phase() == ContactsImportScreenState::Finished; }, 30000);
    // Reset so a later create is answered without delay.
    g_slowThird = false;
    settle(400);
    shoot(QStringLiteral("contacts-finished"));
    navigator.pop();
    settle(300);
}
