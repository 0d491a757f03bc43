// The scene the per-event benchmarks and the cost driver measure: `windowCount` eligible windows
// of other applications in front, the reader's window last (the longest walk), a stored profile
// for the reader, and the agent launched with its tap.
#pragma once

#include <memory>
#include <string>

#include "app/app_delegate.h"
#include "platform/sim/sim_desktop.h"

namespace lumart::bench {

inline constexpr ProcessID kReaderPID = 501;

struct BenchDesktop {
    explicit BenchDesktop(int windowCount) {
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

}  // namespace lumart::bench
