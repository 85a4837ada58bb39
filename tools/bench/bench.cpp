// Benchmarks of the hot paths: lunar conversion both ways, parsing a page of events,
// appending pages to the event list model, and a big account's list, calendar
// day and reminder history as they reach the interface thread.
//   build/tools/bench/vantelo_bench
#include "CalendarEventModel.h"
#include "EventListModel.h"
#include "Event.h"
#include "LunarCalendar.h"
#include "Records.h"
#include "ReminderRecordModel.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

namespace {
Json fullEvent(int id)
{
    return Json{{"id", id}, {"title", "妈妈的生日"}, {"category", 1}, {"description", "记得提前订蛋糕"}, {"reminder", "提前1天 09:00"},
                {"tag", "家人"}, {"daysDisplayText", "还有 12 天"}, {"solarYear", 1965}, {"solarMonth", 9}, {"solarDay", 10},
                {"lunarYear", 1965}, {"lunarMonth", 8}, {"lunarDay", 15}, {"repeatType", "YEARLY"}, {"repeatInterval", 0},
                {"status", "ACTIVE"}, {"userId", 12}, {"nextReminderDate", "2026-09-24T09:00:00"},
                {"createdAt", "2025-01-02T03:04:05.123"}, {"updatedAt", "2026-01-02T03:04:05Z"},
                {"reminderConfigs", Json::array({Json{{"id", 1}, {"eventId", id}, {"reminderDays", 1}, {"reminderTime", "09:00"},
                                                      {"reminderOrder", 1}, {"type", "sms"}, {"sendSms", 1}, {"sendEmail", 0},
                                                      {"sendVoice", 0}, {"sendWechat", 0}}})},
                {"customDataList", Json::array({Json{{"dataKey", "礼物"}, {"dataValue", "围巾"}, {"dataOrder", 0}, {"dataType", "text"}}})}};
}

std::vector<Event> pageOf(int firstId)
{
    std::vector<Event> events;
    for (int i = 0; i < 10; ++i)
        events.push_back(Event::fromJson(fullEvent(firstId + i)));
    return events;
}

void BM_LunarToSolar(benchmark::State &state)
{
    int y = 1900;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LunarCalendar::lunarToSolar(y, 12, 29));
        y = y == 2100 ? 1900 : y + 1;
    }
}
BENCHMARK(BM_LunarToSolar);

// One lookup per calendar cell; steps through the whole table so that no one
// region of it stays cached.
void BM_SolarToLunar(benchmark::State &state)
{
    const qint64 first = QDate(1900, 1, 31).toJulianDay();
    const qint64 span = QDate(2100, 12, 31).toJulianDay() - first;
    qint64 offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(LunarCalendar::solarToLunar(QDate::fromJulianDay(first + offset)));
        offset = (offset + 7919) % span;
    }
}
BENCHMARK(BM_SolarToLunar);

// The text of a page of ten full events, as the service sends it.
const std::string &pageText()
{
    static const std::string text = [] {
        Json content = Json::array();
        for (int i = 0; i < 10; ++i)
            content.push_back(fullEvent(i + 1));
        return Json{{"content", content}, {"hasNext", true}, {"totalElements", 100}}.dump();
    }();
    return text;
}

// The floor of reading a page: the JSON parser alone on the same text.
void BM_ParsePageOfTenEventsJsonOnly(benchmark::State &state)
{
    const std::string &text = pageText();
    for (auto _ : state) {
        const Json page = Json::parse(text);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_ParsePageOfTenEventsJsonOnly);

// The JSON parser and our reading of each event (types, ranges, date-times).
void BM_ParsePageOfTenEvents(benchmark::State &state)
{
    const std::string &text = pageText();
    for (auto _ : state) {
        const Json page = Json::parse(text);
        std::vector<Event> events;
        for (const Json &item : page["content"])
            events.push_back(Event::fromJson(item));
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_ParsePageOfTenEvents);

QCoro::Task<PageReply<Event>> readyPage(std::vector<Event> events)
{
    co_return PageReply<Event>{std::move(events), true, std::nullopt, std::nullopt};
}

// Appends 100 pages of 10 to one list, as scrolling does, and reports the
// mean cost of a page at the start (pages 1–10) and at the end (pages 91–100).
// The pages come from a request that is already done, so each load runs
// through the list's whole path (generation check, rows inserted) at once.
void BM_AppendPagesUpTo1000(benchmark::State &state)
{
    std::vector<std::vector<Event>> pages;
    for (int p = 0; p <= 100; ++p)
        pages.push_back(pageOf(p * 10 + 1));
    double first = 0, last = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<EventListModel>();
        auto work = pages; // pages arrive parsed and are moved in, as the screen does
        size_t next = 0;
        model->setFetch([&](int) { return readyPage(std::move(work[next++])); });
        model->reload();
        state.ResumeTiming();
        for (int p = 0; p < 100; ++p) {
            const auto start = std::chrono::steady_clock::now();
            model->loadMore();
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            if (p < 10)
                first += ns;
            else if (p >= 90)
                last += ns;
        }
        state.PauseTiming();
        if (model->count() != 1010)
            state.SkipWithError("pages were not appended");
        model.reset(); // freeing a thousand events is not part of appending
        work.clear();
        state.ResumeTiming();
    }
    state.counters["ns_per_page_first_10"] = first / (10.0 * double(state.iterations()));
    state.counters["ns_per_page_last_10"] = last / (10.0 * double(state.iterations()));
}
BENCHMARK(BM_AppendPagesUpTo1000)->Unit(benchmark::kMicrosecond);

// An event of the biggest account the local service takes: 20 reminder rules.
Json bigEvent(int id)
{
    Json e = fullEvent(id);
    Json rules = Json::array();
    for (int r = 0; r < 20; ++r) {
        char at[6];
        std::snprintf(at, sizeof at, "%02d:%02d", 7 + r % 14, (r * 7) % 60);
        rules.push_back(Json{{"id", id * 20 + r}, {"eventId", id}, {"reminderDays", r}, {"reminderTime", at}, {"reminderOrder", r + 1},
                             {"sendSms", r % 4 == 0 ? 1 : 0}, {"sendEmail", r % 4 == 1 ? 1 : 0}, {"sendVoice", r % 4 == 2 ? 1 : 0},
                             {"sendWechat", r % 4 == 3 ? 1 : 0}});
    }
    e["reminderConfigs"] = rules;
    return e;
}

Json reminderRecord(int id)
{
    return Json{{"id", id}, {"eventId", 7}, {"eventTitle", "妈妈的生日"}, {"reminderDate", "2026-09-24T09:00:00"},
                {"reminderType", "SMS"}, {"reminderTypeText", "短信"}, {"status", "SENT"}, {"reminderConfigId", 3},
                {"reminderDays", 1}, {"reminderTime", "09:00"}, {"reminderOrder", 1 + id % 20},
                {"smsResult", "OK"}, {"resultSummary", "短信已送达 138****8000"},
                {"createdAt", "2026-09-24T09:00:01"}, {"updatedAt", "2026-09-24T09:00:02"}};
}

// Reads every role of the first rows, as the delegates in view do.
void readRows(const QAbstractItemModel &model, int rows)
{
    const auto roles = model.roleNames().keys();
    for (int row = 0; row < std::min(rows, model.rowCount()); ++row) {
        for (int role : roles)
            benchmark::DoNotOptimize(model.data(model.index(row, 0), role));
    }
}

// A 2,000-event account's list scrolled to its end: each page of ten as it
// arrives, its text parsed and read and its rows appended. Each page runs on
// the interface thread between two frames, so the worst page is the figure.
void BM_BigAccountListToTheEnd(benchmark::State &state)
{
    std::vector<std::string> texts;
    for (int p = 0; p < 200; ++p) {
        Json content = Json::array();
        for (int i = 0; i < 10; ++i)
            content.push_back(bigEvent(p * 10 + i + 1));
        texts.push_back(Json{{"content", content}, {"hasNext", p < 199}, {"totalElements", 2000}}.dump());
    }
    double worst = 0, total = 0;
    for (auto _ : state) {
        auto model = std::make_unique<EventListModel>();
        model->setFetch([&](int page) {
            const Json parsed = Json::parse(texts[size_t(page)]);
            std::vector<Event> events;
            for (const Json &item : parsed["content"])
                events.push_back(Event::fromJson(item));
            return readyPage(std::move(events));
        });
        // Each page as it arrives: the first by the screen's load, the rest by scrolling.
        for (int p = 0; p < 200; ++p) {
            const auto start = std::chrono::steady_clock::now();
            if (p == 0)
                model->reload();
            else
                model->loadMore();
            readRows(*model, 12); // the rows in view
            const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, ns);
            total += ns;
        }
        if (model->count() != 2000)
            state.SkipWithError("pages were not appended");
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.counters["us_worst_page"] = worst / 1000.0;
    state.counters["us_mean_page"] = total / 1000.0 / (200.0 * double(state.iterations()));
}
BENCHMARK(BM_BigAccountListToTheEnd)->Unit(benchmark::kMillisecond);

// The calendar's selected day: the service sends all of that day's events at
// once (a few hundred in a big account with daily chores; all 2,000 at worst).
// Reading the answer runs on a pool thread once it is big (ReadCache); the
// interface thread fills the model, shows the rows in view and later frees
// the events. The counters give the two parts' mean milliseconds.
void BM_CalendarDayEvents(benchmark::State &state)
{
    Json all = Json::array();
    for (int i = 0; i < state.range(0); ++i)
        all.push_back(bigEvent(i + 1));
    const std::string text = all.dump();
    double readingNs = 0, interfaceNs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const Json parsed = Json::parse(text);
        std::vector<Event> events;
        for (const Json &item : parsed)
            events.push_back(Event::fromJson(item));
        const auto read = std::chrono::steady_clock::now();
        auto model = std::make_unique<CalendarEventModel>();
        model->setEvents(std::move(events));
        readRows(*model, 12);
        const auto shown = std::chrono::steady_clock::now();
        model.reset(); // the day's events go when the next day is chosen, on the interface thread too
        const auto gone = std::chrono::steady_clock::now();
        readingNs += std::chrono::duration<double, std::nano>(read - start).count();
        interfaceNs += std::chrono::duration<double, std::nano>((shown - read) + (gone - shown)).count();
    }
    state.counters["ms_reading_pool_thread"] = readingNs / 1e6 / double(state.iterations());
    state.counters["ms_model_interface_thread"] = interfaceNs / 1e6 / double(state.iterations());
}
BENCHMARK(BM_CalendarDayEvents)->Arg(100)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

// An event's reminder history, sent whole: a daily reminder of twenty rules
// leaves hundreds of entries within weeks.
void BM_DetailReminderRecords(benchmark::State &state)
{
    Json all = Json::array();
    for (int i = 0; i < state.range(0); ++i)
        all.push_back(reminderRecord(i + 1));
    const std::string text = all.dump();
    for (auto _ : state) {
        const Json parsed = Json::parse(text);
        std::vector<ReminderRecord> records;
        for (const Json &item : parsed)
            records.push_back(ReminderRecord::fromJson(item));
        ReminderRecordModel model;
        model.setRecords(std::move(records));
        readRows(model, 12);
    }
}
BENCHMARK(BM_DetailReminderRecords)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
