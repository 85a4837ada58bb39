// The local development service with a big account: 2,000 events of 20
// reminder rules each (the most an account may hold), asked over loopback the
// way the app asks.
//   build/tools/bench/vantelo_devserver_bench
// Wall time and the whole process's CPU time: the work runs on the service's
// threads, and on a shared machine the wall time mostly measures the others.
#include "BigAccountEvent.h"
#include "DevService.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

namespace {
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A keep-alive HTTP/1.1 client on a plain socket: one request at a time, a new
// connection when the service ended the last one.
class Client
{
public:
    explicit Client(quint16 port)
        : m_port(port)
    {
    }
    ~Client() { disconnect(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // The answer's body; throws unless the status is 200.
    std::string send(const std::string &method, const std::string &path, const std::string &token = {}, const std::string &body = {})
    {
        if (m_fd < 0)
            connect();
        std::string out = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(body.size()) + "\r\n";
        if (!token.empty())
            out += "Authorization: Bearer " + token + "\r\n";
        out += "\r\n" + body;
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = ::send(m_fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("send failed");
            done += size_t(n);
        }
        size_t end;
        while ((end = m_in.find("\r\n\r\n")) == std::string::npos)
            fill();
        const std::string head = m_in.substr(0, end);
        const size_t at = head.find("Content-Length: ");
        const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
        while (m_in.size() < end + 4 + length)
            fill();
        std::string answer = m_in.substr(end + 4, length);
        m_in.erase(0, end + 4 + length);
        if (head.find("\r\nConnection: close") != std::string::npos)
            disconnect();
        if (head.compare(0, 12, "HTTP/1.1 200") != 0)
            throw std::runtime_error(head + "\n" + answer);
        return answer;
    }

private:
    void connect()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(m_port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("cannot connect");
    }
    void disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_in.clear();
    }

    void fill()
    {
        char buf[65536];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0)
            throw std::runtime_error("connection closed");
        m_in.append(buf, size_t(n));
    }
    const quint16 m_port;
    int m_fd = -1;
    std::string m_in;
};

std::string text(const Json &j) { return j.dump(); }

const qint64 kStart = QDateTime(QDate(2027, 3, 1), QTime(8, 0)).toSecsSinceEpoch();

struct Service
{
    std::atomic<qint64> clock{kStart};
    std::unique_ptr<DevService> service;

    explicit Service(const QString &dir, qint64 now)
        : clock(now)
    {
        DevService::Options o;
        o.dataDir = dir;
        o.quiet = true;
        o.remindEverySeconds = 0;
        o.passwordIterations = 1000;
        o.tokenLifetime = 10 * 365 * 86400; // the benchmarks move the clock by days
        o.clock = [this] { return clock.load(); };
        service = std::make_unique<DevService>(o);
        if (!service->listen(QHostAddress::LocalHost, 0))
            throw std::runtime_error("cannot listen");
    }
};

// The big account, made once: `base` keeps its data as it was right after, for the restart.
struct BigAccount
{
    QTemporaryDir base, live;
    std::unique_ptr<Service> running;
    std::string token, path;
    qint64 userId = 0;

    BigAccount()
    {
        {
            Service seed(base.path(), kStart);
            Client client(seed.service->port());
            const std::string phone = "13900009999";
            client.send("POST", "/api/auth/send-sms", {}, text(Json{{"phoneNumber", phone}, {"purpose", "REGISTER"}}));
            client.send("POST", "/api/auth/register-with-sms", {},
                        text(Json{{"username", phone}, {"password", "abcdefg1"}, {"phoneNumber", phone},
                                  {"verificationCode", seed.service->lastCodeFor(QString::fromStdString(phone)).toStdString()}}));
            token = Json::parse(client.send("POST", "/api/auth/login", {}, text(Json{{"username", phone}, {"password", "abcdefg1"}})))["token"];
            userId = Json::parse(client.send("GET", "/api/auth/me", token))["id"].get<qint64>();
            for (int i = 0; i < 2000; ++i)
                client.send("POST", "/api/event/create", token, text(bigAccountEvent(i)));
        }
        for (const QString &file : QDir(base.path()).entryList(QDir::Files))
            QFile::copy(base.filePath(file), live.filePath(file));
        running = std::make_unique<Service>(live.path(), kStart);
        running->service->sendRemindersUntil(kStart); // the start's catch-up has ended
        path = "/api/event/getActive/page?size=10&userId=" + std::to_string(userId);
    }
};

std::unique_ptr<BigAccount> g_account; // ends before the application object

BigAccount &account()
{
    if (!g_account)
        g_account = std::make_unique<BigAccount>();
    return *g_account;
}

// One answer asked again and again: `path` after the account's page path when it starts with '&'.
void BM_Get(benchmark::State &state, const std::string &path)
{
    BigAccount &a = account();
    Client client(a.running->service->port());
    const std::string target = path[0] == '&' ? a.path + path : path;
    for (auto _ : state)
        benchmark::DoNotOptimize(client.send("GET", target, a.token));
}
BENCHMARK_CAPTURE(BM_Get, first_page, std::string("&page=0"))->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Get, page_100, std::string("&page=100"))->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Get, last_page, std::string("&page=199"))->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_Get, searched_page, std::string("&page=0&search=%E4%BA%8B%E4%BB%B6%2012&category=3"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Get, calendar_month, std::string("/api/event/calendar/days?year=2027&month=3&showDailyData=true"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// Every event of the day, unpaged as the contract has it: a few hundred here.
BENCHMARK_CAPTURE(BM_Get, calendar_day, std::string("/api/event/calendar/events?year=2027&month=3&day=12&showDailyData=true"))
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The first page of a new day: the next days that have passed are worked out again.
void BM_EventPageOnANewDay(benchmark::State &state)
{
    BigAccount &a = account();
    Client client(a.running->service->port());
    const qint64 before = a.running->clock;
    for (auto _ : state) {
        a.running->clock += 86400;
        benchmark::DoNotOptimize(client.send("GET", a.path + "&page=0", a.token));
    }
    a.running->clock = before;
}
BENCHMARK(BM_EventPageOnANewDay)->Iterations(30)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Pages asked one after another on another connection while `work` runs; the longest one.
template <typename F>
double longestPageDuring(BigAccount &a, F &&work, int *asked)
{
    std::atomic<bool> done = false;
    double longest = 0;
    int count = 0;
    std::thread reader([&] {
        Client client(a.running->service->port());
        while (!done) {
            const auto start = Clock::now();
            client.send("GET", a.path + "&page=0", a.token);
            longest = std::max(longest, msSince(start));
            ++count;
        }
    });
    work();
    done = true;
    reader.join();
    *asked += count;
    return longest;
}

// The reminder sender's pass with a page asked all the while: the pass time, and
// the longest a page waited meanwhile (max_page_ms).
void reminderPass(benchmark::State &state, qint64 step)
{
    BigAccount &a = account();
    double longest = 0;
    int asked = 0, sent = 0;
    for (auto _ : state) {
        a.running->clock += step;
        longest = std::max(longest, longestPageDuring(a, [&] { sent += a.running->service->sendRemindersUntil(a.running->clock); }, &asked));
    }
    state.counters["max_page_ms"] = longest;
    state.counters["pages_meanwhile"] = asked;
    state.counters["sent_per_pass"] = benchmark::Counter(sent, benchmark::Counter::kAvgIterations);
}

void BM_ReminderPassOfAMinute(benchmark::State &state) { reminderPass(state, 60); }
BENCHMARK(BM_ReminderPassOfAMinute)->Iterations(60)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_ReminderPassOfADay(benchmark::State &state) { reminderPass(state, 86400); }
BENCHMARK(BM_ReminderPassOfADay)->Iterations(5)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// A start after 30 days down, on the data as it was right after the account was
// made: until the port answers (listen_ms), the first page meanwhile
// (first_page_ms), and until the catch-up has sent everything (catch_up_ms).
void BM_StartAfter30DaysDown(benchmark::State &state)
{
    BigAccount &a = account();
    double listenMs = 0, pageMs = 0, catchUpMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir copy;
        for (const QString &file : QDir(a.base.path()).entryList(QDir::Files))
            QFile::copy(a.base.filePath(file), copy.filePath(file));
        state.ResumeTiming();
        const auto start = Clock::now();
        Service later(copy.path(), kStart + 30 * 86400);
        listenMs += msSince(start);
        const std::string token = later.service->issueToken(a.userId).toStdString();
        const auto asked = Clock::now();
        Client(later.service->port()).send("GET", a.path + "&page=0", token);
        pageMs += msSince(asked);
        later.service->sendRemindersUntil(later.clock); // waits for the catch-up
        catchUpMs += msSince(start);
    }
    const double n = double(state.iterations());
    state.counters["listen_ms"] = listenMs / n;
    state.counters["first_page_ms"] = pageMs / n;
    state.counters["catch_up_ms"] = catchUpMs / n;
}
BENCHMARK(BM_StartAfter30DaysDown)->Iterations(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_account.reset();
    return 0;
}
