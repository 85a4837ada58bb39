#include "DateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {
constexpr qint64 kSecsPerDay = 86400;
constexpr qint64 kEpochJulianDay = 2440588; // 1970-01-01

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local time without a look at the zone file per call. Qt's local QDateTime
// and mktime() call tzset(), and glibc stats /etc/localtime on every tzset()
// when TZ is unset: reading a page of events spent a third of its time in
// those system calls. Here the zone is read again when TZ changes or a second
// has passed, and localtime_r() answers from what was read, as Qt's own
// conversion does through the C library. Near a zone transition, and outside
// years 1 to 9999, QDateTime decides as before.
namespace localzone {
constexpr qint64 kFirst = -62135424000; // 0001-01-03
constexpr qint64 kLast = 253402041600;  // 9999-12-29

void refresh()
{
    thread_local bool read = false;
    thread_local std::string readTz;
    thread_local bool readHadTz = false;
    thread_local std::chrono::steady_clock::time_point readAt;
    const char *tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    if (read && now - readAt < std::chrono::seconds(1) && readHadTz == (tz != nullptr) && (!tz || readTz == tz))
        return;
    tzset();
    read = true;
    readHadTz = tz != nullptr;
    readTz = tz ? tz : "";
    readAt = now;
}

bool brokenDown(qint64 utcSecs, std::tm &parts)
{
    const std::time_t t = std::time_t(utcSecs);
    return localtime_r(&t, &parts) != nullptr;
}

std::optional<long> offsetAt(qint64 utcSecs)
{
    std::tm parts{};
    if (!brokenDown(utcSecs, parts))
        return std::nullopt;
    return parts.tm_gmtoff;
}

// The instant of a local wall time (given as seconds as if it were UTC) when
// the zone keeps one offset for two days around it, so that the wall time is
// neither skipped nor repeated.
std::optional<qint64> toUtc(qint64 wall)
{
    if (wall < kFirst || wall > kLast)
        return std::nullopt;
    refresh();
    const auto before = offsetAt(wall - 2 * kSecsPerDay);
    const auto after = offsetAt(wall + 2 * kSecsPerDay);
    if (!before || before != after)
        return std::nullopt;
    const qint64 utc = wall - *before;
    if (offsetAt(utc) != before)
        return std::nullopt;
    return utc;
}

std::optional<QDate> dateAt(qint64 utcSecs)
{
    if (utcSecs < kFirst || utcSecs > kLast)
        return std::nullopt;
    refresh();
    std::tm parts{};
    if (!brokenDown(utcSecs, parts))
        return std::nullopt;
    return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}
} // namespace localzone

// Seconds from the epoch to the start of the date, counted in UTC.
qint64 epochSecs(const QDate &date) { return (date.toJulianDay() - kEpochJulianDay) * kSecsPerDay; }

// Milliseconds since the epoch to microseconds plus a sub-millisecond part; none on overflow.
std::optional<qint64> toMicros(qint64 msecs, qint64 extraMicros = 0)
{
    qint64 us = 0;
    if (__builtin_mul_overflow(msecs, qint64(1000), &us) || __builtin_add_overflow(us, extraMicros, &us))
        return std::nullopt;
    return us;
}
} // namespace

DateTime DateTime::fromMicros(qint64 microsSinceEpoch, bool utc)
{
    DateTime d;
    d.m_micros = microsSinceEpoch;
    d.m_utc = utc;
    d.m_valid = true;
    return d;
}

DateTime DateTime::local(int year, int month, int day, int hour, int minute, int second, int micros)
{
    if (!holdsYear(year))
        return {};
    const QDate date(year, month, day);
    if (date.isValid() && QTime::isValid(hour, minute, second, 0)) {
        if (const auto utc = localzone::toUtc(epochSecs(date) + hour * 3600 + minute * 60 + second))
            return fromMicros(*utc * 1'000'000 + micros, false);
    }
    QDateTime dt(date, QTime(hour, minute, second), Qt::LocalTime);
    if (!dt.isValid())
        return {};
    const auto us = toMicros(dt.toMSecsSinceEpoch(), micros);
    return us ? fromMicros(*us, false) : DateTime();
}

DateTime DateTime::fromQDateTime(const QDateTime &dt)
{
    if (!dt.isValid() || !holdsYear(dt.date().year()))
        return {};
    const auto us = toMicros(dt.toMSecsSinceEpoch());
    return us ? fromMicros(*us, dt.timeSpec() == Qt::UTC) : DateTime();
}

QDateTime DateTime::toQDateTime() const
{
    if (!m_valid)
        return {};
    return QDateTime::fromMSecsSinceEpoch(floorDiv(m_micros, 1000), m_utc ? Qt::UTC : Qt::LocalTime);
}

QDate DateTime::date() const
{
    if (!m_valid)
        return {};
    const qint64 secs = floorDiv(m_micros, 1'000'000);
    if (m_utc)
        return QDate::fromJulianDay(floorDiv(secs, kSecsPerDay) + kEpochJulianDay);
    if (const auto date = localzone::dateAt(secs))
        return *date;
    return toQDateTime().date();
}

int DateTime::microsecondPart() const
{
    return int(m_micros - floorDiv(m_micros, 1000) * 1000);
}

namespace {
// The fields of an ISO-8601 text, not yet checked against the calendar.
struct IsoFields
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int micros = 0;
    bool zoned = false; // "Z" or an offset: the instant is UTC
    int offsetSecs = 0;
};

// The shape nearly every answer has: "2026-01-05", then optionally "T" or a
// blank, "08", ":03", ":09", a fraction, and "Z" or an offset ("+08",
// "+0800", "+08:00"). Nothing for any other text (compact, signed or long
// years, a blank before the zone, anything malformed): the full pattern
// decides those. On this shape the pattern can match only one way, so both
// read the same fields.
std::optional<IsoFields> commonShape(QStringView s)
{
    qsizetype at = 0;
    const auto digitAt = [&](qsizetype i) { return i < s.size() && s[i] >= u'0' && s[i] <= u'9'; };
    const auto digits = [&](int count, int &out) {
        int value = 0;
        for (int i = 0; i < count; ++i) {
            if (!digitAt(at))
                return false;
            value = value * 10 + (s[at++].unicode() - u'0');
        }
        out = value;
        return true;
    };
    const auto take = [&](char16_t c) {
        if (at >= s.size() || s[at] != c)
            return false;
        ++at;
        return true;
    };
    const auto end = [&] { return at == s.size(); };

    IsoFields f;
    if (!digits(4, f.year) || !take(u'-') || !digits(2, f.month) || !take(u'-') || !digits(2, f.day))
        return std::nullopt;
    if (end())
        return f;
    if ((!take(u'T') && !take(u' ')) || !digits(2, f.hour))
        return std::nullopt;
    if (take(u':')) {
        if (!digits(2, f.minute))
            return std::nullopt;
        if (take(u':')) {
            if (!digits(2, f.second))
                return std::nullopt;
            if (take(u'.') || take(u',')) {
                int count = 0;
                for (; digitAt(at); ++at, ++count) {
                    if (count < 6)
                        f.micros = f.micros * 10 + (s[at].unicode() - u'0');
                }
                if (count == 0)
                    return std::nullopt;
                for (; count < 6; ++count)
                    f.micros *= 10;
            }
        }
    }
    if (end())
        return f;
    f.zoned = true;
    if (take(u'Z') || take(u'z'))
        return end() ? std::optional(f) : std::nullopt;
    const bool west = take(u'-');
    if (!west && !take(u'+'))
        return std::nullopt;
    int hours = 0, minutes = 0;
    if (!digits(2, hours))
        return std::nullopt;
    if (!end()) {
        take(u':');
        if (!digits(2, minutes) || !end())
            return std::nullopt;
    }
    f.offsetSecs = (hours * 3600 + minutes * 60) * (west ? -1 : 1);
    return f;
}

// Every form the reader takes; nothing when the text does not match.
std::optional<IsoFields> fullPattern(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?\z)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    IsoFields f;
    f.year = m.captured(1).toInt();
    f.month = m.captured(2).toInt();
    f.day = m.captured(3).toInt();
    f.hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    f.minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    f.second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    QString fraction = m.captured(7).left(6);
    while (!fraction.isEmpty() && fraction.size() < 6)
        fraction += QLatin1Char('0');
    f.micros = fraction.isEmpty() ? 0 : fraction.toInt();
    f.zoned = !m.captured(8).isEmpty();
    if (!m.captured(9).isEmpty()) {
        f.offsetSecs = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        if (m.captured(9) == QLatin1String("-"))
            f.offsetSecs = -f.offsetSecs;
    }
    return f;
}

std::optional<DateTime> fromFields(const IsoFields &f)
{
    if (!DateTime::holdsYear(f.year))
        return std::nullopt;
    const QDate date(f.year, f.month, f.day);
    if (!date.isValid() || f.hour > 23 || f.minute > 59 || f.second > 59)
        return std::nullopt;
    const qint64 wall = epochSecs(date) + f.hour * 3600 + f.minute * 60 + f.second;

    if (!f.zoned) {
        if (const auto utc = localzone::toUtc(wall))
            return DateTime::fromMicros(*utc * 1'000'000 + f.micros, false);
        const QDateTime dt(date, QTime(f.hour, f.minute, f.second, f.micros / 1000), Qt::LocalTime);
        if (!dt.isValid())
            return std::nullopt;
        const auto us = toMicros(dt.toMSecsSinceEpoch(), f.micros % 1000);
        if (!us)
            return std::nullopt;
        return DateTime::fromMicros(*us, false);
    }
    // Years within the range and offsets of two digits keep this far inside 64 bits.
    const DateTime result = DateTime::fromMicros((wall - f.offsetSecs) * 1'000'000 + f.micros, true);
    // An offset can carry the first or last day of the range out of it.
    if (!DateTime::holdsYear(result.date().year()))
        return std::nullopt;
    return result;
}
} // namespace

std::optional<DateTime> DateTime::parse(const QString &text)
{
    auto fields = commonShape(text);
    if (!fields)
        fields = fullPattern(text);
    return fields ? fromFields(*fields) : std::nullopt;
}

QString DateTime::toIso8601() const
{
    if (!m_valid)
        return {};
    const QDateTime dt = toQDateTime();
    QString s = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const int us = microsecondPart();
    if (us != 0)
        s += QStringLiteral("%1").arg(us, 3, 10, QLatin1Char('0'));
    if (m_utc)
        s += QLatin1Char('Z');
    return s;
}

QDate carriedDate(qint64 year, qint64 month, qint64 day)
{
    // Every step is checked: the numbers come from answers of the server.
    qint64 monthIndex = 0;
    qint64 monthOffset = 0;
    if (__builtin_sub_overflow(month, qint64(1), &monthOffset) || __builtin_mul_overflow(year, qint64(12), &monthIndex)
        || __builtin_add_overflow(monthIndex, monthOffset, &monthIndex))
        return {};
    const qint64 y = floorDiv(monthIndex, 12);
    if (!DateTime::holdsYear(y))
        return {};
    const int m = int(monthIndex - y * 12) + 1;
    // More days than the whole range spans cannot land inside it.
    constexpr qint64 kRangeDays = qint64(DateTime::kMaxYear - DateTime::kMinYear + 1) * 366;
    if (day < -kRangeDays || day > kRangeDays)
        return {};
    const QDate date = QDate(int(y), m, 1).addDays(day - 1);
    if (!date.isValid() || !DateTime::holdsYear(date.year()))
        return {};
    return date;
}
