// End-to-end latency of the agent on a real X server, against what a user would use instead.
//
// Each case injects one input with XTest and times it until the event a person would cause
// arrives at a window of another process (clock: CLOCK_MONOTONIC on both sides):
//   BareClick        XTest motion + button 1 at the taught point: the floor.
//   Agent            RIGHT in the profiled app; the agent swallows it and clicks the point.
//   Xdotool          RIGHT with a key grab of ours that spawns xdotool per key, agent stopped.
//   GrabClick        RIGHT with a key grab of ours that clicks at once through XTest at a point
//                    it knows in advance: the least an agent built on a key grab can cost.
//   Unhooked         RIGHT in an app without a profile, agent stopped: the key itself.
//   PassThrough      the same with the agent running: it sees the key and lets it go.
//   BareClickAgentUp the floor again while the agent watches every click.
// with 2, 20 and 100 other windows open (the app without a profile, the rest plain windows of a
// third process). One iteration is one press; median, 99th percentile and maximum are counters
// (microseconds), and the ratios between cases are printed after the run.
//
// Run it through bench/x11-latency, which starts a private Xvfb with openbox. By hand:
//   lumart_x11_latency --agent=PATH --peer=PATH [--presses=500] [--windows=2,20,100]
//                      [--summary=FILE] [benchmark flags]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/x11_support/x11_harness.h"

namespace {

using namespace lumart::x11test;
using namespace std::chrono_literals;

constexpr int kWidth = 600;
constexpr int kHeight = 400;
// The taught point: fractions that land on whole pixels.
constexpr double kNextX = 0.25;
constexpr double kNextY = 0.75;
constexpr int kPointX = 150;
constexpr int kPointY = 300;
constexpr const char* kProfiledClass = "LumartLatency";
constexpr int kWarmUp = 20;

struct Options {
    std::string agent;
    std::string peer;
    std::string xdotool = "xdotool";
    std::string summary;
    std::string agentLog;
    int presses = 500;
    std::vector<int> windowCounts{2, 20, 100};
};
Options options;

struct CaseResult {
    Percentiles micros;
    int lost = 0;
    int wrongPoint = 0;
    int passedKey = 0;
};
// "Agent/100" and so on, filled as the cases run.
std::map<std::string, CaseResult> results;

// What one press gave.
struct Sample {
    std::optional<double> micros;
    bool wrongPoint = false;
    bool passedKey = false;
};

class Scene {
public:
    bool setUp(std::string& error) {
        driver_ = Driver::open();
        if (!driver_) {
            error = "no X display with XTest";
            return false;
        }
        writeProfileTable(config_.path(), kProfiledClass, kNextX, kNextY, 0.125, kNextY);
        profiled_ = WindowHost::start(
            {{"lumart-latency", kProfiledClass, kWidth, kHeight, std::pair{40, 60}}});
        plain_ = WindowHost::start(
            {{"lumart-plain", "LumartPlain", kWidth, kHeight, std::pair{680, 60}}});
        if (!profiled_ || !plain_) {
            error = "the test windows did not map";
            return false;
        }
        return true;
    }

    // `others` windows besides the profiled one: the app without a profile and plain windows.
    bool ensureOthers(int others) {
        const int clutter = std::max(0, others - 1);
        if (clutter == clutterCount_) return true;
        clutter_.reset();
        clutterCount_ = 0;
        if (clutter > 0) {
            std::vector<HostWindow> windows;
            for (int index = 0; index < clutter; ++index) {
                windows.push_back({"lumart-other", "LumartOther", 320, 240, std::nullopt, false});
            }
            clutter_ = WindowHost::start(std::move(windows));
            if (!clutter_) return false;
        }
        clutterCount_ = clutter;
        return true;
    }

    bool ensureAgent(bool running) {
        if (running == static_cast<bool>(agent_)) return true;
        if (!running) {
            agent_->stop();
            agent_.reset();
            return true;
        }
        ensurePeer(false);
        agent_ = startAgent(options.agent, config_.path(), options.agentLog);
        return agent_ && waitUntilTranslating();
    }

    // The key grab of ours, spawning xdotool (`direct` false) or clicking itself.
    bool ensurePeer(bool running, bool direct = false) {
        if (running == static_cast<bool>(peer_) && (!running || direct == peerDirect_)) {
            return true;
        }
        if (peer_) {
            peer_->stop();
            peer_.reset();
        }
        if (!running) return true;
        ensureAgent(false);
        peer_ = ChildProcess::start({options.peer, std::to_string(profiled_->window(0)),
                                     std::to_string(kPointX), std::to_string(kPointY),
                                     direct ? std::string("--xtest") : options.xdotool});
        peerDirect_ = direct;
        return peer_ && waitUntilTranslating();
    }

    bool focusProfiled() { return driver_->activate(profiled_->window(0), 3s); }
    bool focusPlain() { return driver_->activate(plain_->window(0), 3s); }

    // One press whose answer is a click at the profiled window's taught point.
    Sample clickSample(bool byKey) {
        profiled_->drain(0us);
        Sample sample;
        const std::int64_t start = nowNanoseconds();
        if (byKey) {
            driver_->key(driver_->rightKey(), true);
        } else {
            const auto point = clickPoint();
            driver_->click(point.first, point.second);
        }
        const std::int64_t deadline = start + 1'000'000'000;
        while (nowNanoseconds() < deadline) {
            const auto seen = profiled_->next(
                std::chrono::nanoseconds(std::max<std::int64_t>(deadline - nowNanoseconds(), 0)));
            if (!seen) break;
            if (seen->kind == SeenEvent::keyPress && seen->detail == driver_->rightKey()) {
                sample.passedKey = true;
                break;
            }
            if (seen->kind != SeenEvent::buttonPress) continue;
            sample.micros = static_cast<double>(seen->nanoseconds - start) / 1000.0;
            sample.wrongPoint = std::abs(seen->x - kPointX) > 1 || std::abs(seen->y - kPointY) > 1;
            break;
        }
        if (byKey) driver_->key(driver_->rightKey(), false);
        profiled_->drain(3000us);
        return sample;
    }

    // One RIGHT press in the app without a profile, timed to its arrival there.
    Sample keySample() {
        plain_->drain(0us);
        Sample sample;
        const std::int64_t start = nowNanoseconds();
        driver_->key(driver_->rightKey(), true);
        const std::int64_t deadline = start + 1'000'000'000;
        while (nowNanoseconds() < deadline) {
            const auto seen = plain_->next(
                std::chrono::nanoseconds(std::max<std::int64_t>(deadline - nowNanoseconds(), 0)));
            if (!seen) break;
            if (seen->kind != SeenEvent::keyPress || seen->detail != driver_->rightKey()) continue;
            sample.micros = static_cast<double>(seen->nanoseconds - start) / 1000.0;
            break;
        }
        driver_->key(driver_->rightKey(), false);
        plain_->drain(3000us);
        return sample;
    }

    void tearDown() {
        if (driver_) driver_->releaseKeys();
        agent_.reset();
        peer_.reset();
        clutter_.reset();
        plain_.reset();
        profiled_.reset();
        driver_.reset();
    }

private:
    std::pair<int, int> clickPoint() {
        if (!clickPoint_)
            clickPoint_ = driver_->rootPosition(profiled_->window(0), kPointX, kPointY);
        return clickPoint_.value_or(std::pair{0, 0});
    }

    // Presses RIGHT in the profiled window until a click answers it instead of the key itself:
    // the grab is in place and the stored table is loaded.
    bool waitUntilTranslating() {
        const std::int64_t deadline = nowNanoseconds() + 30'000'000'000;
        while (nowNanoseconds() < deadline) {
            if (!focusProfiled()) continue;
            if (clickSample(true).micros) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    TemporaryFolder config_;
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<WindowHost> profiled_;
    std::unique_ptr<WindowHost> plain_;
    std::unique_ptr<WindowHost> clutter_;
    int clutterCount_ = 0;
    std::unique_ptr<ChildProcess> agent_;
    std::unique_ptr<ChildProcess> peer_;
    bool peerDirect_ = false;
    std::optional<std::pair<int, int>> clickPoint_;
};

Scene* scene = nullptr;

enum class Case { bareClick, agent, xdotool, grabClick, unhooked, passThrough, bareClickAgentUp };

const char* caseName(Case which) {
    switch (which) {
        case Case::bareClick:
            return "BareClick";
        case Case::agent:
            return "Agent";
        case Case::xdotool:
            return "Xdotool";
        case Case::grabClick:
            return "GrabClick";
        case Case::unhooked:
            return "Unhooked";
        case Case::passThrough:
            return "PassThrough";
        case Case::bareClickAgentUp:
            return "BareClickAgentUp";
    }
    return "?";
}

void runCase(benchmark::State& state, Case which, int others) {
    const bool agent =
        which == Case::agent || which == Case::passThrough || which == Case::bareClickAgentUp;
    const bool peer = which == Case::xdotool || which == Case::grabClick;
    const bool plain = which == Case::unhooked || which == Case::passThrough;
    bool ready = scene->ensureOthers(others);
    if (ready) ready = scene->ensurePeer(peer, which == Case::grabClick);
    if (ready) ready = agent ? scene->ensureAgent(true) : scene->ensureAgent(false);
    if (ready) ready = plain ? scene->focusPlain() : scene->focusProfiled();
    if (!ready) {
        state.SkipWithError("the desktop for this case could not be set up");
        return;
    }
    const auto sample = [&] {
        switch (which) {
            case Case::bareClick:
            case Case::bareClickAgentUp:
                return scene->clickSample(false);
            case Case::agent:
            case Case::xdotool:
            case Case::grabClick:
                return scene->clickSample(true);
            case Case::unhooked:
            case Case::passThrough:
                return scene->keySample();
        }
        return Sample{};
    };
    for (int index = 0; index < kWarmUp; ++index)
        sample();

    CaseResult result;
    std::vector<double> micros;
    micros.reserve(static_cast<std::size_t>(options.presses));
    for (auto _ : state) {
        const Sample one = sample();
        if (one.passedKey) ++result.passedKey;
        if (one.wrongPoint) ++result.wrongPoint;
        if (!one.micros) {
            ++result.lost;
            state.SetIterationTime(1.0);
            continue;
        }
        micros.push_back(*one.micros);
        state.SetIterationTime(*one.micros / 1e6);
    }
    result.micros = percentiles(micros);
    state.counters["median_us"] = result.micros.median;
    state.counters["p99_us"] = result.micros.p99;
    state.counters["max_us"] = result.micros.max;
    state.counters["lost"] = result.lost;
    if (which == Case::agent || which == Case::xdotool || which == Case::grabClick) {
        state.counters["wrong_point"] = result.wrongPoint;
        state.counters["passed_key"] = result.passedKey;
    }
    results[std::string(caseName(which)) + "/" + std::to_string(others)] = result;
}

// ----- the summary ----------------------------------------------------------------------------

const CaseResult* find(Case which, int others) {
    const auto found = results.find(std::string(caseName(which)) + "/" + std::to_string(others));
    return found == results.end() ? nullptr : &found->second;
}

std::string milliseconds(double micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", micros / 1000.0);
    return text;
}

std::string ratio(double numerator, double denominator) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", denominator > 0 ? numerator / denominator : 0.0);
    return text;
}

// A Markdown table per measure, and whether the goals hold; false when they do not or a press
// got lost.
bool summarize(std::ostream& out) {
    bool met = true;
    bool complete = true;  // every case the goals need ran
    out << "Presses per case: " << options.presses << " (after " << kWarmUp
        << " unmeasured). Times in ms, median / p99.\n\n";
    out << "| other windows | bare XTest click | agent (RIGHT → click) | agent / bare | "
           "xdotool per key | xdotool / agent | grab + XTest, no lookup | agent / grab | "
           "bare click, agent up |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const int others : options.windowCounts) {
        const auto* bare = find(Case::bareClick, others);
        const auto* agent = find(Case::agent, others);
        const auto* xdotool = find(Case::xdotool, others);
        const auto* grab = find(Case::grabClick, others);
        const auto* bareUp = find(Case::bareClickAgentUp, others);
        if (!bare && !agent && !xdotool && !grab && !bareUp) continue;
        const auto pair = [](const CaseResult* r) {
            if (!r) return std::string("–");
            return milliseconds(r->micros.median) + " / " + milliseconds(r->micros.p99);
        };
        const auto quotient = [](const CaseResult* a, const CaseResult* b) {
            return a && b ? ratio(a->micros.median, b->micros.median) : std::string("–");
        };
        out << "| " << others << " | " << pair(bare) << " | " << pair(agent) << " | "
            << quotient(agent, bare) << " | " << pair(xdotool) << " | " << quotient(xdotool, agent)
            << " | " << pair(grab) << " | " << quotient(agent, grab) << " | " << pair(bareUp)
            << " |\n";
        if (!bare || !agent) {
            complete = false;
            continue;
        }
        if (agent->micros.median > 1.5 * bare->micros.median) met = false;
        if (agent->lost || agent->wrongPoint || agent->passedKey || bare->lost) met = false;
    }
    out << "\n| other windows | RIGHT, agent stopped | RIGHT passed through by the agent | "
           "delta (median) |\n";
    out << "|---:|---:|---:|---:|\n";
    for (const int others : options.windowCounts) {
        const auto* unhooked = find(Case::unhooked, others);
        const auto* through = find(Case::passThrough, others);
        if (!unhooked || !through) {
            complete = false;
            continue;
        }
        out << "| " << others << " | " << milliseconds(unhooked->micros.median) << " / "
            << milliseconds(unhooked->micros.p99) << " | " << milliseconds(through->micros.median)
            << " / " << milliseconds(through->micros.p99) << " | "
            << milliseconds(through->micros.median - unhooked->micros.median) << " |\n";
        if (through->micros.median - unhooked->micros.median > 500) met = false;
        if (through->lost || unhooked->lost) met = false;
    }
    int lost = 0;
    for (const auto& [name, result] : results)
        lost += result.lost;
    out << "\nLost presses: " << lost << ". Goals (agent within 1.5 × the bare click at the "
        << "median; pass-through within 0.5 ms of the key itself): "
        << (!complete ? "not judged, some cases did not run"
            : met     ? "met"
                      : "NOT met")
        << ".\n";
    return met;
}

bool parseOptions(int& argc, char** argv) {
    int kept = 1;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const auto value = [&](const char* name) -> std::optional<std::string> {
            const std::string prefix = std::string("--") + name + "=";
            if (argument.rfind(prefix, 0) != 0) return std::nullopt;
            return argument.substr(prefix.size());
        };
        if (auto v = value("agent")) {
            options.agent = *v;
        } else if (auto v = value("peer")) {
            options.peer = *v;
        } else if (auto v = value("xdotool")) {
            options.xdotool = *v;
        } else if (auto v = value("summary")) {
            options.summary = *v;
        } else if (auto v = value("agent-log")) {
            options.agentLog = *v;
        } else if (auto v = value("presses")) {
            options.presses = std::max(1, std::atoi(v->c_str()));
        } else if (auto v = value("windows")) {
            options.windowCounts.clear();
            std::stringstream list(*v);
            std::string item;
            while (std::getline(list, item, ','))
                options.windowCounts.push_back(std::stoi(item));
        } else {
            argv[kept++] = argv[index];
        }
    }
    argc = kept;
    return !options.agent.empty() && !options.peer.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (!parseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: %s --agent=PATH --peer=PATH [--xdotool=PATH] [--presses=N] "
                     "[--windows=2,20,100] [--summary=FILE] [--agent-log=FILE] "
                     "[benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    Scene local;
    std::string error;
    if (!local.setUp(error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    scene = &local;

    // Agent off first, then on, for each number of windows: each switch costs a start.
    for (const int others : options.windowCounts) {
        for (const Case which : {Case::bareClick, Case::unhooked, Case::xdotool, Case::grabClick,
                                 Case::agent, Case::passThrough, Case::bareClickAgentUp}) {
            const std::string name =
                std::string("X11Latency/") + caseName(which) + "/others:" + std::to_string(others);
            benchmark::RegisterBenchmark(name.c_str(), runCase, which, others)
                ->Iterations(options.presses)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    local.tearDown();

    std::ostringstream summary;
    const bool met = summarize(summary);
    std::fputs(("\n" + summary.str()).c_str(), stdout);
    if (!options.summary.empty()) {
        if (FILE* file = std::fopen(options.summary.c_str(), "w")) {
            std::fputs(summary.str().c_str(), file);
            std::fclose(file);
        }
    }
    return met ? 0 : 1;
}
