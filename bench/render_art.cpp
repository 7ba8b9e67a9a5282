// Start-up cost of the procedural art: milliseconds to draw each family of
// sprites (the game draws them once per process, before the first frame).
#include <benchmark/benchmark.h>

#include "host/art_parts.h"

namespace {

using Family = void (*)(tarvolo::host::paint::Sink&);

template <Family F>
void BM_DrawArt(benchmark::State& state) {
    size_t sprites = 0;
    for (auto _ : state) {
        tarvolo::host::paint::Sink sink;
        F(sink);
        sprites = sink.size();
        benchmark::DoNotOptimize(sink.data());
    }
    state.counters["sprites"] = double(sprites);
}

namespace parts = tarvolo::host::artparts;
BENCHMARK(BM_DrawArt<parts::drawInterface>)->Name("Interface")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawIcons>)->Name("Icons")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawScenery>)->Name("Scenery")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawWheel>)->Name("Wheel")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawCards>)->Name("Cards")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawSlotSymbols>)->Name("SlotSymbols")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawSlotScreen>)->Name("SlotScreen")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawArt<parts::drawChests>)->Name("Chests")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
