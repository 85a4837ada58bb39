#include "DateTime.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace {
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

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
    QDateTime dt(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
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

int DateTime::microsecondPart() const
{
    return int(m_micros - floorDiv(m_micros, 1000) * 1000);
}

std::optional<DateTime> DateTime::parse(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?\z)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    if (!holdsYear(year))
        return std::nullopt;
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    QString fraction = m.captured(7).left(6);
    while (!fraction.isEmpty() && fraction.size() < 6)
        fraction += QLatin1Char('0');
    const int micros = fraction.isEmpty() ? 0 : fraction.toInt();

    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(hour, minute, second, micros / 1000);

    if (m.captured(8).isEmpty()) {
        const QDateTime dt(date, time, Qt::LocalTime);
        if (!dt.isValid())
            return std::nullopt;
        const auto us = toMicros(dt.toMSecsSinceEpoch(), micros % 1000);
        if (!us)
            return std::nullopt;
        return fromMicros(*us, false);
    }
    qint64 offsetSecs = 0;
    if (!m.captured(9).isEmpty()) {
        offsetSecs = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        if (m.captured(9) == QLatin1String("-"))
            offsetSecs = -offsetSecs;
    }
    const QDateTime utc(date, time, Qt::UTC);
    const auto us = toMicros(utc.toMSecsSinceEpoch() - offsetSecs * 1000, micros % 1000);
    if (!us)
        return std::nullopt;
    const DateTime result = fromMicros(*us, true);
    // An offset can carry the first or last day of the range out of it.
    if (!holdsYear(result.date().year()))
        return std::nullopt;
    return result;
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
