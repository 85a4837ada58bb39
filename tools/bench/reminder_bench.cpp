// The device reminders' plan for the biggest account the service takes,
// 2,000 events of 20 rules each:
// - the whole plan: every event read and every rule's next moment, and the
//   next five (the setting screen; the timer needs the first),
// - a wake of the agent: what fell due in the last minute and the next moment,
// - the catch-up after a week with nothing running.
//   build/tools/bench/vantelo_reminder_bench
#include "BigAccountEvent.h"
#include "DateTime.h"
#include "Event.h"
#include "ReminderPlan.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {
std::vector<Event> bigAccount()
{
    std::vector<Event> events;
    for (int i = 0; i < 2000; ++i) {
        Json e = bigAccountEvent(i);
        e["id"] = i + 1;
        e["createdAt"] = "2024-05-20T13:14:00";
        events.push_back(Event::fromJson(e));
    }
    return events;
}

qint64 now() { return DateTime::local(2026, 3, 10, 12, 0).microsSinceEpoch() / 1'000'000; }

void BM_PlanDeviceReminders(benchmark::State &state)
{
    const std::vector<Event> events = bigAccount();
    for (auto _ : state) {
        const auto sources = ReminderPlan::sourcesOf(events, 2026);
        const auto next = ReminderPlan::upcoming(sources.events, now(), 5);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_PlanDeviceReminders)->Unit(benchmark::kMillisecond);

void BM_AgentWake(benchmark::State &state)
{
    const auto sources = ReminderPlan::sourcesOf(bigAccount(), 2026).events;
    for (auto _ : state) {
        const auto due = ReminderPlan::dueBetween(sources, now() - 60, now());
        const auto next = ReminderPlan::upcoming(sources, now(), 1);
        benchmark::DoNotOptimize(due);
        benchmark::DoNotOptimize(next);
    }
}
BENCHMARK(BM_AgentWake)->Unit(benchmark::kMillisecond);

void BM_CatchUpAWeek(benchmark::State &state)
{
    const auto sources = ReminderPlan::sourcesOf(bigAccount(), 2026).events;
    std::size_t found = 0;
    for (auto _ : state) {
        const auto due = ReminderPlan::dueBetween(sources, now() - 7 * 86400, now());
        found = due.size();
        benchmark::DoNotOptimize(due);
    }
    state.counters["reminders"] = double(found);
}
BENCHMARK(BM_CatchUpAWeek)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
