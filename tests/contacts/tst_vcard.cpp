// The contacts reader: small card texts against what they give, one row per
// form writers use, and the limits of a whole file.
#include "Error.h"
#include "VCard.h"

#include <QTest>

namespace {
// Checks VCard::read and readFile by reducing each result to one text and comparing it with the
// expected string, so a row states both the dates read and the problems reported. card() wraps a
// body in BEGIN, VERSION and END. readSummary turns a thrown Error into a "refused: " line, which
// keeps refusals of a whole file apart from the problems of one card. The cards rows cover date
// forms, anniversaries and labels, lunar dates, names, encodings, line folding and broken cards
// between good ones. The files rows cover empty, foreign, oversized and UTF-16 input, and
// phoneExport reads the sample file.
QByteArray card(const QByteArray &body, const QByteArray &version = "3.0")
{
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

// Kind, then the label in brackets if any, then the calendar marker, the year if known and a
// zero-padded month and day, with the leap marker before a leap month. A yearless lunar leap 4-8
// gives "生日 农历 -闰04-08"; a dated solar 1990-3-5 gives "生日 1990-03-05".
QString dateText(const VCard::ContactDate &d)
{
    QString s = d.kind == VCard::DateKind::Birthday ? QStringLiteral("生日") : QStringLiteral("纪念日");
    if (!d.label.isEmpty())
        s += QStringLiteral("(%1)").arg(d.label);
    s += d.lunar ? QStringLiteral(" 农历 ") : QStringLiteral(" ");
    s += d.year ? QString::number(*d.year) : QString();
    s += QStringLiteral("-%1%2-%3").arg(d.leapMonth ? QStringLiteral("闰") : QString()).arg(d.month, 2, 10, QLatin1Char('0')).arg(d.day, 2, 10, QLatin1Char('0'));
    return s;
}

// One line per readable card ("张伟: 生日 1990-03-05"), then one per problem
// ("#2 李娜: reason", "#2 李娜 (date): reason" for a value left out).
QString summary(const VCard::Contents &c)
{
    // Cards come first and problems after, so a card that lost its only date appears twice: once
    // as "name: " with nothing after it, then in the problem line.
    QStringList lines;
    for (const VCard::Card &card : c.cards) {
        QStringList dates;
        for (const VCard::ContactDate &d : card.dates)
            dates << dateText(d);
        lines << card.name + QStringLiteral(": ") + dates.join(QStringLiteral("; "));
    }
    for (const VCard::Problem &p : c.problems)
        lines << QStringLiteral("#%1 %2%3: %4").arg(p.position).arg(p.name, p.cardSkipped ? QString() : QStringLiteral(" (date)"), p.reason);
    return lines.join(QLatin1Char('\n'));
}

QString readSummary(const QByteArray &bytes)
{
    try {
        // Errors thrown for the whole file become one "refused: " line instead of a summary.
        return summary(VCard::read(bytes));
    } catch (const Error &e) {
        return QStringLiteral("refused: ") + displayText(e);
    }
}
} // namespace

class VCardTest : public QObject
{
    Q_OBJECT

private slots:
    void cards_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");

        // Date forms
        QTest::newRow("4.0 basic date") << card("FN:张伟\r\nBDAY:19900305\r\n", "4.0") << "张伟: 生日 1990-03-05";
        QTest::newRow("3.0 extended date") << card("FN:张伟\r\nBDAY:1990-03-05\r\n") << "张伟: 生日 1990-03-05";
        QTest::newRow("--MMDD") << card("FN:张伟\r\nBDAY:--0305\r\n", "4.0") << "张伟: 生日 -03-05";
        QTest::newRow("--MM-DD") << card("FN:张伟\r\nBDAY:--03-05\r\n") << "张伟: 生日 -03-05";
        QTest::newRow("date-time with zone") << card("FN:张伟\r\nBDAY:1990-03-05T00:00:00Z\r\n") << "张伟: 生日 1990-03-05";
        QTest::newRow("basic date-time") << card("FN:张伟\r\nBDAY:19531015T231000\r\n", "4.0") << "张伟: 生日 1953-10-15";
        // With no year, 29 February is accepted.
        QTest::newRow("29 February without a year") << card("FN:张伟\r\nBDAY:--0229\r\n", "4.0") << "张伟: 生日 -02-29";
        // 1991 is not a leap year, so the date is dropped and the card is kept with no dates.
        QTest::newRow("29 February of a common year")
            << card("FN:张伟\r\nBDAY:1991-02-29\r\n") << "张伟: \n#1 张伟 (date): 生日不是有效的日期（1991-02-29），已忽略";
        // The parameter names the same year as the value, so the year is treated as absent.
        QTest::newRow("year omitted by the writer's own parameter")
            << card("FN:张伟\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-03-05\r\n") << "张伟: 生日 -03-05";
        QTest::newRow("VALUE=text is left out with a note")
            << card("FN:张伟\r\nBDAY;VALUE=text:circa 1800\r\n", "4.0") << "张伟: \n#1 张伟 (date): 生日以文字写成（circa 1800），已忽略";
        QTest::newRow("a year alone") << card("FN:张伟\r\nBDAY:1990\r\n", "4.0") << "张伟: \n#1 张伟 (date): 生日缺少月份或日（1990），已忽略";
        QTest::newRow("not a date") << card("FN:张伟\r\nBDAY:1990/03/05\r\n") << "张伟: \n#1 张伟 (date): 生日无法识别（1990/03/05），已忽略";

        // Anniversaries and labels
        QTest::newRow("ANNIVERSARY") << card("FN:张伟\r\nANNIVERSARY:20100520\r\n", "4.0") << "张伟: 纪念日 2010-05-20";
        QTest::newRow("X-ANNIVERSARY") << card("FN:张伟\r\nX-ANNIVERSARY:2010-05-20\r\n") << "张伟: 纪念日 2010-05-20";
        // The same date under both property names is read once.
        QTest::newRow("the same anniversary under two names")
            << card("FN:张伟\r\nANNIVERSARY:2010-05-20\r\nX-ANNIVERSARY:2010-05-20\r\n") << "张伟: 纪念日 2010-05-20";
        QTest::newRow("X-ABDATE with the built-in label")
            << card("FN:张伟\r\nitem1.X-ABDATE;type=pref:2004-06-20\r\nitem1.X-ABLabel:_$!<Anniversary>!$_\r\n") << "张伟: 纪念日 2004-06-20";
        // Group prefixes match in any letter case, and a label may come before its date.
        QTest::newRow("X-ABDATE with the writer's own label, given before the date")
            << card("FN:李娜和王强\r\nITEM2.X-ABLABEL:结婚纪念日\r\nitem2.X-ABDATE:2012-10-01\r\n") << "李娜和王强: 纪念日(结婚纪念日) 2012-10-01";
        QTest::newRow("X-ABDATE without a label") << card("FN:张伟\r\nX-ABDATE:2004-06-20\r\n") << "张伟: 纪念日 2004-06-20";
        // A label binds only to a date of its own group; item1's label leaves item2's date
        // unlabelled.
        QTest::newRow("a label of another group does not apply")
            << card("FN:张伟\r\nitem1.X-ABLabel:相识纪念日\r\nitem2.X-ABDATE:2004-06-20\r\n") << "张伟: 纪念日 2004-06-20";

        // Lunar birthdays
        QTest::newRow("lunar without a year") << card("FN:张伟\r\nX-ALTBDAY;CALSCALE=chinese:--0815\r\n") << "张伟: 生日 农历 -08-15";
        QTest::newRow("lunar leap month, RFC 7529's L")
            << card("FN:张伟\r\nX-ALTBDAY;CALSCALE=CHINESE:2020-04L-08\r\n") << "张伟: 生日 农历 2020-闰04-08";
        QTest::newRow("lunar leap month, flagged by a parameter")
            << card("FN:张伟\r\nX-ALTBDAY;CALSCALE=chinese;X-LEAP-MONTH=1:--0408\r\n") << "张伟: 生日 农历 -闰04-08";
        QTest::newRow("lunar day 30") << card("FN:张伟\r\nX-ALTBDAY;CALSCALE=chinese:1990-12-30\r\n") << "张伟: 生日 农历 1990-12-30";
        // The lunar date takes the BDAY year only when the BDAY day fits it; the next row, one day
        // later, keeps no year.
        QTest::newRow("BDAY and X-ALTBDAY give one lunar birthday, its year from the solar date")
            << card("FN:张伟\r\nBDAY:1990-10-03\r\nX-ALTBDAY;CALSCALE=chinese:--08-15\r\n") << "张伟: 生日 农历 1990-08-15";
        QTest::newRow("BDAY of another day gives no year to the lunar one")
            << card("FN:张伟\r\nBDAY:1990-10-04\r\nX-ALTBDAY;CALSCALE=chinese:--08-15\r\n") << "张伟: 生日 农历 -08-15";
        QTest::newRow("another calendar scale is left out")
            << card("FN:张伟\r\nX-ALTBDAY;CALSCALE=hebrew:--0815\r\n") << "张伟: \n#1 张伟 (date): 生日使用不支持的历法（hebrew），已忽略";
        // The leap flag L is accepted only on lunar dates.
        QTest::newRow("a leap flag on a solar date is no date")
            << card("FN:张伟\r\nBDAY:--04L08\r\n", "4.0") << "张伟: \n#1 张伟 (date): 生日无法识别（--04L08），已忽略";

        // Names
        QTest::newRow("N joined as a Chinese name") << card("N:张;伟;;;\r\nBDAY:1990-03-05\r\n") << "张伟: 生日 1990-03-05";
        QTest::newRow("N of Latin parts keeps blanks") << card("N:Zhang;Wei;;;\r\nBDAY:1990-03-05\r\n") << "Zhang Wei: 生日 1990-03-05";
        QTest::newRow("escapes") << card("FN:Zhang\\, Wei\\;\\nJr\r\nBDAY:1990-03-05\r\n") << "Zhang, Wei; Jr: 生日 1990-03-05";
        // Without FN or N no title can be made, so the whole card is dropped.
        QTest::newRow("a card without a name")
            << card("BDAY:1990-03-05\r\n") << "#1 : 没有姓名，无法生成标题";
        QTest::newRow("a card without dates still reads") << card("FN:张伟\r\nTEL:13800000000\r\n") << "张伟: ";

        // Encodings and lines
        QTest::newRow("2.1 quoted-printable GBK with a soft line break")
            << card("N;CHARSET=GBK;ENCODING=QUOTED-PRINTABLE:=D5=C5;=CE=B0;;;\r\n"
                    "FN;CHARSET=GB18030;QUOTED-PRINTABLE:=D5=C5=\r\n=CE=B0\r\nBDAY:19900305\r\n",
                    "2.1")
            << "张伟: 生日 1990-03-05";
        QTest::newRow("2.1 quoted-printable UTF-8")
            << card("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=BC=9F\r\nBDAY:1990-03-05\r\n", "2.1") << "张伟: 生日 1990-03-05";
        // Unfolding joins raw bytes before UTF-8 decoding, so a character split across the fold
        // survives.
        QTest::newRow("a fold inside a multi-byte character")
            << card("FN:\xE5\xBC\xA0\xE4\xBC\r\n \x9F\r\nBDAY:1990-03-05\r\n") << "张伟: 生日 1990-03-05";
        // A 3.0 fold drops exactly one leading blank, so two blanks leave one.
        QTest::newRow("3.0 fold drops one blank") << card("FN:Zhang\r\n  Wei\r\nBDAY:1990-03-05\r\n") << "Zhang Wei: 生日 1990-03-05";
        QTest::newRow("2.1 fold keeps the blank") << card("FN:Zhang\r\n Wei\r\nBDAY:1990-03-05\r\n", "2.1") << "Zhang Wei: 生日 1990-03-05";
        QTest::newRow("BOM and LF line ends")
            << QByteArray("\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:3.0\nFN:张伟\nBDAY:1990-03-05\nEND:VCARD\n") << "张伟: 生日 1990-03-05";
        QTest::newRow("lower-case names and a card without VERSION")
            << QByteArray("begin:vcard\r\nfn:张伟\r\nbday:1990-03-05\r\nend:vcard\r\n") << "张伟: 生日 1990-03-05";
        // The 2.1 base64 data goes on over unindented lines until the blank line, and BDAY after
        // it is still read.
        QTest::newRow("2.1 base64 photo block without indentation")
            << card("FN:张伟\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\nAAAQABAAD/2wBDAAgGBgcGBQgH\r\n\r\nBDAY:19900305\r\n", "2.1")
            << "张伟: 生日 1990-03-05";
        QTest::newRow("a photo far over the line limit is passed over")
            << card("FN:张伟\r\nPHOTO;ENCODING=b;TYPE=JPEG:" + QByteArray(40000, 'A').replace(QByteArray(74, 'A'), QByteArray(74, 'A') + "\r\n ")
                    + "\r\nBDAY:1990-03-05\r\n")
            << "张伟: 生日 1990-03-05";
        QTest::newRow("a name over the line limit breaks its card")
            << card("FN:" + QByteArray(10001, 'x') + "\r\nBDAY:1990-03-05\r\n") << "#1 : 有一行超过 10000 字节";
        QTest::newRow("text that is not UTF-8 and names no charset")
            << card("FN:\xD5\xC5\xCE\xB0\r\nBDAY:1990-03-05\r\n") << "#1 : 文字不是 UTF-8，也没有注明字符集";
        QTest::newRow("an unknown charset")
            << card("FN;CHARSET=X-NOSUCH:abc\r\nBDAY:1990-03-05\r\n", "2.1") << "#1 : 不支持的字符集 X-NOSUCH";
        QTest::newRow("broken quoted-printable")
            << card("FN;ENCODING=QUOTED-PRINTABLE:=E5=B\r\n", "2.1") << "#1 : quoted-printable 编码有误";

        // A broken card between two good ones
        QTest::newRow("a card with a line that is no content line")
            << card("FN:张伟\r\nBDAY:1990-03-05\r\n") + card("FN:李娜\r\nthis is not a property\r\nBDAY:1991-04-06\r\n")
                   + card("FN:王强\r\nBDAY:1992-05-07\r\n")
            << "张伟: 生日 1990-03-05\n王强: 生日 1992-05-07\n#2 李娜: 有一行不是 vCard 内容行";
        QTest::newRow("a card without END before the next")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李娜\r\nBDAY:1991-04-06\r\n") + card("FN:王强\r\nBDAY:1992-05-07\r\n")
            << "王强: 生日 1992-05-07\n#1 李娜: 名片不完整（缺少 END:VCARD）";
        QTest::newRow("a file cut inside its last card")
            << card("FN:张伟\r\nBDAY:1990-03-05\r\n") + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王强\r\nBDAY:1992-0"
            << "张伟: 生日 1990-03-05\n#2 王强: 名片不完整（缺少 END:VCARD）";
    }
    void cards()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(readSummary(text), expected);
    }

    void files_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << "refused: 文件里没有名片，请选择通讯录导出的 .vcf 文件";
        QTest::newRow("not a contacts file") << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n")
                                             << "refused: 文件里没有名片，请选择通讯录导出的 .vcf 文件";
        // Cards with no properties give neither a line nor a problem, so exactly kMaxCards of them
        // sum up to an empty string.
        QTest::newRow("50,000 cards") << QByteArray("BEGIN:VCARD\nEND:VCARD\n").repeated(VCard::kMaxCards) << "";
        QTest::newRow("one card more") << QByteArray("BEGIN:VCARD\nEND:VCARD\n").repeated(VCard::kMaxCards + 1)
                                       << "refused: 文件里的名片超过 50000 张，请分批导出后再导入";
        // Newlines alone, one byte over the limit, get the size refusal and not the no-cards one,
        // so size is checked first.
        QTest::newRow("over 20 MB") << QByteArray(VCard::kMaxFileBytes + 1, '\n') << "refused: 文件超过 20 MB，请分批导出后再导入";
        const QString utf16 = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nBDAY:1990-03-05\r\nEND:VCARD\r\n");
        // The string's UTF-16 code units copied as raw bytes after an FF FE mark.
        QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2)
                                              << "张伟: 生日 1990-03-05";
    }
    void files()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(readSummary(text), expected);
    }

    // The file of tests/data, written the way phones write them.
    void phoneExport()
    {
        const VCard::Contents c = VCard::readFile(QStringLiteral(VANTELO_TEST_DATA "/contacts-30.vcf"));
        // cardCount counts the cards in the file; cards holds those read.
        QCOMPARE(c.cardCount, 30);
        QCOMPARE(int(c.cards.size()), 30);
        QVERIFY2(c.problems.empty(), qPrintable(summary(c)));
        int dates = 0, lunar = 0;
        for (const VCard::Card &card : c.cards) {
            dates += int(card.dates.size());
            for (const VCard::ContactDate &d : card.dates)
                lunar += d.lunar ? 1 : 0;
        }
        QCOMPARE(dates, 30);
        // At least five of the 30 dates are lunar, so the lunar paths run on real exported text.
        QVERIFY(lunar >= 5);
    }
};

QTEST_GUILESS_MAIN(VCardTest)
#include "tst_vcard.moc"
