// Soak: RIGHT held down in a profiled reader for minutes, with the X server's own auto-repeat,
// while the real agent translates every repeat into a click.
//
// The reader process has two windows: the reader (600 × 400, the one the profile's point is
// in; it never takes the focus) and a small note window that has the keyboard focus. The agent
// clicks in the reader, the frontmost application's only window big enough to be a target, and a
// probe key typed every 100 ms must arrive in the note window.
//
// Checked throughout and at the end:
//   - every RIGHT the agent is given gives exactly one click at the taught point in the reader
//     (the agent runs with --verbose and says so for each arrow), and no RIGHT reaches a window,
//     except when the agent says it was too busy: a press the main thread does not answer within
//     its bound goes on to the window unchanged, and an answer that comes later gives no click.
//     The X server counts its key-downs too (RECORD, repeats included); the agent is given
//     fewer when it is slow: the server holds the keyboard from an arrow's press until the
//     agent has decided, and the repeats it makes meanwhile go to nobody. Both are reported.
//     RECORD sees a key-down only on its way through the core keyboard: the repeats the
//     agent's XInput 2 grab takes from the device never get there, so the count may be short
//     of the repeats, down to none. The key-downs are bounded by the repeat rate instead: the
//     server never repeats faster than it is set to;
//   - the keyboard never freezes: every probe key arrives in the focused window (a stalled grab
//     holds every key for good; the limit, 5 s, only bounds the wait). How long the probes took
//     is reported - the slowest, and how many took over 50 ms - as a measurement: a loaded
//     machine may hold one back for a while without anything being wrong;
//   - the agent's resident memory at the end is within 1 MiB of that after the first 10 s.
//
// Usage: lumart_x11_soak --agent=PATH [--seconds=300] [--agent-log=FILE]   (under an X session
// with a window manager; tests/x11_soak/x11-soak starts one)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/record.h>
#include <poll.h>

#include "tests/x11_support/x11_harness.h"

namespace {

using namespace lumart::x11test;
using namespace std::chrono_literals;

constexpr const char* kReaderClass = "LumartSoak";
constexpr int kPointX = 150;  // 0.25 and 0.75 of 600 × 400
constexpr int kPointY = 300;
constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kProbeEvery = 100 * kMillisecond;
constexpr std::int64_t kSlowProbe = 50 * kMillisecond;  // reported, not a failure
constexpr std::int64_t kProbeLostAfter = 5000 * kMillisecond;
constexpr long kMemoryAllowanceKiB = 1024;

// Counts the key-downs of one key as the server processes them, repeats included.
class KeyDownCounter {
public:
    explicit KeyDownCounter(unsigned keycode) : keycode_(keycode) {}
    ~KeyDownCounter() {
        if (data_) {
            XRecordDisableContext(control_, context_);
            XSync(control_, False);
            XRecordFreeContext(control_, context_);
            XCloseDisplay(data_);
        }
        if (control_) XCloseDisplay(control_);
    }

    bool start() {
        control_ = XOpenDisplay(nullptr);
        data_ = XOpenDisplay(nullptr);
        if (!control_ || !data_) return false;
        int major = 0;
        int minor = 0;
        if (!XRecordQueryVersion(control_, &major, &minor)) return false;
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = KeyPress;
        XRecordClientSpec clients = XRecordAllClients;
        context_ = XRecordCreateContext(control_, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control_, False);
        return context_ && XRecordEnableContextAsync(data_, context_, &KeyDownCounter::seen,
                                                     reinterpret_cast<XPointer>(this));
    }

    int fd() const { return ConnectionNumber(data_); }
    void process() { XRecordProcessReplies(data_); }
    long count() const { return count_; }

private:
    static void seen(XPointer self, XRecordInterceptData* data) {
        auto* counter = reinterpret_cast<KeyDownCounter*>(self);
        if (data->category == XRecordFromServer && data->data_len > 0 &&
            (data->data[0] & 0x7f) == KeyPress && data->data[1] == counter->keycode_) {
            ++counter->count_;
        }
        XRecordFreeData(data);
    }

    unsigned keycode_;
    Display* control_ = nullptr;
    Display* data_ = nullptr;
    XRecordContext context_ = 0;
    long count_ = 0;
};

struct Options {
    std::string agent;
    std::string agentLog;
    int seconds = 300;
};

bool parse(int argc, char** argv, Options& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind("--agent=", 0) == 0) {
            options.agent = argument.substr(8);
        } else if (argument.rfind("--agent-log=", 0) == 0) {
            options.agentLog = argument.substr(12);
        } else if (argument.rfind("--seconds=", 0) == 0) {
            options.seconds = std::max(11, std::atoi(argument.c_str() + 10));
        } else {
            return false;
        }
    }
    return !options.agent.empty();
}

int fail(const char* text) {
    std::fprintf(stderr, "x11-soak: %s\n", text);
    return 1;
}

// How many lines of the agent's output begin with `prefix`.
long linesStartingWith(const std::string& path, const std::string& prefix) {
    std::ifstream file(path);
    long count = 0;
    for (std::string line; std::getline(file, line);)
        count += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return count;
}

constexpr const char* kClickedLine = "lumart-yon: RIGHT clicked ";
constexpr const char* kPassedLine = "lumart-yon: RIGHT passed";
constexpr const char* kBusyText = "did not answer an arrow key within";

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s --agent=PATH [--seconds=300] [--agent-log=FILE]\n",
                     argv[0]);
        return 2;
    }
    auto driver = Driver::open();
    if (!driver) return fail("no X display with XTest");
    // A quick typematic rate: first repeat after 250 ms, then 40 a second. The probe key does
    // not repeat, so typing it leaves RIGHT repeating.
    driver->setAutoRepeat(250, 25);
    driver->disableRepeat(driver->probeKey());

    TemporaryFolder config;
    writeProfileTable(config.path(), kReaderClass, 0.25, 0.75, 0.125, 0.75);
    HostWindow reader{"lumart-soak", kReaderClass, 600, 400, std::pair{40, 60}};
    reader.acceptsFocus = false;
    HostWindow note{"lumart-soak", kReaderClass, 200, 120, std::pair{760, 60}};
    auto host = WindowHost::start({reader, note});
    if (!host) return fail("the reader's windows did not map");

    const std::string agentLog =
        options.agentLog.empty() ? config.path() + "/agent.log" : options.agentLog;
    auto agent = startAgent(options.agent, config.path(), agentLog, {"--verbose"});
    if (!agent) return fail("the agent did not start");
    if (!waitUntilTranslating(*driver, *host, host->window(1), 0, 30s)) {
        return fail("the agent never answered RIGHT with a click");
    }
    host->drain(200ms);
    const long answeredBefore = linesStartingWith(agentLog, kClickedLine);
    const long passedBefore = linesStartingWith(agentLog, kPassedLine);

    KeyDownCounter keyDowns(driver->rightKey());
    if (!keyDowns.start()) return fail("the RECORD extension is not available");

    long clicks = 0;
    long wrongPoint = 0;
    long passedKeys = 0;
    long clicksElsewhere = 0;
    long probes = 0;
    long probesLate = 0;
    long probesInReader = 0;
    double probeMaxMs = 0;
    std::optional<long> memoryAt10s;
    long memoryMaxKiB = 0;
    long probesLost = 0;
    std::int64_t probeSentAt = -1;  // -1: no probe on its way
    std::int64_t nextProbe = 0;

    const std::int64_t started = nowNanoseconds();
    const std::int64_t end =
        started + static_cast<std::int64_t>(options.seconds) * 1000 * kMillisecond;
    std::int64_t nextReport = started + 30'000 * kMillisecond;
    driver->key(driver->rightKey(), true);

    const auto handle = [&](const SeenEvent& seen) {
        if (seen.kind == SeenEvent::buttonPress) {
            if (seen.windowIndex != 0) {
                ++clicksElsewhere;
                return;
            }
            ++clicks;
            if (std::abs(seen.x - kPointX) > 1 || std::abs(seen.y - kPointY) > 1) ++wrongPoint;
        } else if (seen.kind == SeenEvent::keyPress) {
            if (seen.detail == driver->rightKey()) {
                ++passedKeys;
            } else if (seen.detail == driver->probeKey() && probeSentAt >= 0) {
                const double ms = static_cast<double>(seen.nanoseconds - probeSentAt) / 1e6;
                probeMaxMs = std::max(probeMaxMs, ms);
                if (seen.nanoseconds - probeSentAt > kSlowProbe) ++probesLate;
                if (seen.windowIndex == 0) ++probesInReader;
                probeSentAt = -1;
            }
        }
    };

    bool agentAlive = true;
    while (nowNanoseconds() < end) {
        const std::int64_t now = nowNanoseconds();
        if (probeSentAt < 0 && now >= nextProbe) {
            probeSentAt = nowNanoseconds();
            driver->key(driver->probeKey(), true);
            driver->key(driver->probeKey(), false);
            ++probes;
            nextProbe = probeSentAt + kProbeEvery;
        }
        if (probeSentAt >= 0 && now - probeSentAt > kProbeLostAfter) {
            // Not there after five seconds: the key went somewhere else, or nowhere.
            ++probesLost;
            probeSentAt = -1;
        }
        if (!memoryAt10s && now - started >= 10'000 * kMillisecond) {
            memoryAt10s = agent->residentKiB();
        }
        if (const auto rss = agent->residentKiB()) memoryMaxKiB = std::max(memoryMaxKiB, *rss);
        if (now >= nextReport) {
            std::printf("x11-soak: %llds: %ld key-downs, %ld clicks, probe max %.2f ms, "
                        "memory %ld KiB\n",
                        static_cast<long long>((now - started) / (1000 * kMillisecond)),
                        keyDowns.count(), clicks, probeMaxMs, agent->residentKiB().value_or(0));
            std::fflush(stdout);
            nextReport += 30'000 * kMillisecond;
        }
        if (!agent->running()) {
            agentAlive = false;
            break;
        }

        pollfd watch{keyDowns.fd(), POLLIN, 0};
        ::poll(&watch, 1, 0);
        keyDowns.process();
        while (auto seen = host->next(2ms))
            handle(*seen);
        keyDowns.process();
    }
    driver->key(driver->rightKey(), false);
    const double heldSeconds = static_cast<double>(nowNanoseconds() - started) / 1e9;
    // A last probe key after the release is the marker: it waits in the server behind every
    // RIGHT the agent is still deciding about, so once it has come the agent has answered them
    // all, and only their clicks may still be on their way.
    const std::int64_t tail = nowNanoseconds() + 20'000 * kMillisecond;
    while (probeSentAt >= 0 && nowNanoseconds() < tail) {
        if (auto seen = host->next(10ms)) handle(*seen);
    }
    probeSentAt = nowNanoseconds();
    driver->key(driver->probeKey(), true);
    driver->key(driver->probeKey(), false);
    ++probes;
    while (probeSentAt >= 0 && nowNanoseconds() < tail) {
        if (auto seen = host->next(10ms)) handle(*seen);
    }
    if (probeSentAt >= 0) ++probesLost;
    const auto answeredSoFar = [&] {
        return linesStartingWith(agentLog, kClickedLine) - answeredBefore;
    };
    while (clicks + passedKeys < answeredSoFar() && nowNanoseconds() < tail) {
        if (auto seen = host->next(10ms)) handle(*seen);
    }
    keyDowns.process();
    const auto memoryAtEnd = agent->residentKiB();
    agentAlive = agentAlive && agent->running();
    agent->stop();
    const long answered = linesStartingWith(agentLog, kClickedLine) - answeredBefore;
    const long passedByAgent = linesStartingWith(agentLog, kPassedLine) - passedBefore;
    bool saidBusy = false;
    {
        std::ifstream file(agentLog);
        for (std::string line; !saidBusy && std::getline(file, line);)
            saidBusy = line.find(kBusyText) != std::string::npos;
    }

    const long growth =
        memoryAt10s && memoryAtEnd ? *memoryAtEnd - *memoryAt10s : kMemoryAllowanceKiB + 1;
    std::printf("x11-soak: %d s held RIGHT at 40 repeats/s: %ld key-downs, %ld given to the agent "
                "and answered (%ld passed), %ld clicks at the point (%ld elsewhere in the reader, "
                "%ld elsewhere), %ld arrows reached a window%s\n",
                options.seconds, keyDowns.count(), answered, passedByAgent, clicks - wrongPoint,
                wrongPoint, clicksElsewhere, passedKeys,
                saidBusy ? " (the agent said it was too busy to answer some in time)" : "");
    std::printf("x11-soak: %ld probe keys, slowest arrival %.2f ms, %ld over 50 ms, %ld lost "
                "(not in the focused window within 5 s)%s\n",
                probes, probeMaxMs, probesLate, probesLost,
                probesInReader ? "; some reached the reader window" : "");
    std::printf("x11-soak: agent memory %ld KiB after 10 s, %ld KiB at the end (%+ld KiB), "
                "peak %ld KiB\n",
                memoryAt10s.value_or(0), memoryAtEnd.value_or(0), growth, memoryMaxKiB);

    bool passed = true;
    const auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::printf("x11-soak: FAILED: %s\n", what);
            passed = false;
        }
    };
    check(agentAlive, "the agent exited during the run");
    // A quarter of the nominal rate: a starved server repeats less often, and this only checks
    // that the key was held and repeating.
    check(std::max(keyDowns.count(), answered) > options.seconds * 10L,
          "fewer key-downs than auto-repeat gives");
    // Each answer gives one click, unless it came too late and its key went on to the window.
    check(clicks <= answered && answered - clicks <= passedKeys,
          "clicks and the arrows the agent answered differ");
    // The press, then a repeat each 25 ms after the first 250 ms, and one in hand.
    const long mostKeyDowns = 2 + static_cast<long>(std::max(0.0, heldSeconds - 0.25) * 40);
    check(answered <= mostKeyDowns, "the agent answered more arrows than were pressed");
    // However slow the machine, a held key goes on turning pages.
    check(answered >= options.seconds * 2L, "the agent stopped answering the held arrow");
    check(passedByAgent == 0, "the agent passed an arrow in the profiled reader");
    check(wrongPoint == 0 && clicksElsewhere == 0, "a click missed the taught point");
    check(passedKeys == 0 || saidBusy,
          "an arrow reached a window though the agent never said it was too busy to answer");
    check(probesLost == 0, "probe keys typed while RIGHT was held were lost");
    check(growth <= kMemoryAllowanceKiB, "resident memory grew by more than 1 MiB after 10 s");
    std::printf("x11-soak: %s\n", passed ? "passed" : "FAILED");
    return passed ? 0 : 1;
}
