#include "VCard.h"

#include "Error.h"
#include "VCardCardReader.h"

#include <QFile>
#include <QStringDecoder>

// What is read, and how:
//
// - Lines end in CRLF or LF; a UTF-8 byte order mark is dropped, a UTF-16
//   file with its mark is read as text first.
// - Unfolding joins a line that starts with a blank or a tab to the one
//   before, as bytes, so a fold inside a multi-byte character is mended
//   before the text is decoded. The blank is part of the fold (RFC 6350,
//   2426) except in 2.1 cards, where folding happens only before a blank
//   that belongs to the value.
// - 2.1 forms: bare parameters (`;QUOTED-PRINTABLE`, `;BASE64`), values in
//   quoted-printable whose soft line breaks ("=" at the end of a line) go on
//   to the next line, base64 blocks whose lines are not indented and end
//   with an empty line, `CHARSET=` of any character set ICU knows (UTF-8,
//   GB18030, GBK, GB2312, Big5 …). Without a charset the text must be UTF-8.
// - Escapes in values: \\ \, \; \n \N (and \: which some writers add).
//   Parameter values may be quoted and carry RFC 6868's ^n ^^ ^'.
// - Groups: `item1.X-ABDATE` takes its label from `item1.X-ABLabel`; the
//   built-in labels written as `_$!<Anniversary>!$_` name no occasion.
// - Names: FN, else N (family;given;additional;…) joined with the family name
//   first, without a blank when any part is Chinese ("张伟"), with one otherwise.
// - Dates (BDAY, ANNIVERSARY, X-ANNIVERSARY, X-ABDATE): `19900305`,
//   `1990-03-05`, `--0305`, `--03-05`, and any of these followed by a time
//   (`1990-03-05T00:00:00Z`, `19531015T231000`), whose time and zone are
//   dropped: the day is the one written. A year 0000, or the year named by an
//   `X-APPLE-OMIT-YEAR` parameter, means no year. A reduced date without
//   month or day (`1990`, `1990-03`, `---05`) and `VALUE=text` are left out
//   with a note.
// - Lunar birthdays: `X-ALTBDAY;CALSCALE=chinese:` (or a BDAY with that
//   calendar scale) in the same date forms, month and day counted in the
//   Chinese calendar, the year numbered as the Gregorian year in which that
//   lunar year begins (outside the lunar table, 1900–2100, the year is
//   dropped). A leap month is flagged either as RFC 7529 writes leap months,
//   an "L" right after the month number (`--04L-08`, `1990-04L-08`,
//   `199004L08`), or by a parameter whose name ends in LEAP-MONTH with the
//   value 1, TRUE or YES (`X-LEAP-MONTH=1`), for writers that keep an
//   is-leap-month flag beside the date.
// - A card with both BDAY and a lunar birthday describes one birthday twice:
//   it gives the lunar one, taking its year from the solar date when the
//   lunar value has none and the two name the same day.
namespace VCard {
using namespace detail;
namespace {

constexpr QStringView kNoEnd = u"名片不完整（缺少 END:VCARD）";

class FileReader
{
public:
    Contents run(QByteArrayView text)
    {
        qsizetype start = 0;
        while (start < text.size()) {
            qsizetype end = text.indexOf('\n', start);
            if (end < 0)
                end = text.size();
            QByteArrayView line = text.sliced(start, end - start);
            if (line.endsWith('\r'))
                line.chop(1);
            onPhysicalLine(line);
            start = end + 1;
        }
        finishLogical();
        if (m_inCard)
            closeCard(kNoEnd.toString());
        if (m_out.cardCount == 0)
            throw appError(QStringLiteral("文件里没有名片，请选择通讯录导出的 .vcf 文件"));
        return std::move(m_out);
    }

private:
    void onPhysicalLine(QByteArrayView line)
    {
        if (m_haveLine) {
            if (m_qp && m_lastEndsInEquals) {
                // A quoted-printable soft line break: the value goes on.
                if (m_keep)
                    m_line.chop(1);
                append(line);
                return;
            }
            if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
                append(m_v21 ? line : line.sliced(1));
                return;
            }
            if (m_base64 && !line.isEmpty() && !line.contains(':'))
                return; // a 2.1 base64 block's next line
        }
        finishLogical();
        if (line.isEmpty())
            return;
        if (!m_inCard) {
            if (sameCi(QByteArrayView(line).trimmed(), "BEGIN:VCARD"))
                openCard();
            return;
        }
        startLogical(line);
    }

    void append(QByteArrayView part)
    {
        m_lastEndsInEquals = part.endsWith('=');
        if (!m_keep || m_overlong)
            return;
        if (m_line.size() + part.size() > kMaxLineBytes) {
            m_overlong = true;
            return;
        }
        m_line.append(part);
    }

    void startLogical(QByteArrayView line)
    {
        m_haveLine = true;
        m_overlong = false;
        m_line.clear();
        qsizetype pos = 0;
        while (pos < line.size() && isNameChar(line[pos]))
            ++pos;
        qsizetype nameStart = 0;
        if (pos < line.size() && line[pos] == '.') {
            nameStart = ++pos;
            while (pos < line.size() && isNameChar(line[pos]))
                ++pos;
        }
        const QByteArrayView name = line.sliced(nameStart, pos - nameStart);
        m_malformed = name.isEmpty() || pos >= line.size() || (line[pos] != ';' && line[pos] != ':');
        m_prop = m_malformed ? Prop::Other : propOf(name);
        m_keep = !m_malformed && m_prop != Prop::Other;
        // The parameters, up to the first colon outside quotes.
        bool quoted = false;
        qsizetype colon = pos;
        while (colon < line.size() && (quoted || line[colon] != ':')) {
            if (line[colon] == '"')
                quoted = !quoted;
            ++colon;
        }
        const QByteArrayView params = line.sliced(pos, colon - pos);
        m_qp = containsCi(params, "QUOTED-PRINTABLE");
        m_base64 = m_v21 && containsCi(params, "BASE64");
        m_lastEndsInEquals = false;
        append(line);
    }

    void finishLogical()
    {
        if (!m_haveLine)
            return;
        m_haveLine = false;
        if (m_malformed) {
            breakCard(QStringLiteral("有一行不是 vCard 内容行"));
            return;
        }
        if (!m_keep)
            return;
        if (m_overlong) {
            breakCard(QStringLiteral("有一行超过 %1 字节").arg(kMaxLineBytes));
            return;
        }
        std::optional<Property> p = parseContentLine(m_line, m_prop);
        if (!p) {
            breakCard(QStringLiteral("有一行不是 vCard 内容行"));
            return;
        }
        switch (p->prop) {
        case Prop::Begin:
            if (sameCi(QByteArrayView(p->value).trimmed(), "VCARD")) {
                closeCard(kNoEnd.toString());
                openCard();
            }
            return;
        case Prop::End:
            if (sameCi(QByteArrayView(p->value).trimmed(), "VCARD"))
                closeCard({});
            return;
        case Prop::Version:
            m_v21 = p->value.trimmed() == "2.1";
            return;
        default:
            if (m_broken.isEmpty())
                m_props.push_back(std::move(*p));
            return;
        }
    }

    void openCard()
    {
        if (m_out.cardCount >= kMaxCards)
            throw appError(QStringLiteral("文件里的名片超过 %1 张，请分批导出后再导入").arg(kMaxCards));
        ++m_out.cardCount;
        m_inCard = true;
        m_v21 = false;
        m_props.clear();
        m_broken.clear();
    }

    // The first fault of a card is the one reported.
    void breakCard(const QString &reason)
    {
        if (m_broken.isEmpty())
            m_broken = reason;
    }

    void closeCard(const QString &fault)
    {
        if (!m_inCard)
            return;
        m_inCard = false;
        breakCard(fault);
        CardReader reader(m_out.cardCount, std::move(m_props), m_out.problems);
        m_props = {};
        if (!m_broken.isEmpty()) {
            m_out.problems.push_back({m_out.cardCount, reader.nameSoFar(), m_broken, true});
            return;
        }
        if (std::optional<Card> card = reader.read())
            m_out.cards.push_back(std::move(*card));
    }

    Contents m_out;
    bool m_inCard = false;
    bool m_v21 = false;
    std::vector<Property> m_props;
    QString m_broken;

    // The logical line being gathered.
    bool m_haveLine = false;
    QByteArray m_line;
    Prop m_prop = Prop::Other;
    bool m_keep = false;
    bool m_malformed = false;
    bool m_overlong = false;
    bool m_qp = false;
    bool m_base64 = false;
    bool m_lastEndsInEquals = false;
};

} // namespace

Contents read(const QByteArray &bytes)
{
    if (bytes.size() > kMaxFileBytes)
        throw appError(QStringLiteral("文件超过 %1 MB，请分批导出后再导入").arg(kMaxFileBytes / 1024 / 1024));
    QByteArrayView text(bytes);
    QByteArray converted;
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.sliced(3);
    } else if (text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(text.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString decoded = utf16.decode(text.sliced(2));
        if (utf16.hasError())
            throw appError(QStringLiteral("文件的 UTF-16 编码有误"));
        converted = decoded.toUtf8();
        text = converted;
    }
    return FileReader().run(text);
}

Contents readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw appError(QStringLiteral("无法打开文件 %1: %2").arg(path, file.errorString()));
    if (file.size() > kMaxFileBytes)
        throw appError(QStringLiteral("文件超过 %1 MB，请分批导出后再导入").arg(kMaxFileBytes / 1024 / 1024));
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw appError(QStringLiteral("无法读取文件 %1: %2").arg(path, file.errorString()));
    return read(bytes);
}

QString describe(int position, const QString &name)
{
    return name.isEmpty() ? QStringLiteral("第 %1 张名片").arg(position) : QStringLiteral("第 %1 张名片（%2）").arg(QString::number(position), name);
}

} // namespace VCard
