// The cost of one event on the tap's path, with the system holding the event meanwhile.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/app_delegate.h"
#include "platform/sim/sim_desktop.h"

namespace {

using namespace lumart;

constexpr ProcessID kReaderPID = 501;

// A desktop with `windowCount` eligible windows of other applications in front, the reader's
// window last, a stored profile for the reader, and the agent launched with its tap.
struct Desktop {
    explicit Desktop(int windowCount) {
        sim.trusted = true;
        sim.setStoredData(
            "LumartYon.profiles.v1",
            R"({"com.example.reader":{"bundleIdentifier":"com.example.reader",)"
            R"("appName":"Okur","previous":{"x":0.1,"y":0.9},"next":{"x":0.9,"y":0.9}}})");
        for (int i = 0; i < windowCount - 1; ++i) {
            const ProcessID pid = 1000 + i;
            sim.addApplication({pid, "com.example.app" + std::to_string(i), "App"});
            sim.addWindow(pid, Rect{10.0 * i, 20, 800, 600});
        }
        sim.addApplication({kReaderPID, "com.example.reader", "Okur"});
        sim.addWindow(kReaderPID, Rect{100, 200, 800, 600});
        sim.frontmostPID = kReaderPID;
        delegate = std::make_unique<AppDelegate>(sim.platform());
        delegate->applicationDidFinishLaunching();
    }
    sim::SimDesktop sim;
    std::unique_ptr<AppDelegate> delegate;
};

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
