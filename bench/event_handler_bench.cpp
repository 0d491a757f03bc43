// The cost of one event on the tap's path, with the system holding the event meanwhile.
#include <benchmark/benchmark.h>

#include "bench/bench_desktop.h"

namespace {

using namespace lumart;

using Desktop = bench::BenchDesktop;

void BM_KeyThatIsNotAnArrow(benchmark::State& state) {
    Desktop desktop(10);
    Event event{kEventKeyDown, 0, 0 /* A */, {}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop.delegate->handleEvent(kEventKeyDown, &event));
    }
}
BENCHMARK(BM_KeyThatIsNotAnArrow);

void BM_ArrowTranslated(benchmark::State& state) {
    Desktop desktop(static_cast<int>(state.range(0)));
    Event event{kEventKeyDown, 0, kKeyRightArrow, {}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(desktop.delegate->handleEvent(kEventKeyDown, &event));
        state.PauseTiming();
        desktop.sim.drainMainQueue();  // the click block, outside the callback
        desktop.sim.clearRecords();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ArrowTranslated)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace
