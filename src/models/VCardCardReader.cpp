/*
 * Turns the parsed properties of one card into a Card: a name taken from FN or N, and a list of
 * birthdays and anniversaries. The file reader builds one CardReader per card, passing that card's
 * properties and a reference to the shared problem list. read decodes every property once into
 * m_texts, and then readDates walks those texts. A decoding failure arrives as a thrown QString
 * reason and skips the card, while a single unusable date only adds a note and the rest of the
 * card is kept.
 */
#include "VCardCardReader.h"

#include "LunarCalendar.h"

#include <QDate>
#include <QStringList>

#include <algorithm>

namespace VCard::detail {
namespace {

bool hasHan(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tests the script per code point. A high surrogate followed by another unit is combined
        // first, so Han characters outside the BMP count; the trailing low surrogate is then
        // tested on its own and matches nothing.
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
    // Uses only the family, given and additional names. Each may hold comma-separated values,
    // which are unescaped, whitespace-collapsed and joined with blanks, with empty ones dropped.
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
    // Any Han character in any part switches to joining without blanks, so family "张" and given
    // "伟" give "张伟"; Latin parts are joined with one blank.
    return parts.join(chinese ? QString() : QStringLiteral(" "));
}

struct ParsedDate
{
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    bool leap = false;
};

// The date forms listed at the top of VCard.cpp; nothing when the text is none of them.
std::optional<ParsedDate> parseDate(QStringView text, bool allowLeap)
{
    QStringView date = text.trimmed();
    // Whichever of T or t occurs splits the date from the time, since max ignores the -1 from the
    // other search. The time must be non-empty and use only digits, separators, signs and Z, and
    // it is then discarded.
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
        // Only ASCII digits count, so full-width digits or digits of other scripts end the number.
        while (count < n && pos < date.size() && date[pos].isDigit() && date[pos].unicode() < 128) {
            value = value * 10 + (date[pos].unicode() - '0');
            ++pos;
            ++count;
        }
        // Widths are exact unless loose: with separators "1990-3-5" is accepted, while "199035"
        // fails because the month needs two digits.
        if (count == n || (loose && count > 0))
            return value;
        return std::nullopt;
    };
    ParsedDate out;
    auto monthAndDay = [&](bool separated) -> bool {
        out.month = number(2, separated);
        if (!out.month)
            return false;
        // An L after the month marks a lunar leap month and is refused outside lunar parsing, so a
        // solar "--04L-08" is unrecognised.
        if (pos < date.size() && (date[pos] == u'L' || date[pos] == u'l')) {
            if (!allowLeap)
                return false;
            out.leap = true;
            ++pos;
        }
        // Ending right after the month is accepted here (as in "1990-03"); dateOf later notes the
        // missing day.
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
    // The ---DD form carries only a day, which dateOf then rejects for lacking a month.
    if (date.startsWith(u"---")) {
        pos = 3;
        out.day = number(2, false);
        return out.day && pos == date.size() ? std::optional(out) : std::nullopt;
    }
    if (date.startsWith(u"--")) {
        pos = 2;
        // Whether the form is separated is decided from index 4, or from index 5 after an L:
        // "--03-05" and "--04L-08" are separated, "--0305" is not.
        const bool separated = date.size() > 4 && (date[4] == u'-' || (date.size() > 5 && date[5] == u'-' && (date[4] == u'L' || date[4] == u'l')));
        return monthAndDay(separated) ? std::optional(out) : std::nullopt;
    }
    // Otherwise the year must be exactly four digits; a bare "1990" returns with month and day
    // absent.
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

// Expects upper-case input; dateOf upper-cases the parameter value first, so "true" and "Yes" also
// count.
bool truthy(const QByteArray &v) { return v == "1" || v == "TRUE" || v == "YES"; }

} // namespace

// m_problems refers to the caller's list, which must outlive this reader.
CardReader::CardReader(int position, std::vector<Property> props, std::vector<Problem> &problems)
    : m_position(position), m_props(std::move(props)), m_problems(problems)
{
}

// Called after a failure, so a name that cannot itself be decoded gives empty text instead of
// throwing again.
QString CardReader::nameSoFar()
{
    try {
        return name();
    } catch (const QString &) {
        return {};
    }
}

std::optional<Card> CardReader::read()
{
    Card card;
    card.position = m_position;
    try {
        card.name = name();
        for (const Property &p : m_props) {
            // Every other property is decoded here, inside the try, so any undecodable value skips
            // the whole card. m_texts keeps pointers into m_props, so m_props must not change
            // after this point.
            if (p.prop != Prop::Fn && p.prop != Prop::N && p.prop != Prop::Begin)
                m_texts.emplace_back(&p, decodedText(p));
        }
    } catch (const QString &reason) {
        m_problems.push_back({m_position, nameSoFar(), reason, true});
        return std::nullopt;
    }
    // Set before readDates so that the notes it records carry the card's name.
    m_name = card.name;
    std::vector<ContactDate> dates = readDates();
    if (card.name.isEmpty()) {
        // A problem of a date on a card that is skipped anyway is no news.
        while (!m_problems.empty() && !m_problems.back().cardSkipped && m_problems.back().position == m_position)
            m_problems.pop_back();
        // A nameless card is dropped. It is reported only if it had dates; otherwise it disappears
        // without a problem entry.
        if (!dates.empty())
            m_problems.push_back({m_position, {}, QStringLiteral("没有姓名，无法生成标题"), true});
        return std::nullopt;
    }
    card.dates = std::move(dates);
    return card;
}

QString CardReader::name()
{
    for (const Property &p : m_props) {
        if (p.prop == Prop::Fn) {
            // The first FN that is non-empty after unescaping and whitespace collapse wins; N is
            // consulted only when no such FN exists.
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

void CardReader::note(const QString &reason) { m_problems.push_back({m_position, m_name, reason, false}); }

// A date of the card, or nothing (with a note) when it cannot be one.
std::optional<ContactDate> CardReader::dateOf(const Property &p, const QString &text, DateKind kind, bool lunar, const QString &what)
{
    const QString shown = text.trimmed().left(40);
    // VALUE=text is checked before parsing, so a text value that happens to look like a date is
    // still ignored.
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
    // Any parameter whose name ends in LEAP-MONTH and has a truthy value sets the flag, just as an
    // L in the value does; the flag is dropped for solar dates.
    for (const Param &param : p.params) {
        if (param.name.endsWith("LEAP-MONTH") && truthy(upperCopy(param.value)))
            leapFlag = true;
    }
    d.leapMonth = lunar && leapFlag;
    // A year of 0000, or a year equal to the X-APPLE-OMIT-YEAR parameter, is removed so that the
    // date has no year.
    if (d.year == 0 || (d.year && p.param("X-APPLE-OMIT-YEAR") && p.param("X-APPLE-OMIT-YEAR")->toInt() == *d.year))
        d.year.reset();
    // Solar dates are checked against the real calendar, using 2000 when the year is absent so
    // that February 29 stays valid; lunar dates only need month 1–12 and day 1–30.
    const bool valid = lunar ? d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 30
                             : QDate(d.year.value_or(2000), d.month, d.day).isValid();
    if (!valid) {
        note(QStringLiteral("%1不是有效的日期（%2），已忽略").arg(what, shown));
        return std::nullopt;
    }
    // A lunar year outside 1900–2100 is dropped after validation, and the date itself is kept.
    if (lunar && d.year && (*d.year < 1900 || *d.year > 2100))
        d.year.reset();
    return d;
}

QString CardReader::labelOf(const QByteArray &group)
{
    if (group.isEmpty())
        return {};
    // The first X-ABLabel in the same group, compared case-insensitively, supplies the label.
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

std::vector<ContactDate> CardReader::readDates()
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
            // BDAY accepts no scale, GREGORIAN or CHINESE, and X-ALTBDAY accepts only CHINESE. Any
            // other scale is noted, shown in lower case or as unstated.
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
            // Only the first birthday of each calendar is kept; a later identical one passes
            // silently and a later different one is noted.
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
            // Only X-ABDATE takes a group label. Since the label is part of equality, a labelled
            // X-ABDATE and an unlabelled ANNIVERSARY on the same day are both kept.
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
    // A lunar birthday replaces the solar one entirely, so at most one birthday is returned.
    if (lunarBirthday) {
        // The solar birthday is the same day: it can only give the lunar year.
        if (!lunarBirthday->year && solarBirthday && solarBirthday->year) {
            // The solar date lends its lunar year only when month, day and leap flag all agree;
            // for example, a solar date whose lunar twin is month 4, day 8 fills in the year of a
            // lunar "--04-08".
            const auto twin = LunarCalendar::solarToLunar(QDate(*solarBirthday->year, solarBirthday->month, solarBirthday->day));
            if (twin && twin->month == lunarBirthday->month && twin->day == lunarBirthday->day && twin->leap == lunarBirthday->leapMonth)
                lunarBirthday->year = twin->year;
        }
        dates.push_back(*lunarBirthday);
    } else if (solarBirthday) {
        dates.push_back(*solarBirthday);
    }
    // The birthday comes first, followed by the anniversaries in the order they appeared on the
    // card.
    dates.insert(dates.end(), anniversaries.begin(), anniversaries.end());
    return dates;
}

} // namespace VCard::detail
