// Benchmarks of the hot paths: lunar conversion, parsing a page of events,
// and appending pages to the event list model.
//   build/tools/bench/vantelo_bench
#include "EventListModel.h"
#include "Event.h"
#include "LunarCalendar.h"

#include <QCoreApplication>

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

void BM_ParsePageOfTenEvents(benchmark::State &state)
{
    const std::string text = [] {
        Json content = Json::array();
        for (int i = 0; i < 10; ++i)
            content.push_back(fullEvent(i + 1));
        return Json{{"content", content}, {"hasNext", true}, {"totalElements", 100}}.dump();
    }();
    for (auto _ : state) {
        const Json page = Json::parse(text);
        std::vector<Event> events;
        for (const Json &item : page["content"])
            events.push_back(Event::fromJson(item));
        benchmark::DoNotOptimize(events);
    }
}
BENCHMARK(BM_ParsePageOfTenEvents);

// The cost of appending one page when the list already holds range(0) events.
void BM_AppendPageToList(benchmark::State &state)
{
    const int existing = int(state.range(0));
    const std::vector<Event> page = pageOf(1);
    for (auto _ : state) {
        state.PauseTiming();
        EventListModel model;
        std::vector<Event> start;
        for (int i = 0; i < existing / 10; ++i) {
            auto more = pageOf(i * 10 + 1);
            start.insert(start.end(), more.begin(), more.end());
        }
        model.replaceEvents(std::move(start), true);
        state.ResumeTiming();
        model.setLoadingMore(true);
        model.appendEvents(page, true);
    }
}
BENCHMARK(BM_AppendPageToList)->Arg(10)->Arg(100)->Arg(500)->Arg(990);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
