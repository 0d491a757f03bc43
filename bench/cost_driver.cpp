// lumart_cost: delivers one kind of event many times to the agent on the simulated desktop, for
// measuring what the handler costs per event with an instruction counter (bench/callgrind-costs
// runs it under callgrind, collecting only inside the handler).
//
//   lumart_cost SCENARIO EVENTS
//
// SCENARIO is one of
//   key        a key-down that is not an arrow (A), with the reader frontmost and taught: it
//              never reaches the handler, which costs it nothing
//   arrow-10   RIGHT with 10 eligible windows on screen, the taught reader's window the last
//   arrow-100  the same with 100 windows
//   arrow-taught  RIGHT with 10 windows, the reader's point taught with its frame size and
//              offset, and the window resized since
//   arrow-untaught  RIGHT with 10 windows, an application without a profile in front: passed
//   click      a left-mouse-down with no teaching pending
//
// Every event goes in the way the OS delivers it: the simulated desktop turns it into the core's
// value and hands it to AppDelegate::handleEvent. The click that answers an arrow is posted
// outside the handler, with the watch switched off meanwhile, so the agent's own synthetic click
// is not counted as the arrow's.
// Exits non-zero when an event did not do what it should (a key swallowed, an arrow without
// exactly one click), so a figure is never taken from a broken run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_desktop.h"

namespace {

using namespace lumart;

using Desktop = bench::BenchDesktop;

int fail(const char* what, long index) {
    std::fprintf(stderr, "lumart_cost: event %ld: %s\n", index, what);
    return 1;
}

int runKeys(long events) {
    Desktop desktop(10);
    for (long i = 0; i < events; ++i) {
        if (desktop.sim.injectKeyDown(0) != sim::Delivery::passed) return fail("not passed", i);
        if (i % 4096 == 4095) desktop.sim.clearRecords();
    }
    if (!desktop.sim.postedEvents().empty()) return fail("a key clicked", events);
    return 0;
}

int runArrows(long events, int windowCount, bool taught = false) {
    Desktop desktop(windowCount, taught);
    if (!desktop.delegate->eventTap) return fail("no tap", 0);
    ArrowWatch& tap = *desktop.delegate->eventTap;
    for (long i = 0; i < events; ++i) {
        desktop.sim.clearRecords();
        if (desktop.sim.injectKeyDown(sim::kKeyRightArrow) != sim::Delivery::swallowed) {
            return fail("arrow not swallowed", i);
        }
        // The click's own mouse-down would reach the handler too; it is not the arrow's cost.
        tap.setOn(false);
        desktop.sim.drainMainQueue();
        tap.setOn(true);
        if (desktop.sim.postedEvents().size() != 2) return fail("not exactly one click", i);
    }
    return 0;
}

int runUntaughtArrows(long events) {
    Desktop desktop(10);
    desktop.sim.frontmostPID = 1000;  // the front window's application, which has no profile
    for (long i = 0; i < events; ++i) {
        if (desktop.sim.injectKeyDown(sim::kKeyRightArrow) != sim::Delivery::passed) {
            return fail("arrow not passed", i);
        }
        if (i % 4096 == 4095) desktop.sim.clearRecords();
    }
    if (!desktop.sim.postedEvents().empty()) return fail("an untaught arrow clicked", events);
    return 0;
}

int runClicks(long events) {
    Desktop desktop(10);
    for (long i = 0; i < events; ++i) {
        if (desktop.sim.injectLeftMouseDown({500, 500}) != sim::Delivery::passed) {
            return fail("click not passed", i);
        }
        if (i % 4096 == 4095) desktop.sim.clearRecords();
    }
    if (desktop.sim.panelVisible()) return fail("a click without teaching showed the panel", 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(
            stderr,
            "usage: lumart_cost key|arrow-10|arrow-100|arrow-taught|arrow-untaught|click EVENTS\n");
        return 2;
    }
    const long events = std::strtol(argv[2], nullptr, 10);
    if (events <= 0) {
        std::fprintf(stderr, "lumart_cost: EVENTS must be a positive number\n");
        return 2;
    }
    const std::string scenario = argv[1];
    if (scenario == "key") return runKeys(events);
    if (scenario == "arrow-10") return runArrows(events, 10);
    if (scenario == "arrow-100") return runArrows(events, 100);
    if (scenario == "arrow-taught") return runArrows(events, 10, /*taught=*/true);
    if (scenario == "arrow-untaught") return runUntaughtArrows(events);
    if (scenario == "click") return runClicks(events);
    std::fprintf(stderr, "lumart_cost: unknown scenario %s\n", argv[1]);
    return 2;
}
