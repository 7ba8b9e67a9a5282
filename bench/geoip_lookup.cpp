// Geo-IP table lookups: an address against tables of 100 to 100,000 ranges
// (IPv4 /24 blocks), and the forwarded-for walk of a trusted proxy's request.
#include <benchmark/benchmark.h>

#include <string>

#include "server/geoip/geoip_table.h"

namespace {

// Builds a table's JSON text in memory, parses it before the timed loop and measures only the
// queries on it, with DoNotOptimize keeping their results from being discarded.
geoip::GeoIpTable tableOf(int ranges) {
    std::string json = R"({"trustedProxies": ["10.0.0.0/8"], "ranges": [)";
    for (int i = 0; i < ranges; ++i) {
        if (i) json += ',';
        json += R"({"cidr": ")" + std::to_string(1 + i / 65536) + "." +
                std::to_string((i / 256) % 256) + "." + std::to_string(i % 256) +
                R"(.0/24", "country": "C", "countryCode": "CC", "city": "", "organization": "O"})";
    }
    json += "]}";
    std::string error;
    return *geoip::GeoIpTable::parse(json, &error);
}

void BM_Lookup(benchmark::State& state) {
    const auto table = tableOf(static_cast<int>(state.range(0)));
    // Lies in block i = 200, so the 100-range table holds no match while the two larger ones do.
    const auto address = *geoip::parseAddress("1.0.200.7");
    for (auto _ : state) benchmark::DoNotOptimize(table.lookup(address));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lookup)->Arg(100)->Arg(10'000)->Arg(100'000);

void BM_ClientAddressThroughProxies(benchmark::State& state) {
    const auto table = tableOf(100);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            table.clientAddress("10.0.0.5", "198.51.100.7, 10.1.1.1, 10.2.2.2"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClientAddressThroughProxies);

}  // namespace

BENCHMARK_MAIN();
