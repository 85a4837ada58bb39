// Benchmarks of the hot paths: lunar conversion both ways, parsing a page of events,
// and appending pages to the event list model.
//   build/tools/bench/vantelo_bench
#include "EventListModel.h"
#include "Event.h"
#include "LunarCalendar.h"

#include <QCoreApplication>

#include <chrono>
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
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
