// Reading a contacts file of 5,000 cards as phones export them: the reader
// alone, and the reader with the import's candidates checked against a
// 2,000-event account (what the screen does before it shows the list).
//   build/tools/bench/vantelo_contacts_bench
#include "ContactsImport.h"
#include "VCard.h"

#include <QCoreApplication>
#include <QStringEncoder>

#include <benchmark/benchmark.h>

namespace {
// Sixteen family names; cardOf and account both pick one with i % 16, so card i and event i carry
// the same family name.
const char *const kFamily[] = {"陈", "林", "黄", "吴", "郑", "何", "马", "罗", "梁", "宋", "谢", "韩", "唐", "冯", "许", "邓"};
// Fourteen given names, picked with (i / 16) % 14, so a family and given pair repeats only every
// 224 indices; the number appended after it keeps every name distinct anyway.
const char *const kGiven[] = {"晓雨", "志远", "秀英", "建国", "美玲", "思远", "文涛", "秀兰", "小宇", "雅琴", "明辉", "冬梅", "浩然", "静"};

// Writes every byte as =XX in uppercase hex, printable ones included: 0x0A gives "=0A" and "A"
// gives "=41". No soft line breaks are added.
QByteArray qp(const QByteArray &bytes)
{
    QByteArray out;
    for (unsigned char c : bytes)
        out += '=' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
    return out;
}

// One card in the manner of one of the writers met in the wild, by number:
// Android's 2.1 in quoted-printable (UTF-8 or GBK), an iPhone's 3.0 with
// grouped labels and lunar birthdays, a 4.0 card; every tenth carries a photo.
QByteArray cardOf(int i, const QByteArray &photo)
{
    const QString family = QString::fromUtf8(kFamily[i % 16]);
    const QString given = QString::fromUtf8(kGiven[(i / 16) % 14]) + QString::number(i);
    const QString name = family + given;
    // Day runs 1..28 and month 1..12, both zero-padded: for i = 17 the day is "18", the month "06"
    // and the year 1957.
    const QByteArray day = QByteArray::number(1 + i % 28).rightJustified(2, '0');
    const QByteArray month = QByteArray::number(1 + i % 12).rightJustified(2, '0');
    const QByteArray year = QByteArray::number(1940 + i % 70);
    QByteArray c = "BEGIN:VCARD\r\n";
    // i % 4 picks the writer: 0 and 1 give 2.1 quoted-printable cards in UTF-8 and GBK, 2 gives a
    // 3.0 card, and 3 gives a 4.0 card.
    switch (i % 4) {
    case 0:
    case 1: {
        const bool gbk = i % 4 == 1;
        // The GBK cards' bytes come from a GB18030 encoder while the card declares CHARSET=GBK.
        QStringEncoder enc(gbk ? "GB18030" : "UTF-8");
        const QByteArray charset = gbk ? "GBK" : "UTF-8";
        c += "VERSION:2.1\r\nN;CHARSET=" + charset + ";ENCODING=QUOTED-PRINTABLE:" + qp(enc(family)) + ";" + qp(enc(given)) + ";;;\r\n";
        c += "FN;CHARSET=" + charset + ";ENCODING=QUOTED-PRINTABLE:" + qp(enc(name)) + "\r\n";
        c += "TEL;CELL:139" + QByteArray::number(10000000 + i) + "\r\nTEL;HOME:021" + QByteArray::number(20000000 + i) + "\r\n";
        c += "BDAY:" + year + "-" + month + "-" + day + "\r\n";
        break;
    }
    case 2:
        c += "VERSION:3.0\r\nPRODID:-//Example Corp.//Phone Contacts 12.4//ZH\r\nN:" + family.toUtf8() + ";" + given.toUtf8() + ";;;\r\n";
        c += "FN:" + name.toUtf8() + "\r\nitem1.TEL;type=CELL:139 " + QByteArray::number(10000000 + i) + "\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n";
        c += "item2.EMAIL;type=INTERNET:user" + QByteArray::number(i) + "@example.com\r\n";
        c += "item3.ADR;type=HOME:;;人民路 " + QByteArray::number(i) + " 号;上海;;200000;中国\r\n";
        c += "BDAY:" + year + "-" + month + "-" + day + "\r\nX-ALTBDAY;CALSCALE=chinese:--" + month + "-" + day + "\r\n";
        c += "item4.X-ABDATE:2012-" + month + "-" + day + "\r\nitem4.X-ABLabel:结婚纪念日\r\n";
        c += "NOTE:同事\\, 喜欢喝茶\\n生日那天送花\r\n";
        break;
    default:
        c += "VERSION:4.0\nN:" + family.toUtf8() + ";" + given.toUtf8() + ";;;\r\nFN:" + name.toUtf8() + "\r\n";
        c += "TEL;VALUE=uri;TYPE=cell:tel:+86-139-" + QByteArray::number(10000000 + i) + "\r\nBDAY:--" + month + day + "\r\n";
        c += "ANNIVERSARY:2015" + month + day + "\r\n";
        break;
    }
    // Only even indices get a photo, so photos appear only on 2.1 UTF-8 cards (i % 4 == 0) and 3.0
    // cards (i % 4 == 2).
    if (i % 10 == 0)
        c += "PHOTO;ENCODING=b;TYPE=JPEG:" + photo + "\r\n";
    c += "END:VCARD\r\n";
    return c;
}

QByteArray phoneExport(int cards)
{
    // A 4 KB picture, folded at 75 columns as writers fold it.
    QByteArray raw(3000, '\0');
    // 3000 bytes of values 0..250, which base64 turns into 4000 characters.
    for (int i = 0; i < raw.size(); ++i)
        raw[i] = char((i * 131) % 251);
    const QByteArray encoded = raw.toBase64();
    QByteArray photo;
    // Chunks of 74 characters, each after the first starting with CRLF and a space, so a folded
    // line is 75 columns; 4000 characters make 55 lines.
    for (qsizetype at = 0; at < encoded.size(); at += 74)
        photo += (at ? "\r\n " : "") + encoded.mid(at, 74);
    QByteArray file;
    for (int i = 0; i < cards; ++i)
        file += cardOf(i, photo);
    return file;
}

// Event i has the same name as card i and the same month and day as its BDAY, so the first 2000
// cards have a matching event and the other 3000 do not.
std::vector<Event> account(int events)
{
    std::vector<Event> out;
    for (int i = 0; i < events; ++i) {
        Event e;
        e.id = i + 1;
        e.title = QString::fromUtf8(kFamily[i % 16]) + QString::fromUtf8(kGiven[(i / 16) % 14]) + QString::number(i) + QStringLiteral("的生日");
        e.solarMonth = 1 + i % 12;
        e.solarDay = 1 + i % 28;
        out.push_back(std::move(e));
    }
    return out;
}

void BM_ReadContacts(benchmark::State &state)
{
    // The file is built once, outside the timed loop, so only VCard::read is measured.
    const QByteArray file = phoneExport(int(state.range(0)));
    for (auto _ : state) {
        const VCard::Contents contents = VCard::read(file);
        benchmark::DoNotOptimize(contents.cards.data());
    }
    // The file's size in MB, reported next to the time.
    state.counters["MB"] = double(file.size()) / 1e6;
}
BENCHMARK(BM_ReadContacts)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ReadContactsAndMarkExisting(benchmark::State &state)
{
    const QByteArray file = phoneExport(int(state.range(0)));
    const std::vector<Event> events = account(2000);
    for (auto _ : state) {
        // The file is read again in every iteration, so this time includes what BM_ReadContacts
        // measures.
        std::vector<ContactsImport::Candidate> candidates = ContactsImport::candidatesOf(VCard::read(file));
        ContactsImport::markExisting(candidates, events);
        benchmark::DoNotOptimize(candidates.data());
    }
}
BENCHMARK(BM_ReadContactsAndMarkExisting)->Arg(5000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // The Qt application object is created before any benchmark runs the Qt code under test.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
