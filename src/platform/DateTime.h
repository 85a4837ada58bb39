#pragma once

#include <QDateTime>
#include <QString>

#include <compare>
#include <optional>

// A point in time that is either local or UTC, with microseconds.
// ISO-8601 texts keep that distinction: no zone designator = local time,
// "Z" or an offset = UTC.
class DateTime
{
public:
    // The years a DateTime holds. Far beyond any date of the app, and far
    // enough inside the 64-bit microsecond range that no arithmetic on two
    // such instants overflows. Readers refuse anything outside.
    static constexpr int kMinYear = -100000;
    static constexpr int kMaxYear = 100000;
    static bool holdsYear(qint64 year) { return year >= kMinYear && year <= kMaxYear && year != 0; }

    DateTime() = default;
    static DateTime fromMicros(qint64 microsSinceEpoch, bool utc = false);
    // Invalid when the date does not exist or lies outside the range.
    static DateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int micros = 0);
    static DateTime fromQDateTime(const QDateTime &dt);

    bool isValid() const { return m_valid; }
    bool isUtc() const { return m_utc; }
    qint64 microsSinceEpoch() const { return m_micros; }

    DateTime toLocal() const { return fromMicros(m_micros, false); }
    DateTime toUtc() const { return fromMicros(m_micros, true); }
    // In the record's own zone.
    QDateTime toQDateTime() const;
    QDate date() const;
    int microsecondPart() const;

    DateTime addMicros(qint64 us) const { return fromMicros(m_micros + us, m_utc); }
    DateTime addSecs(qint64 s) const { return addMicros(s * 1000000); }

    // Strict ISO-8601 reading: a malformed text, an impossible date or a year
    // outside the range gives nullopt. Nothing may follow the text, not even a newline.
    static std::optional<DateTime> parse(const QString &text);
    // "2026-01-05T08:03:09.123" plus microseconds when they are not 0, plus "Z" for UTC.
    QString toIso8601() const;

    // Instants compare regardless of zone.
    friend bool operator==(const DateTime &a, const DateTime &b)
    {
        return a.m_valid == b.m_valid && a.m_micros == b.m_micros && a.m_utc == b.m_utc;
    }
    friend auto operator<=>(const DateTime &a, const DateTime &b) { return a.m_micros <=> b.m_micros; }

private:
    qint64 m_micros = 0;
    bool m_utc = false;
    bool m_valid = false;
};

// The date of year, month and day as calendar arithmetic builds it: a month
// of 0 or 13, or a day beyond the month's end, carries into the neighbouring
// month or year (2025-02-31 is 2025-03-03). An invalid QDate when the result
// lies outside the years a DateTime holds.
QDate carriedDate(qint64 year, qint64 month, qint64 day);
