// Keys typed while the agent decides about an arrow reach the focused window.
//
// For the first arrow turned in a window the X server holds the keyboard from the press until the
// agent has decided, and what is typed meanwhile waits in the server; later ones hold nothing
// back. Either way it must reach the focused window, as on a desktop without the agent. Each round
// sends RIGHT down, a letter down and up, RIGHT up in one burst, so that the letter is always typed
// before the agent's decision; the reader must get one click per round, the focused note window
// every letter, and no window the arrow.
//
// Usage: lumart_x11_keys_during_arrow --agent=PATH [--agent-log=FILE]   (under an X session
// with a window manager: tests/x11_support/x11-run starts one)
#include <cstdio>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/x11_support/x11_harness.h"

namespace {

using namespace lumart::x11test;
using namespace std::chrono_literals;

constexpr const char* kReaderClass = "LumartTyping";
constexpr int kRounds = 50;

int fail(const char* text) {
    std::fprintf(stderr, "x11-keys-during-arrow: %s\n", text);
    return 1;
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
    TemporaryFolder config;
    writeProfileTable(config.path(), kReaderClass, 0.25, 0.75, 0.125, 0.75);
    // The reader never takes the focus, so the clicks leave it in the note window.
    HostWindow reader{"lumart-typing", kReaderClass, 600, 400, std::pair{40, 60}};
    reader.acceptsFocus = false;
    HostWindow note{"lumart-typing", kReaderClass, 200, 120, std::pair{760, 60}};
    auto host = WindowHost::start({reader, note});
    if (!host) return fail("the reader's windows did not map");
    auto agent = startAgent(agentPath, config.path(), agentLog);
    if (!agent) return fail("the agent did not start");
    if (!waitUntilTranslating(*driver, *host, host->window(1), 0, 30s)) {
        return fail("the agent never answered RIGHT with a click");
    }
    host->drain(200ms);

    long clicks = 0;
    long letters = 0;
    long lettersInReader = 0;
    long arrows = 0;
    Display* display = driver->display();
    for (int round = 0; round < kRounds; ++round) {
        XTestFakeKeyEvent(display, driver->rightKey(), True, CurrentTime);
        XTestFakeKeyEvent(display, driver->probeKey(), True, CurrentTime);
        XTestFakeKeyEvent(display, driver->probeKey(), False, CurrentTime);
        XTestFakeKeyEvent(display, driver->rightKey(), False, CurrentTime);
        XFlush(display);
        // The round is over once its click and its letter have come (a passed arrow comes before
        // the letter); a generous limit, which only a failing round waits out.
        const long wantClicks = round + 1;
        const long wantLetters = round + 1;
        const std::int64_t until = nowNanoseconds() + 20'000'000'000;
        while ((clicks < wantClicks || letters + lettersInReader < wantLetters) &&
               nowNanoseconds() < until) {
            const auto seen = host->next(std::chrono::milliseconds(100));
            if (!seen) continue;
            if (seen->kind == SeenEvent::buttonPress && seen->windowIndex == 0) ++clicks;
            if (seen->kind != SeenEvent::keyPress) continue;
            if (seen->detail == driver->rightKey()) ++arrows;
            if (seen->detail != driver->probeKey()) continue;
            if (seen->windowIndex == 1) {
                ++letters;
            } else {
                ++lettersInReader;
            }
        }
        if (clicks < wantClicks || letters + lettersInReader < wantLetters) break;
    }
    agent->stop();

    std::printf("x11-keys-during-arrow: %d rounds: %ld clicks in the reader, %ld letters in the "
                "focused window (%ld in the reader), %ld arrows reached a window\n",
                kRounds, clicks, letters, lettersInReader, arrows);
    const bool passed = clicks == kRounds && letters == kRounds && arrows == 0;
    if (letters < kRounds) {
        std::printf("x11-keys-during-arrow: FAILED: %ld letters typed during an arrow were lost\n",
                    kRounds - letters - lettersInReader);
    }
    if (clicks != kRounds || arrows != 0) {
        std::printf("x11-keys-during-arrow: FAILED: not one click per arrow\n");
    }
    return passed ? 0 : 1;
}
