// End-to-end latency of the agent on a real X server, against what a user would use instead.
//
// Each case injects one input with XTest and times it until the event a person would cause
// arrives at a window of another process (clock: CLOCK_MONOTONIC on both sides):
//   BareClick        XTest motion + button 1 at the taught point, agent stopped: the floor.
//   Agent            RIGHT in the profiled app; the agent swallows it and clicks the point.
//   Xdotool          RIGHT with a key grab of ours that spawns xdotool per key, agent stopped.
//   GrabClick        RIGHT with a key grab of ours that clicks at once through XTest at a point
//                    it knows in advance: the least an agent built on a key grab can cost.
//   GrabFrozen       the same from a grab on the window that freezes the keyboard, let go of in
//                    the click's write, as the agent's first in a window is: the least a grab
//                    of the core keyboard can cost that may also hand a key on unchanged.
//   GrabDevice       the same from an XInput 2 grab on the root for every device, as the agent's
//                    once an arrow has been turned in the window: no focus change.
//   Unhooked         RIGHT in an app without a profile, agent stopped: the key itself.
//   PassThrough      the same with the agent running: it sees the key and lets it go.
//   BareClickAgentUp the floor again while the agent runs: what the agent costs other clicks.
// with 2, 20 and 100 other windows open (the app without a profile, the rest plain windows of a
// third process).
//
// A shared machine's load swings more between minutes than between cases, so the cases are
// measured in paired rounds rather than one pass each: every round measures a block of each
// case, the agent's blocks right after the bare click's, and a ratio is taken both of the pooled
// medians and, round by round, of the medians of the blocks measured side by side. The tables
// are printed as Markdown (and written to --summary).
//
// Run it through bench/x11-latency, which starts a private Xvfb with openbox. By hand:
//   lumart_x11_latency --agent=PATH --peer=PATH [--rounds=8] [--presses=80] [--windows=2,20,100]
//                      [--no-peers] [--summary=FILE]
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
constexpr int kWarmUp = 10;  // presses per block before the measured ones

struct Options {
    std::string agent;
    std::string peer;
    std::string xdotool = "xdotool";
    std::string summary;
    std::string agentLog;
    int presses = 80;  // per block
    int rounds = 8;
    bool peers = true;  // the xdotool and grab-and-click peers, for comparison
    std::vector<int> windowCounts{2, 20, 100};
};
Options options;

// Every measured press of a case at a number of windows, and the medians of its blocks.
struct CaseResult {
    std::vector<double> micros;
    std::vector<double> roundMedians;  // one per round, in round order
    int lost = 0;
    int wrongPoint = 0;
    int passedKey = 0;
};
// "Agent/100" and so on, filled as the rounds run.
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

    // The key grab of ours, spawning xdotool, or clicking itself ("--xtest", "--xtest-frozen").
    bool ensurePeer(bool running, const std::string& mode = {}) {
        if (running == static_cast<bool>(peer_) && (!running || mode == peerMode_)) {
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
                                     mode.empty() ? options.xdotool : mode});
        peerMode_ = mode;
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
    std::string peerMode_;
    std::optional<std::pair<int, int>> clickPoint_;
};

Scene* scene = nullptr;

enum class Case {
    bareClick,
    agent,
    xdotool,
    grabClick,
    grabFrozen,
    grabDevice,
    unhooked,
    passThrough,
    bareClickAgentUp
};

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
        case Case::grabFrozen:
            return "GrabFrozen";
        case Case::grabDevice:
            return "GrabDevice";
        case Case::unhooked:
            return "Unhooked";
        case Case::passThrough:
            return "PassThrough";
        case Case::bareClickAgentUp:
            return "BareClickAgentUp";
    }
    return "?";
}

bool needsAgent(Case which) {
    return which == Case::agent || which == Case::passThrough || which == Case::bareClickAgentUp;
}

// One block of `options.presses` measured presses of a case; false when its desktop could not
// be set up.
bool runBlock(Case which, int others) {
    const bool peer = which == Case::xdotool || which == Case::grabClick ||
                      which == Case::grabFrozen || which == Case::grabDevice;
    const std::string peerMode = which == Case::grabClick    ? "--xtest"
                                 : which == Case::grabFrozen ? "--xtest-frozen"
                                 : which == Case::grabDevice ? "--xtest-device"
                                                             : "";
    const bool plain = which == Case::unhooked || which == Case::passThrough;
    bool ready = scene->ensureOthers(others);
    if (ready) ready = scene->ensurePeer(peer, peerMode);
    if (ready) ready = scene->ensureAgent(needsAgent(which));
    if (ready) ready = plain ? scene->focusPlain() : scene->focusProfiled();
    if (!ready) return false;
    const auto sample = [&] {
        switch (which) {
            case Case::bareClick:
            case Case::bareClickAgentUp:
                return scene->clickSample(false);
            case Case::agent:
            case Case::xdotool:
            case Case::grabClick:
            case Case::grabFrozen:
            case Case::grabDevice:
                return scene->clickSample(true);
            case Case::unhooked:
            case Case::passThrough:
                return scene->keySample();
        }
        return Sample{};
    };
    for (int index = 0; index < kWarmUp; ++index)
        sample();

    CaseResult& result = results[std::string(caseName(which)) + "/" + std::to_string(others)];
    std::vector<double> block;
    block.reserve(static_cast<std::size_t>(options.presses));
    for (int index = 0; index < options.presses; ++index) {
        const Sample one = sample();
        if (one.passedKey) ++result.passedKey;
        if (one.wrongPoint) ++result.wrongPoint;
        if (!one.micros) {
            ++result.lost;
            continue;
        }
        block.push_back(*one.micros);
    }
    result.micros.insert(result.micros.end(), block.begin(), block.end());
    result.roundMedians.push_back(percentiles(block).median);
    return true;
}

// The order of one round: the agent's blocks come right after the bare click's, with only the
// agent's start between them, and the bare click with the agent up comes right after those.
std::vector<Case> roundOrder() {
    std::vector<Case> order{Case::unhooked};
    if (options.peers) {
        order.insert(order.end(),
                     {Case::xdotool, Case::grabClick, Case::grabFrozen, Case::grabDevice});
    }
    order.insert(order.end(),
                 {Case::bareClick, Case::agent, Case::bareClickAgentUp, Case::passThrough});
    return order;
}

// ----- the summary ----------------------------------------------------------------------------

const CaseResult* find(Case which, int others) {
    const auto found = results.find(std::string(caseName(which)) + "/" + std::to_string(others));
    return found == results.end() || found->second.micros.empty() ? nullptr : &found->second;
}

std::string milliseconds(double micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", micros / 1000.0);
    return text;
}

std::string signedMilliseconds(double micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.3f", micros / 1000.0);
    return text;
}

std::string twoPlaces(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

double median(std::vector<double> values) { return percentiles(std::move(values)).median; }

// What a pair of cases measured side by side gives: the quotient (or difference) of the pooled
// medians, and the median with the range of the round-by-round ones.
struct Paired {
    double pooled = 0;
    double perRound = 0;
    double low = 0;
    double high = 0;
};

Paired pair(const CaseResult& a, const CaseResult& b, bool difference) {
    const auto combine = [difference](double x, double y) {
        return difference ? x - y : (y > 0 ? x / y : 0.0);
    };
    Paired result;
    result.pooled = combine(median(a.micros), median(b.micros));
    std::vector<double> rounds;
    const std::size_t count = std::min(a.roundMedians.size(), b.roundMedians.size());
    for (std::size_t i = 0; i < count; ++i)
        rounds.push_back(combine(a.roundMedians[i], b.roundMedians[i]));
    if (!rounds.empty()) {
        result.perRound = median(rounds);
        result.low = *std::min_element(rounds.begin(), rounds.end());
        result.high = *std::max_element(rounds.begin(), rounds.end());
    }
    return result;
}

std::string ratioText(const Paired& p) {
    return twoPlaces(p.pooled) + " | " + twoPlaces(p.perRound) + " (" + twoPlaces(p.low) + "–" +
           twoPlaces(p.high) + ")";
}

std::string deltaText(const Paired& p) {
    return signedMilliseconds(p.pooled) + " | " + signedMilliseconds(p.perRound) + " (" +
           signedMilliseconds(p.low) + " to " + signedMilliseconds(p.high) + ")";
}

std::string medianAndP99(const CaseResult* r) {
    if (!r) return "–";
    const auto p = percentiles(r->micros);
    return milliseconds(p.median) + " / " + milliseconds(p.p99);
}

// A Markdown table per measure, and whether the goals hold; false when they do not or a press
// got lost.
bool summarize(std::ostream& out) {
    bool met = true;
    bool complete = true;  // every case the goals need ran
    out << options.rounds << " paired rounds of " << options.presses << " presses per case (after "
        << kWarmUp << " unmeasured each). Times in ms, median / p99 of all rounds' presses; "
        << "ratios of the pooled medians, then the median (and range) of the rounds' own.\n\n";
    out << "| other windows | bare XTest click | agent (RIGHT → click) | agent / bare, pooled | "
           "agent / bare, per round | grab + XTest, no lookup | frozen grab + XTest, no lookup "
           "| frozen grab / bare, per round | device grab / bare, per round | xdotool per key |\n";
    out << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const int others : options.windowCounts) {
        const auto* bare = find(Case::bareClick, others);
        const auto* agent = find(Case::agent, others);
        if (!bare || !agent) {
            complete = false;
            continue;
        }
        const Paired ratio = pair(*agent, *bare, false);
        const auto* frozen = find(Case::grabFrozen, others);
        const std::string frozenRatio =
            frozen ? twoPlaces(pair(*frozen, *bare, false).perRound) : std::string("–");
        const auto* device = find(Case::grabDevice, others);
        const std::string deviceRatio =
            device ? twoPlaces(pair(*device, *bare, false).perRound) : std::string("–");
        out << "| " << others << " | " << medianAndP99(bare) << " | " << medianAndP99(agent)
            << " | " << ratioText(ratio) << " | " << medianAndP99(find(Case::grabClick, others))
            << " | " << medianAndP99(frozen) << " | " << frozenRatio << " | " << deviceRatio
            << " | " << medianAndP99(find(Case::xdotool, others)) << " |\n";
        if (ratio.pooled > 1.5 || ratio.perRound > 1.5) met = false;
        if (agent->lost || agent->wrongPoint || agent->passedKey || bare->lost) met = false;
    }
    out << "\n| other windows | bare XTest click | bare click, agent up | agent up / bare, pooled "
           "| "
           "agent up / bare, per round |\n";
    out << "|---:|---:|---:|---:|---:|\n";
    for (const int others : options.windowCounts) {
        const auto* bare = find(Case::bareClick, others);
        const auto* up = find(Case::bareClickAgentUp, others);
        if (!bare || !up) {
            complete = false;
            continue;
        }
        const Paired ratio = pair(*up, *bare, false);
        out << "| " << others << " | " << medianAndP99(bare) << " | " << medianAndP99(up) << " | "
            << ratioText(ratio) << " |\n";
        if (ratio.pooled > 1.05 || ratio.perRound > 1.05) met = false;
        if (up->lost) met = false;
    }
    out << "\n| other windows | RIGHT, agent stopped | RIGHT passed through by the agent | "
           "delta, pooled | delta, per round |\n";
    out << "|---:|---:|---:|---:|---:|\n";
    for (const int others : options.windowCounts) {
        const auto* unhooked = find(Case::unhooked, others);
        const auto* through = find(Case::passThrough, others);
        if (!unhooked || !through) {
            complete = false;
            continue;
        }
        const Paired delta = pair(*through, *unhooked, true);
        out << "| " << others << " | " << medianAndP99(unhooked) << " | " << medianAndP99(through)
            << " | " << deltaText(delta) << " |\n";
        if (delta.pooled > 500 || delta.perRound > 500) met = false;
        if (through->lost || unhooked->lost) met = false;
    }
    int lost = 0;
    int wrong = 0;
    int leaked = 0;
    for (const auto& [name, result] : results) {
        lost += result.lost;
        wrong += result.wrongPoint;
        leaked += result.passedKey;
    }
    out << "\nLost presses: " << lost << "; clicks off the taught pixel: " << wrong
        << "; arrows leaking through: " << leaked
        << ". Goals (agent within 1.5 × the bare click, a bare click with the agent up within "
        << "1.05 × one without, the passed key within 0.5 ms of the key itself; pooled and per "
        << "round): "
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
        } else if (auto v = value("rounds")) {
            options.rounds = std::max(1, std::atoi(v->c_str()));
        } else if (argument == "--no-peers") {
            options.peers = false;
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
    return argc == 1 && !options.agent.empty() && !options.peer.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (!parseOptions(argc, argv)) {
        std::fprintf(stderr,
                     "usage: %s --agent=PATH --peer=PATH [--xdotool=PATH] [--rounds=N] "
                     "[--presses=N] [--windows=2,20,100] [--no-peers] [--summary=FILE] "
                     "[--agent-log=FILE]\n",
                     argv[0]);
        return 2;
    }

    Scene local;
    std::string error;
    if (!local.setUp(error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    scene = &local;

    const auto order = roundOrder();
    for (const int others : options.windowCounts) {
        for (int round = 1; round <= options.rounds; ++round) {
            std::fprintf(stderr, "%d other windows, round %d of %d\n", others, round,
                         options.rounds);
            for (const Case which : order) {
                if (!runBlock(which, others)) {
                    std::fprintf(stderr, "%s: the desktop for %s could not be set up\n", argv[0],
                                 caseName(which));
                }
            }
        }
    }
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
