// What the X11 backend's slow work costs the main thread, which answers every arrow while the
// keyboard is frozen for it: a save of the table (the writing and flushing go to the writer
// thread) and a desktop-entry lookup right after the applications folder changed (the folder is
// read again on a thread of its own). The work left to those threads is waited for outside the
// timing. Run on the disk the settings live on: the folder is made under $TMPDIR (else /tmp).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/x11/desktop_entries.h"
#include "platform/x11/preferences.h"

namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const char* name) {
    const char* tmp = std::getenv("TMPDIR");
    fs::path folder = fs::path(tmp && tmp[0] ? tmp : "/tmp") / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

void saveOnTheMainThread(benchmark::State& state) {
    const fs::path folder = freshFolder("lumart-bench-save");
    lumart::x11::FilePreferences preferences(folder.string(), [](const std::string&) {});
    const std::string table(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        benchmark::DoNotOptimize(preferences.setData("LumartYon.profiles.v1", table));
        state.PauseTiming();
        preferences.flush();
        state.ResumeTiming();
    }
    fs::remove_all(folder);
}
// A table of a few applications, and the largest one that is ever written.
// The waits outside the timing are long beside the timed part: a fixed number of iterations
// keeps the run to seconds.
BENCHMARK(saveOnTheMainThread)->Arg(600)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(saveOnTheMainThread)->Arg(16 << 20)->Iterations(20)->Unit(benchmark::kMillisecond);

void desktopEntryLookupAfterAChange(benchmark::State& state) {
    const fs::path folder = freshFolder("lumart-bench-entries");
    for (int i = 0; i < state.range(0); ++i) {
        std::ofstream(folder / ("app" + std::to_string(i) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=App " << i << "\nName[tr]=Uygulama " << i
            << "\nExec=app\nIcon=app\nComment=An application\nCategories=Utility;\n";
    }
    // A clock that moves on two seconds at every look, so that each lookup looks at the folder.
    lumart::x11::DesktopEntries entries({folder.string()}, "tr_TR.UTF-8",
                                        [now = std::chrono::steady_clock::now()]() mutable {
                                            return now += std::chrono::seconds(2);
                                        });
    int change = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(folder / ("new" + std::to_string(change++) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=New\n";
        state.ResumeTiming();
        benchmark::DoNotOptimize(entries.nameFor("app17"));
        state.PauseTiming();
        entries.waitForScan();
        state.ResumeTiming();
    }
    fs::remove_all(folder);
}
BENCHMARK(desktopEntryLookupAfterAChange)->Arg(3000)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
