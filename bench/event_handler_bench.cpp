// The cost of one event on the watch's path, with the system holding the event meanwhile: the
// core's handler, given the value a backend makes.
#include <benchmark/benchmark.h>

#include "bench/bench_desktop.h"

namespace {

using namespace lumart;

using Desktop = bench::BenchDesktop;

// The cheapest arrow: one the user types with a modifier, for selecting text say.
void BM_ArrowWithAModifier(benchmark::State& state) {
    Desktop desktop(10);
    const InputEvent event = ArrowKeyDown{Arrow::right, Modifiers{true, false, false, false}, {}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop.delegate->handleEvent(event));
    }
}
BENCHMARK(BM_ArrowWithAModifier);

void BM_ArrowTranslated(benchmark::State& state) {
    Desktop desktop(static_cast<int>(state.range(0)));
    const InputEvent event = ArrowKeyDown{Arrow::right, {}, Point{5, 5}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop.delegate->handleEvent(event));
        state.PauseTiming();
        desktop.sim.drainMainQueue();
        desktop.sim.clearRecords();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArrowTranslated)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
