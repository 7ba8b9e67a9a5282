// The jackpot script over loopback: a real server (SQLite pots, durable
// batched commits) and N client threads posting "add" exchanges on keep-alive
// connections. Reports requests per second ("requests_per_s") per thread count.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "sdk/db/http_call.h"
#include "server/server.h"

namespace {

// Runs once per Arg below, each time with a new server and directory; the argument is the number
// of client threads.
void BM_JackpotAdds(benchmark::State& state) {
    const int threads = int(state.range(0));
    std::random_device rd;
    // The random suffix keeps runs from sharing stored pots.
    auto dir =
        std::filesystem::temp_directory_path() / ("tarvolo-bench-jackpot-" + std::to_string(rd()));
    server::ServeOptions o;
    o.dataDir = dir.string();
    o.threads = 4;
    std::string error;
    auto srv = server::Server::start(o, &error);
    if (!srv) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string url = srv->url() + "/SLOTs/PHP/jackpot.php";
    constexpr int kPerThread = 400;
    long long total = 0, failed = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Shared by the iteration's threads, hence atomic. It is added to failed only after the
        // joins.
        std::atomic<long long> bad{0};
        auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> clients;
        for (int t = 0; t < threads; ++t)
            clients.emplace_back([&, t] {
                sdk::detail::HttpCall call;
                call.method = "POST";
                call.url = url;
                call.headers["Content-Type"] = "application/x-www-form-urlencoded";
                const char* games[] = {"Game", "Game2", "Game3"};
                // Threads 0, 3 and 6 all add to "Game", so from four threads on, clients share a
                // pot.
                call.body = std::string("name=") + games[t % 3] + "&add=45000&isJackpot=False";
                for (int i = 0; i < kPerThread; ++i)
                    if (sdk::detail::httpCall(call).status != 200) ++bad;
            });
        for (auto& c : clients) c.join();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Counts failed requests too. With 8 threads and 2 iterations the total is 6400.
        total += threads * kPerThread;
        failed += bad.load();
    }
    srv->stop();
    // The server is stopped and destroyed before its directory is deleted; the error_code overload
    // keeps a failed delete from throwing.
    srv.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // A plain counter, as the division by the summed seconds is done here.
    state.counters["requests_per_s"] = benchmark::Counter(double(total) / seconds);
    state.counters["failed"] = benchmark::Counter(double(failed));
}
// Real time is used because the work happens on other threads than the benchmark's own.
BENCHMARK(BM_JackpotAdds)
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
