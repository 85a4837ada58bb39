#include "VCard.h"

#include "Error.h"
#include "LunarCalendar.h"

#include <QDate>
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
namespace {

constexpr QStringView kNoEnd = u"名片不完整（缺少 END:VCARD）";

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool sameCi(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

bool containsCi(QByteArrayView hay, QByteArrayView needle)
{
    for (qsizetype i = 0; i + needle.size() <= hay.size(); ++i) {
        if (sameCi(hay.sliced(i, needle.size()), needle))
            return true;
    }
    return false;
}

bool isNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

QByteArray upperCopy(QByteArrayView v)
{
    QByteArray out(v.data(), v.size());
    for (char &c : out)
        c = upper(c);
    return out;
}

enum class Prop { Other, Begin, End, Version, Fn, N, Bday, Anniversary, XAnniversary, XAbDate, XAbLabel, XAltBday };

Prop propOf(QByteArrayView name)
{
    static constexpr struct
    {
        const char *name;
        Prop prop;
    } kProps[] = {
        {"BEGIN", Prop::Begin},     {"END", Prop::End},
        {"VERSION", Prop::Version}, {"FN", Prop::Fn},
        {"N", Prop::N},             {"BDAY", Prop::Bday},
        {"ANNIVERSARY", Prop::Anniversary}, {"X-ANNIVERSARY", Prop::XAnniversary},
        {"X-ABDATE", Prop::XAbDate}, {"X-ABLABEL", Prop::XAbLabel},
        {"X-ALTBDAY", Prop::XAltBday},
    };
    for (const auto &p : kProps) {
        if (sameCi(name, QByteArrayView(p.name)))
            return p.prop;
    }
    return Prop::Other;
}

struct Param
{
    QByteArray name; // upper case
    QByteArray value;
};

struct Property
{
    Prop prop = Prop::Other;
    QByteArray group;
    std::vector<Param> params;
    QByteArray value; // still encoded

    const QByteArray *param(QByteArrayView name) const
    {
        for (const Param &p : params) {
            if (p.name == name)
                return &p.value;
        }
        return nullptr;
    }
    QByteArray paramUpper(QByteArrayView name) const
    {
        const QByteArray *v = param(name);
        return v ? upperCopy(*v) : QByteArray();
    }
};

// RFC 6868: ^n is a line break, ^^ a caret, ^' a double quote.
QByteArray caretDecoded(QByteArrayView v)
{
    if (!v.contains('^'))
        return QByteArray(v.data(), v.size());
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == '^' && i + 1 < v.size()) {
            const char n = v[i + 1];
            if (n == 'n' || n == 'N' || n == '^' || n == '\'') {
                out += n == '^' ? '^' : n == '\'' ? '"' : '\n';
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// [group "."] name *(";" param) ":" value; nothing when the line is not one.
std::optional<Property> parseContentLine(QByteArrayView line, Prop prop)
{
    Property out;
    out.prop = prop;
    qsizetype pos = 0;
    auto readName = [&] {
        const qsizetype start = pos;
        while (pos < line.size() && isNameChar(line[pos]))
            ++pos;
        return line.sliced(start, pos - start);
    };
    QByteArrayView name = readName();
    if (pos < line.size() && line[pos] == '.') {
        out.group = QByteArray(name.data(), name.size());
        ++pos;
        name = readName();
    }
    if (name.isEmpty())
        return std::nullopt;
    while (pos < line.size() && line[pos] == ';') {
        ++pos;
        const QByteArrayView paramName = readName();
        if (paramName.isEmpty())
            return std::nullopt;
        if (pos < line.size() && line[pos] == '=') {
            ++pos;
            QByteArray value;
            bool quoted = false;
            while (pos < line.size() && (quoted || (line[pos] != ';' && line[pos] != ':'))) {
                if (line[pos] == '"')
                    quoted = !quoted;
                else
                    value += line[pos];
                ++pos;
            }
            if (quoted)
                return std::nullopt;
            out.params.push_back({upperCopy(paramName), caretDecoded(value)});
        } else {
            // 2.1 writes parameters by their value alone.
            const QByteArray bare = upperCopy(paramName);
            const bool encoding = bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT";
            out.params.push_back({encoding ? QByteArray("ENCODING") : QByteArray("TYPE"), bare});
        }
    }
    if (pos >= line.size() || line[pos] != ':')
        return std::nullopt;
    const QByteArrayView value = line.sliced(pos + 1);
    out.value = QByteArray(value.data(), value.size());
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QByteArray> quotedPrintableDecoded(QByteArrayView v)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '=') {
            out += v[i];
            continue;
        }
        if (i + 2 >= v.size())
            return std::nullopt;
        const int hi = hexDigit(v[i + 1]), lo = hexDigit(v[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The property's value as text, before unescaping; raises the reason when it cannot be decoded.
QString decodedText(const Property &p)
{
    QByteArray bytes = p.value;
    const QByteArray encoding = p.paramUpper("ENCODING");
    if (encoding == "QUOTED-PRINTABLE") {
        auto decoded = quotedPrintableDecoded(bytes);
        if (!decoded)
            throw QStringLiteral("quoted-printable 编码有误");
        bytes = std::move(*decoded);
    } else if (encoding == "B" || encoding == "BASE64") {
        auto decoded = QByteArray::fromBase64Encoding(bytes.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw QStringLiteral("base64 编码有误");
        bytes = std::move(*decoded);
    }
    const QByteArray charset = p.paramUpper("CHARSET");
    if (charset.isEmpty() || charset == "UTF-8" || charset == "UTF8" || charset == "US-ASCII") {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            throw charset.isEmpty() ? QStringLiteral("文字不是 UTF-8，也没有注明字符集") : QStringLiteral("文字不是所注明的 %1").arg(QLatin1String(charset));
        return text;
    }
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw QStringLiteral("不支持的字符集 %1").arg(QString::fromLatin1(charset));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw QStringLiteral("文字不是所注明的 %1").arg(QString::fromLatin1(charset));
    return text;
}

// The text of one value component: escapes resolved.
QString unescaped(QStringView v)
{
    if (!v.contains(u'\\'))
        return v.toString();
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[i + 1];
            out += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
            ++i;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits at separators that are not escaped; the parts keep their escapes.
QList<QStringView> splitUnescaped(QStringView v, QChar separator)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\') {
            ++i;
        } else if (v[i] == separator) {
            parts << v.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << v.sliced(start);
    return parts;
}

bool hasHan(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size() ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        if (QChar::script(c) == QChar::Script_Han)
            return true;
    }
    return false;
}

// N: family;given;additional;prefixes;suffixes, family name first.
QString nameFromN(const QString &value)
{
    const QList<QStringView> components = splitUnescaped(value, u';');
    QStringList parts;
    for (int i = 0; i < 3 && i < components.size(); ++i) {
        QStringList values;
        for (QStringView v : splitUnescaped(components[i], u','))
            values << unescaped(v).simplified();
        values.removeAll(QString());
        const QString part = values.join(QLatin1Char(' '));
        if (!part.isEmpty())
            parts << part;
    }
    bool chinese = false;
    for (const QString &p : parts)
        chinese = chinese || hasHan(p);
    return parts.join(chinese ? QString() : QStringLiteral(" "));
}

struct ParsedDate
{
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    bool leap = false;
};

// The date forms of the comment at the top; nothing when the text is none of them.
std::optional<ParsedDate> parseDate(QStringView text, bool allowLeap)
{
    QStringView date = text.trimmed();
    const qsizetype t = std::max(date.indexOf(u'T'), date.indexOf(u't'));
    if (t >= 0) {
        const QStringView time = date.sliced(t + 1);
        if (time.isEmpty())
            return std::nullopt;
        for (QChar c : time) {
            if (!c.isDigit() && c != u':' && c != u'.' && c != u',' && c != u'+' && c != u'-' && c != u'Z' && c != u'z')
                return std::nullopt;
        }
        date = date.first(t);
    }
    qsizetype pos = 0;
    // n digits (exactly, or 1 to n when `loose`), as a number.
    auto number = [&](int n, bool loose) -> std::optional<int> {
        int value = 0;
        int count = 0;
        while (count < n && pos < date.size() && date[pos].isDigit() && date[pos].unicode() < 128) {
            value = value * 10 + (date[pos].unicode() - '0');
            ++pos;
            ++count;
        }
        if (count == n || (loose && count > 0))
            return value;
        return std::nullopt;
    };
    ParsedDate out;
    auto monthAndDay = [&](bool separated) -> bool {
        out.month = number(2, separated);
        if (!out.month)
            return false;
        if (pos < date.size() && (date[pos] == u'L' || date[pos] == u'l')) {
            if (!allowLeap)
                return false;
            out.leap = true;
            ++pos;
        }
        if (pos == date.size())
            return true;
        if (separated) {
            if (date[pos] != u'-')
                return false;
            ++pos;
        }
        out.day = number(2, separated);
        return out.day && pos == date.size();
    };
    if (date.startsWith(u"---")) {
        pos = 3;
        out.day = number(2, false);
        return out.day && pos == date.size() ? std::optional(out) : std::nullopt;
    }
    if (date.startsWith(u"--")) {
        pos = 2;
        const bool separated = date.size() > 4 && (date[4] == u'-' || (date.size() > 5 && date[5] == u'-' && (date[4] == u'L' || date[4] == u'l')));
        return monthAndDay(separated) ? std::optional(out) : std::nullopt;
    }
    out.year = number(4, false);
    if (!out.year)
        return std::nullopt;
    if (pos == date.size())
        return out;
    const bool separated = date[pos] == u'-';
    if (separated)
        ++pos;
    return monthAndDay(separated) ? std::optional(out) : std::nullopt;
}

bool truthy(const QByteArray &v) { return v == "1" || v == "TRUE" || v == "YES"; }

class CardReader
{
public:
    CardReader(int position, std::vector<Property> props, std::vector<Problem> &problems)
        : m_position(position), m_props(std::move(props)), m_problems(problems)
    {
    }

    // The card's name, as far as it can be read (for a report of a broken card).
    QString nameSoFar()
    {
        try {
            return name();
        } catch (const QString &) {
            return {};
        }
    }

    std::optional<Card> read()
    {
        Card card;
        card.position = m_position;
        try {
            card.name = name();
            for (const Property &p : m_props) {
                if (p.prop != Prop::Fn && p.prop != Prop::N && p.prop != Prop::Begin)
                    m_texts.emplace_back(&p, decodedText(p));
            }
        } catch (const QString &reason) {
            m_problems.push_back({m_position, nameSoFar(), reason, true});
            return std::nullopt;
        }
        m_name = card.name;
        std::vector<ContactDate> dates = readDates();
        if (card.name.isEmpty()) {
            // A problem of a date on a card that is skipped anyway is no news.
            while (!m_problems.empty() && !m_problems.back().cardSkipped && m_problems.back().position == m_position)
                m_problems.pop_back();
            if (!dates.empty())
                m_problems.push_back({m_position, {}, QStringLiteral("没有姓名，无法生成标题"), true});
            return std::nullopt;
        }
        card.dates = std::move(dates);
        return card;
    }

private:
    QString name()
    {
        for (const Property &p : m_props) {
            if (p.prop == Prop::Fn) {
                const QString fn = unescaped(decodedText(p)).simplified();
                if (!fn.isEmpty())
                    return fn;
            }
        }
        for (const Property &p : m_props) {
            if (p.prop == Prop::N) {
                const QString n = nameFromN(decodedText(p));
                if (!n.isEmpty())
                    return n;
            }
        }
        return {};
    }

    void note(const QString &reason) { m_problems.push_back({m_position, m_name, reason, false}); }

    // A date of the card, or nothing (with a note) when it cannot be one.
    std::optional<ContactDate> dateOf(const Property &p, const QString &text, DateKind kind, bool lunar, const QString &what)
    {
        const QString shown = text.trimmed().left(40);
        if (p.paramUpper("VALUE") == "TEXT") {
            note(QStringLiteral("%1以文字写成（%2），已忽略").arg(what, shown));
            return std::nullopt;
        }
        const std::optional<ParsedDate> parsed = parseDate(text, lunar);
        if (!parsed) {
            note(QStringLiteral("%1无法识别（%2），已忽略").arg(what, shown));
            return std::nullopt;
        }
        if (!parsed->month || !parsed->day) {
            note(QStringLiteral("%1缺少月份或日（%2），已忽略").arg(what, shown));
            return std::nullopt;
        }
        ContactDate d;
        d.kind = kind;
        d.lunar = lunar;
        d.month = *parsed->month;
        d.day = *parsed->day;
        d.year = parsed->year;
        bool leapFlag = parsed->leap;
        for (const Param &param : p.params) {
            if (param.name.endsWith("LEAP-MONTH") && truthy(upperCopy(param.value)))
                leapFlag = true;
        }
        d.leapMonth = lunar && leapFlag;
        if (d.year == 0 || (d.year && p.param("X-APPLE-OMIT-YEAR") && p.param("X-APPLE-OMIT-YEAR")->toInt() == *d.year))
            d.year.reset();
        const bool valid = lunar ? d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 30
                                 : QDate(d.year.value_or(2000), d.month, d.day).isValid();
        if (!valid) {
            note(QStringLiteral("%1不是有效的日期（%2），已忽略").arg(what, shown));
            return std::nullopt;
        }
        if (lunar && d.year && (*d.year < 1900 || *d.year > 2100))
            d.year.reset();
        return d;
    }

    QString labelOf(const QByteArray &group)
    {
        if (group.isEmpty())
            return {};
        for (const auto &[p, text] : m_texts) {
            if (p->prop == Prop::XAbLabel && sameCi(p->group, group)) {
                const QString label = unescaped(text).simplified();
                // The built-in labels (_$!<Anniversary>!$_, _$!<Other>!$_) name no occasion.
                if (label.startsWith(QLatin1String("_$!<")) && label.endsWith(QLatin1String(">!$_")))
                    return {};
                return label;
            }
        }
        return {};
    }

    std::vector<ContactDate> readDates()
    {
        std::optional<ContactDate> solarBirthday, lunarBirthday;
        std::vector<ContactDate> anniversaries;
        for (const auto &[p, text] : m_texts) {
            switch (p->prop) {
            case Prop::Bday:
            case Prop::XAltBday: {
                const QByteArray scale = p->paramUpper("CALSCALE");
                const bool lunar = scale == "CHINESE";
                const bool altOnly = p->prop == Prop::XAltBday;
                if ((altOnly && !lunar) || (!altOnly && !lunar && !scale.isEmpty() && scale != "GREGORIAN")) {
                    note(QStringLiteral("生日使用不支持的历法（%1），已忽略")
                             .arg(scale.isEmpty() ? QStringLiteral("未注明") : QString::fromLatin1(scale.toLower())));
                    break;
                }
                const QString what = lunar ? QStringLiteral("农历生日") : QStringLiteral("生日");
                std::optional<ContactDate> d = dateOf(*p, text, DateKind::Birthday, lunar, what);
                if (!d)
                    break;
                std::optional<ContactDate> &slot = lunar ? lunarBirthday : solarBirthday;
                if (!slot)
                    slot = d;
                else if (*slot != *d)
                    note(QStringLiteral("另有一个%1（%2），只导入第一个").arg(what, text.trimmed().left(40)));
                break;
            }
            case Prop::Anniversary:
            case Prop::XAnniversary:
            case Prop::XAbDate: {
                std::optional<ContactDate> d = dateOf(*p, text, DateKind::Anniversary, false, QStringLiteral("纪念日"));
                if (!d)
                    break;
                if (p->prop == Prop::XAbDate)
                    d->label = labelOf(p->group);
                // Writers repeat one anniversary under several names for other readers.
                if (std::find(anniversaries.begin(), anniversaries.end(), *d) == anniversaries.end())
                    anniversaries.push_back(*d);
                break;
            }
            default:
                break;
            }
        }
        std::vector<ContactDate> dates;
        if (lunarBirthday) {
            // The solar birthday is the same day: it can only give the lunar year.
            if (!lunarBirthday->year && solarBirthday && solarBirthday->year) {
                const auto twin = LunarCalendar::solarToLunar(QDate(*solarBirthday->year, solarBirthday->month, solarBirthday->day));
                if (twin && twin->month == lunarBirthday->month && twin->day == lunarBirthday->day && twin->leap == lunarBirthday->leapMonth)
                    lunarBirthday->year = twin->year;
            }
            dates.push_back(*lunarBirthday);
        } else if (solarBirthday) {
            dates.push_back(*solarBirthday);
        }
        dates.insert(dates.end(), anniversaries.begin(), anniversaries.end());
        return dates;
    }

    int m_position;
    std::vector<Property> m_props;
    std::vector<Problem> &m_problems;
    std::vector<std::pair<const Property *, QString>> m_texts;
    QString m_name;
};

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
