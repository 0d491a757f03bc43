// The scene the per-event benchmarks and the cost driver measure: `windowCount` eligible windows
// of other applications in front, the reader's window last (the longest walk), a stored profile
// for the reader, and the agent launched with its tap. With `taught`, the reader's points keep
// where they were taught, in an 800 x 600 frame, and the window has been resized since, so each
// arrow works out where the button went.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app_delegate.h"
#include "platform/sim/sim_desktop.h"

namespace lumart::bench {

inline constexpr ProcessID kReaderPID = 501;

struct BenchDesktop {
    explicit BenchDesktop(int windowCount, bool taught = false) {
        sim.trusted = true;
        sim.setStoredData(
            "LumartYon.profiles.v1",
            taught ? R"({"com.example.reader":{"bundleIdentifier":"com.example.reader",)"
                     R"("appName":"Okur","previous":{"x":0.1,"y":0.9,"taught":{"width":800,)"
                     R"("height":600,"offsetX":80,"offsetY":540}},"next":{"x":0.9,"y":0.9,)"
                     R"("taught":{"width":800,"height":600,"offsetX":720,"offsetY":540},)"
                     R"("taughtBefore":{"width":1000,"offsetX":920}}}})"
                   : R"({"com.example.reader":{"bundleIdentifier":"com.example.reader",)"
                     R"("appName":"Okur","previous":{"x":0.1,"y":0.9},"next":{"x":0.9,"y":0.9}}})");
        for (int i = 0; i < windowCount - 1; ++i) {
            const ProcessID pid = 1000 + i;
            sim.addApplication({pid, "com.example.app" + std::to_string(i), "App"});
            sim.addWindow(pid, Rect{10.0 * i, 20, 800, 600});
        }
        sim.addApplication({kReaderPID, "com.example.reader", "Okur"});
        sim.addWindow(kReaderPID, taught ? Rect{100, 200, 1200, 900} : Rect{100, 200, 800, 600});
        sim.frontmostPID = kReaderPID;
        // A screen large enough for the resized reader's buttons, so that every arrow clicks.
        sim.monitors = std::vector<Rect>{Rect{0, 0, 2560, 1440}};
        delegate = std::make_unique<AppDelegate>(sim.platform());
        delegate->applicationDidFinishLaunching();
    }
    sim::SimDesktop sim;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace lumart::bench
