// Readers under hostile input: numbers and dates beyond what the app can
// hold, nesting deep enough to exhaust the stack, library error texts and
// patterns that let a trailing newline through.
#include "ApiService.h"
#include "DateTime.h"
#include "Error.h"
#include "Event.h"
#include "JwtUtils.h"
#include "LunarCalendar.h"
#include "Records.h"
#include "TestSupport.h"
#include "User.h"
#include "Validators.h"

#include <QTest>

#include <climits>

namespace {
// Wraps leaf in depth brackets on each side: nested(2) is "[[1]]".
QString nested(int depth, const QString &leaf = QStringLiteral("1"))
{
    return QString(depth, QLatin1Char('[')) + leaf + QString(depth, QLatin1Char(']'));
}

// Builds a three-part token around any payload bytes, even invalid JSON, using base64url without
// padding between a fixed header and a fixed last part.
QString tokenWithPayload(const QByteArray &payload)
{
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".c2ln");
}

// Wraps the body in a 200 response and returns either the handled JSON as text or the error's text
// form, so each outcome is one string to compare.
QString handled(const QString &body)
{
    HttpResponse response;
    response.statusCode = 200;
    response.body = body;
    try {
        return jsonText(ApiService::handleResponse(response));
    } catch (const Error &e) {
        return e.textForm();
    }
}

// Parses one record of the given kind; "ok" or the error's text form.
QString parseRecord(const QString &kind, const QString &json)
{
    // Parsing sits inside the try so that JSON errors also come back as a text form; an unknown
    // kind returns a marker instead of throwing.
    try {
        const Json j = parseJson(json);
        if (kind == QLatin1String("event"))
            Event::fromJson(j);
        else if (kind == QLatin1String("user"))
            User::fromJson(j);
        else if (kind == QLatin1String("reminder"))
            ReminderRecord::fromJson(j);
        else if (kind == QLatin1String("usage"))
            UsageRecord::fromJson(j);
        else if (kind == QLatin1String("recharge"))
            RechargeRecord::fromJson(j);
        else
            return QStringLiteral("unknown kind");
    } catch (const Error &e) {
        return e.textForm();
    }
    return QStringLiteral("ok");
}
} // namespace

class ReaderLimitsTest : public QObject
{
    Q_OBJECT

    ManualClock clock;

private slots:
    void init()
    {
        clock.set(DateTime::local(2026, 3, 10, 10, 0, 0));
        Clock::setInstance(&clock);
    }
    void cleanup() { Clock::setInstance(nullptr); }

    void libraryFailuresBecomeFormatErrors_data()
    {
        QTest::addColumn<QString>("text");
        // Each input makes the library fail: a number beyond double range, a cut-off string, a bad
        // literal or a lone surrogate escape. The marker text lets the test check that none of the
        // body leaks into the error.
        QTest::newRow("number overflow") << "[1e400]";
        QTest::newRow("negative overflow") << R"({"exp":-1e400})";
        QTest::newRow("truncated token answer") << "{\"token\":\"SECRET-FRAGMENT";
        QTest::newRow("bad literal after a secret") << R"({"token":"SECRET-FRAGMENT",x})";
        QTest::newRow("invalid UTF-8 escape") << R"({"password":"SECRET-FRAGMENT\uD800"})";
    }
    void libraryFailuresBecomeFormatErrors()
    {
        QFETCH(QString, text);
        try {
            parseJson(text);
            QFAIL("no failure");
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Format);
            // The library's texts quote the body they stopped in; a body may carry a token.
            QVERIFY2(!e.textForm().contains(QStringLiteral("SECRET-FRAGMENT")), qPrintable(e.textForm()));
            // The library's own exception names must not reach the text either.
            QVERIFY2(!e.textForm().contains(QStringLiteral("json.exception")), qPrintable(e.textForm()));
        }
        // The same input through handleResponse gives the fixed user-facing format message, and
        // the same payload in a token makes decodePayload throw.
        QCOMPARE(handled(text), QStringLiteral("Exception: 服务器返回的数据格式错误"));
        QVERIFY_THROWS_EXCEPTION(Error, JwtUtils::decodePayload(tokenWithPayload(text.toUtf8())));
    }

    void nestingDepthIsLimited_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // The limit is 64 levels: 64 lists pass and 65 fail.
        QTest::newRow("64 lists") << nested(64) << true;
        QTest::newRow("65 lists") << nested(65) << false;
        // An object counts as a level, so one object around 63 lists is 64 levels.
        QTest::newRow("64 levels of objects and lists")
            << QStringLiteral("{\"a\":") + nested(63) + QLatin1Char('}') << true;
        QTest::newRow("65 levels of objects and lists")
            << QStringLiteral("{\"a\":") + nested(64) + QLatin1Char('}') << false;
        // The 500 brackets inside a string are text, so only two levels count.
        QTest::newRow("brackets inside a string do not count") << QStringLiteral("[\"") + QString(500, QLatin1Char('[')) + QStringLiteral("\"]") << true;
    }
    void nestingDepthIsLimited()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        bool parsed = true;
        try {
            parseJson(text);
        } catch (const Error &e) {
            QCOMPARE(e.kind(), Error::Kind::Format);
            parsed = false;
        }
        QCOMPARE(parsed, accepted);
    }

    void deeplyNestedAnswersAreRefused_data()
    {
        QTest::addColumn<QString>("body");
        // 200000 levels, far past the 64 limit. The rows put it in places no reader types: a
        // custom value, a rule type and an unknown key inside a page.
        const QString deep = nested(200000);
        QTest::newRow("custom information value")
            << QStringLiteral(R"({"id":1,"customDataList":[{"dataKey":"k","dataValue":%1}]})").arg(deep);
        QTest::newRow("reminder rule type") << QStringLiteral(R"({"id":1,"reminderConfigs":[{"type":%1}]})").arg(deep);
        QTest::newRow("page of events")
            << QStringLiteral(R"({"content":[{"id":1,"customDataList":[{"x":%1}]}],"hasNext":false})").arg(deep);
    }
    void deeplyNestedAnswersAreRefused()
    {
        QFETCH(QString, body);
        QCOMPARE(handled(body), QStringLiteral("Exception: 服务器返回的数据格式错误"));
        // The refusal comes from parseJson itself, before any record reader runs.
        QVERIFY_THROWS_EXCEPTION(Error, parseJson(body));
    }

    void patternsEndAtTheTrueEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        // Each text is valid except for a final newline: refused with it and accepted trimmed.
        // This shows each pattern anchors at the real end of the text, not before a trailing
        // newline.
        QTest::newRow("date") << "date" << "2026-01-02\n";
        QTest::newRow("date-time in UTC") << "date" << "2026-01-02T10:00:00Z\n";
        QTest::newRow("token subject") << "sub" << "12\n";
        QTest::newRow("login form number") << "mobile" << "13800138000\n";
        QTest::newRow("registration number") << "register" << "13800138000\n";
    }
    void patternsEndAtTheTrueEnd()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        if (kind == QLatin1String("date")) {
            QVERIFY(!DateTime::parse(text));
            QVERIFY(DateTime::parse(text.trimmed()));
        } else if (kind == QLatin1String("sub")) {
            // A subject of "12\n" gives no user id, while "12" gives 12.
            QCOMPARE(JwtUtils::getUserIdFromToken(makeToken(Json{{"sub", ss(text)}})), std::nullopt);
            QCOMPARE(JwtUtils::getUserIdFromToken(makeToken(Json{{"sub", ss(text.trimmed())}})), std::optional<qint64>(12));
        } else if (kind == QLatin1String("mobile")) {
            QVERIFY(!Validators::isMobileNumber(text));
            QVERIFY(Validators::isMobileNumber(text.trimmed()));
        } else {
            // The number check happens before any request, so the test server records none.
            TestEnv env;
            QCOMPARE(failureOf(env.auth->registerUser(QStringLiteral("ann"), QStringLiteral("abcdefg1"), text, QStringLiteral("123456"))),
                     QStringLiteral("Exception: 请输入有效的手机号"));
            QVERIFY(env.server.requests().isEmpty());
        }
    }

    void datesBeyondTheRangeAreRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("year"); // 0: refused
        // Years of 300000 either way and a signed six-digit year are refused, while ±99999 and
        // fractional seconds are accepted.
        QTest::newRow("year 300000") << "300000-01-01" << 0;
        QTest::newRow("year -300000") << "-300000-01-01" << 0;
        QTest::newRow("six-digit year in UTC") << "+999999-12-31T23:59:59Z" << 0;
        QTest::newRow("year 99999") << "99999-12-31" << 99999;
        QTest::newRow("year -99999") << "-99999-01-01T00:00:00Z" << -99999;
        QTest::newRow("year 2026") << "2026-03-10T10:00:00.5" << 2026;
    }
    void datesBeyondTheRangeAreRefused()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        const auto parsed = DateTime::parse(text);
        // A result is expected exactly when the row's year is non-zero, and then it must carry
        // that year.
        QCOMPARE(parsed.has_value(), year != 0);
        if (parsed)
            QCOMPARE(parsed->date().year(), year);
        if (year == 0) {
            // A refused date in an event's createdAt makes the whole event read fail with a
            // FormatException.
            const QString event = QStringLiteral(R"({"id":1,"createdAt":"%1"})").arg(text);
            QVERIFY(parseRecord(QStringLiteral("event"), event).startsWith(QStringLiteral("FormatException: ")));
        }
    }

    void numbersBeyondTheRangeAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        // Each date part is range-checked on its own: too large a year, INT64_MIN as a day or
        // INT64_MAX as a month is refused rather than carried.
        QTest::newRow("event solar year 300000") << "event" << R"({"id":1,"solarYear":300000,"solarMonth":1,"solarDay":1})" << false;
        QTest::newRow("event solar year 10^18") << "event" << R"({"id":1,"solarYear":1000000000000000000,"solarMonth":1,"solarDay":1})" << false;
        QTest::newRow("event solar day INT64_MIN") << "event" << R"({"id":1,"solarYear":2026,"solarMonth":1,"solarDay":-9223372036854775808})" << false;
        QTest::newRow("event solar month INT64_MAX") << "event" << R"({"id":1,"solarYear":2026,"solarMonth":9223372036854775807,"solarDay":1})" << false;
        // 100000 days from 2026-01-01 carry about 274 years forward, which is still within range.
        QTest::newRow("event day that carries far but stays in range") << "event" << R"({"id":1,"solarYear":2026,"solarMonth":1,"solarDay":100000})" << true;
        QTest::newRow("event lunar year INT32_MAX") << "event" << R"({"id":1,"lunarYear":2147483647,"lunarMonth":1,"lunarDay":1})" << false;
        // The lunar year is refused out of range even without a month and day.
        QTest::newRow("event lunar year alone out of range") << "event" << R"({"id":1,"lunarYear":-1000000})" << false;
        QTest::newRow("event id above INT64_MAX") << "event" << R"({"id":9223372036854775808})" << false;
        // Integer ids are accepted up to INT64_MAX; one more, or UINT64_MAX, is refused.
        QTest::newRow("event id INT64_MAX") << "event" << R"({"id":9223372036854775807})" << true;
        QTest::newRow("event user id UINT64_MAX") << "event" << R"({"id":1,"userId":18446744073709551615})" << false;
        QTest::newRow("rule days above INT64_MAX") << "event" << R"({"id":1,"reminderConfigs":[{"reminderDays":9223372036854775808}]})" << false;
        // Floating ids are range-checked before truncation: ±1e19 and exactly 2^63 written as
        // 9223372036854775808.0 are refused, while 9.2e18 fits.
        QTest::newRow("reminder record id 1e19") << "reminder" << R"({"id":1e19})" << false;
        QTest::newRow("reminder record id -1e19") << "reminder" << R"({"id":-1e19})" << false;
        QTest::newRow("reminder config id 2^63") << "reminder" << R"({"reminderConfigId":9223372036854775808.0})" << false;
        QTest::newRow("reminder record id 9.2e18") << "reminder" << R"({"id":9.2e18})" << true;
        QTest::newRow("usage id above INT64_MAX") << "usage" << R"({"id":9223372036854775808})" << false;
        QTest::newRow("recharge amount above INT64_MAX") << "recharge" << R"({"amount":9223372036854775808})" << false;
        QTest::newRow("user id above INT64_MAX") << "user" << R"({"id":9223372036854775808})" << false;
        QTest::newRow("user credit above INT64_MAX") << "user" << R"({"id":1,"remainingSmsCount":9223372036854775808})" << false;
    }
    void numbersBeyondTheRangeAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        const QString outcome = parseRecord(kind, json);
        if (accepted)
            QCOMPARE(outcome, QStringLiteral("ok"));
        else
            QVERIFY2(outcome.startsWith(QStringLiteral("TypeError: ")) || outcome.startsWith(QStringLiteral("FormatException: ")),
                     qPrintable(outcome));
    }

    void elapsedDaysOfAFarDateDoNotOverflow()
    {
        const Event e = Event::fromJson(parseJson(QStringLiteral(R"({"id":1,"solarYear":-99999,"solarMonth":1,"solarDay":1})")));
        QCOMPARE(e.date, QDate(-99999, 1, 1));
        // About 37 million days back still fits qint64, so the count equals QDate's own daysTo.
        QCOMPARE(e.elapsedDays, QDate(-99999, 1, 1).daysTo(QDate(2026, 3, 10)));
    }

    void tokenNumbersBeyondTheRangeGiveNone_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("lifetime");
        QTest::addColumn<bool>("userId");
        // exp minus iat would be INT64_MAX + 1, so there is no lifetime, but userId 3 is still
        // read.
        QTest::newRow("exp minus iat overflows") << R"({"exp":9223372036854775807,"iat":-1,"userId":3})" << false << true;
        // -2^63 minus 1 overflows as well.
        QTest::newRow("iat minus overflows") << R"({"exp":-9223372036854775808,"iat":1})" << false << false;
        QTest::newRow("exp above INT64_MAX") << R"({"exp":9223372036854775808,"iat":0})" << false << false;
        QTest::newRow("user id above INT64_MAX") << R"({"userId":9223372036854775808})" << false << false;
        QTest::newRow("subject above INT64_MAX") << R"({"sub":9223372036854775808})" << false << false;
        QTest::newRow("subject text above INT64_MAX") << R"({"sub":"9223372036854775808"})" << false << false;
        // exp minus iat is exactly INT64_MAX, and the user id is read from "id" too.
        QTest::newRow("largest values that fit") << R"({"exp":9223372036854775807,"iat":0,"id":9223372036854775807})" << true << true;
    }
    void tokenNumbersBeyondTheRangeGiveNone()
    {
        QFETCH(QString, payload);
        QFETCH(bool, lifetime);
        QFETCH(bool, userId);
        const QString token = tokenWithPayload(payload.toUtf8());
        QCOMPARE(JwtUtils::getExpiresInFromToken(token).has_value(), lifetime);
        QCOMPARE(JwtUtils::getUserIdFromToken(token).has_value(), userId);
    }

    void lunarConversionOfExtremeValues_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QDate>("expected"); // invalid: no date that far
        // Extreme years, months and days give an invalid date rather than overflowing.
        QTest::newRow("year INT_MAX") << INT_MAX << 1 << 1 << QDate();
        QTest::newRow("year INT_MIN") << INT_MIN << 12 << 30 << QDate();
        QTest::newRow("month INT_MAX") << 2024 << INT_MAX << 1 << QDate();
        QTest::newRow("day INT_MIN") << 2024 << 1 << INT_MIN << QDate();
        // Month 13 of 2023 is out of range, yet conversion still falls back to a date, 2024-02-05.
        QTest::newRow("month 13 still falls back") << 2023 << 13 << 5 << QDate(2024, 2, 5);
    }
    void lunarConversionOfExtremeValues()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QDate, expected);
        QCOMPARE(LunarCalendar::lunarToSolar(year, month, day), expected);

        // An event that holds such values (built by hand; the reader refuses them) keeps its own date.
        Event e;
        e.date = QDate(2026, 1, 1);
        e.lunarYear = year;
        e.lunarMonth = month;
        e.lunarDay = day;
        // Either the converted date, or the event's own date when conversion gives none.
        QCOMPARE(LunarCalendar::getCorrectDateForWeekday(e), expected.isValid() ? expected : e.date);
    }
};

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(ReaderLimitsTest)
#include "tst_reader_limits.moc"
