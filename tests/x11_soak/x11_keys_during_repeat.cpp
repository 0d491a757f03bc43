// A key typed while the agent's XInput 2 grab holds the keyboard device reaches the focused
// window.
//
// Once one arrow has been turned in a window, the agent takes the arrows on the keyboard device
// itself: the server freezes the device at each press or repeat of an arrow and floats it off
// the core keyboard until the agent has answered. A key typed in that moment waits on the device.
// The agent is stopped (SIGSTOP) after the press or repeat has been taken, so that the key is
// typed in that moment in every round whatever the machine's speed: the device is seen floating
// first, which says the grab holds it. Each round types one letter; the focused note window must
// get every letter, and no window the arrow.
//
// Usage: lumart_x11_keys_during_repeat --agent=PATH [--agent-log=FILE]   (under an X session
// with a window manager: tests/x11_support/x11_desktop.py starts one)
#include <csignal>
#include <cstdio>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

#include "tests/x11_support/x11_harness.h"

namespace {

using namespace lumart::x11test;
using namespace std::chrono_literals;

constexpr const char* kReaderClass = "LumartRepeat";
constexpr int kRounds = 10;
constexpr std::int64_t kLimit = 20'000'000'000;  // only a failing round waits it out

int fail(const char* text) {
    std::fprintf(stderr, "x11-keys-during-repeat: %s\n", text);
    return 1;
}

// How many slave keyboards float: one more than at the start while a device grab holds one.
int floatingKeyboards(Display* display) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    int floating = 0;
    for (int i = 0; i < count; ++i) {
        if (devices[i].use != XIFloatingSlave) continue;
        for (int c = 0; c < devices[i].num_classes; ++c) {
            if (devices[i].classes[c]->type == XIKeyClass) {
                ++floating;
                break;
            }
        }
    }
    XIFreeDeviceInfo(devices);
    return floating;
}

}  // namespace

int main(int argc, char** argv) {
    std::string agentPath;
    std::string agentLog;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind("--agent=", 0) == 0) {
            agentPath = argument.substr(8);
        } else if (argument.rfind("--agent-log=", 0) == 0) {
            agentLog = argument.substr(12);
        } else {
            agentPath.clear();
            break;
        }
    }
    if (agentPath.empty()) {
        std::fprintf(stderr, "usage: %s --agent=PATH [--agent-log=FILE]\n", argv[0]);
        return 2;
    }

    auto driver = Driver::open();
    if (!driver) return fail("no X display with XTest");
    Display* display = driver->display();
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        return fail("no XInput 2");
    }
    // The first repeat soon, so that a round does not wait long for it; the letter does not
    // repeat.
    driver->setAutoRepeat(250, 25);
    driver->disableRepeat(driver->probeKey());
    TemporaryFolder config;
    writeProfileTable(config.path(), kReaderClass, 0.25, 0.75, 0.125, 0.75);
    HostWindow reader{"lumart-repeat", kReaderClass, 600, 400, std::pair{40, 60}};
    reader.acceptsFocus = false;
    HostWindow note{"lumart-repeat", kReaderClass, 200, 120, std::pair{760, 60}};
    auto host = WindowHost::start({reader, note});
    if (!host) return fail("the reader's windows did not map");
    auto agent = startAgent(agentPath, config.path(), agentLog);
    if (!agent) return fail("the agent did not start");
    if (!waitUntilTranslating(*driver, *host, host->window(1), 0, 30s)) {
        return fail("the agent never answered RIGHT with a click");
    }
    host->drain(200ms);
    const int floatingAtStart = floatingKeyboards(display);

    long clicks = 0;
    long letters = 0;
    long lettersElsewhere = 0;
    long arrows = 0;
    long heldByDevice = 0;
    const auto take = [&](const SeenEvent& seen) {
        if (seen.kind == SeenEvent::buttonPress && seen.windowIndex == 0) ++clicks;
        if (seen.kind != SeenEvent::keyPress) return;
        if (seen.detail == driver->rightKey()) ++arrows;
        if (seen.detail != driver->probeKey()) return;
        if (seen.windowIndex == 1) {
            ++letters;
        } else {
            ++lettersElsewhere;
        }
    };
    const auto waitFor = [&](auto done) {
        const std::int64_t until = nowNanoseconds() + kLimit;
        while (!done() && nowNanoseconds() < until) {
            if (auto seen = host->next(100ms)) take(*seen);
        }
        return done();
    };

    for (int round = 0; round < kRounds; ++round) {
        // RIGHT held: its press turns a page; then the agent stops, and the next repeat finds
        // the device grab, which freezes the device until the agent answers.
        const long clicksBefore = clicks;
        XTestFakeKeyEvent(display, driver->rightKey(), True, CurrentTime);
        XFlush(display);
        if (!waitFor([&] { return clicks > clicksBefore; })) break;
        ::kill(agent->pid(), SIGSTOP);
        const std::int64_t until = nowNanoseconds() + kLimit;
        bool floated = false;
        while (!(floated = floatingKeyboards(display) > floatingAtStart) &&
               nowNanoseconds() < until) {
            if (auto seen = host->next(5ms)) take(*seen);
        }
        if (floated) ++heldByDevice;
        // Even rounds let go of the letter while the device is held too; odd ones once the
        // agent has answered and the device is back on the core keyboard.
        const bool releaseAfter = round % 2 == 1;
        XTestFakeKeyEvent(display, driver->probeKey(), True, CurrentTime);
        if (!releaseAfter) XTestFakeKeyEvent(display, driver->probeKey(), False, CurrentTime);
        XTestFakeKeyEvent(display, driver->rightKey(), False, CurrentTime);
        XSync(display, False);
        ::kill(agent->pid(), SIGCONT);
        if (releaseAfter) {
            const std::int64_t back = nowNanoseconds() + kLimit;
            while (floatingKeyboards(display) > floatingAtStart && nowNanoseconds() < back) {
                if (auto seen = host->next(5ms)) take(*seen);
            }
            XTestFakeKeyEvent(display, driver->probeKey(), False, CurrentTime);
        }
        XFlush(display);
        const long wantLetters = round + 1;
        if (!waitFor([&] { return letters + lettersElsewhere >= wantLetters; })) break;
    }
    XTestFakeKeyEvent(display, driver->rightKey(), False, CurrentTime);
    XFlush(display);
    agent->stop();

    std::printf("x11-keys-during-repeat: %d rounds (%ld with the device held by the agent's "
                "grab): %ld letters in the focused window (%ld elsewhere), %ld arrows reached a "
                "window\n",
                kRounds, heldByDevice, letters, lettersElsewhere, arrows);
    bool passed = true;
    if (heldByDevice == 0) {
        std::printf("x11-keys-during-repeat: FAILED: the agent never held the device\n");
        passed = false;
    }
    if (letters < kRounds) {
        std::printf("x11-keys-during-repeat: FAILED: %ld letters typed while the device was "
                    "held did not reach the focused window\n",
                    kRounds - letters);
        passed = false;
    }
    if (arrows != 0) {
        std::printf("x11-keys-during-repeat: FAILED: an arrow reached a window\n");
        passed = false;
    }
    return passed ? 0 : 1;
}
