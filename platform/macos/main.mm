// The agent's entry point on macOS: the backend's services, then the core's start-up, which
// keeps the application in `app`, the delegate in `delegate`, and runs the event loop. Asked to
// switch start at login (--start-at-login on|off|status), it does that alone and ends, with no
// icon and no tap.
#import <AppKit/AppKit.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/app_delegate.h"
#include "platform/macos/login_item.h"
#include "platform/macos/mac_platform.h"

lumart::Application* app = nullptr;
std::unique_ptr<lumart::AppDelegate> delegate;

namespace {

// Quitting ends the process here, with no static destructor run. The application kit quits
// through exit(), which destroys statics in reverse order of construction: the services in
// main() would go while `delegate` still holds them, and the forwarder would still point at the
// delegate and the menu's events. Nothing needs tearing down: every change to the profiles was
// saved when it was made, and the system drops the tap, the status item and the panel with the
// process. The Linux entry point ends the same way.
[[noreturn]] void endRun(int status) {
    // Saved tables the preferences daemon has not received yet go to it first.
    [[NSUserDefaults standardUserDefaults] synchronize];
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace

int main(int argc, const char** argv) {
    @autoreleasepool {
        const auto loginItem =
            lumart::macos::loginItemCommand(std::vector<std::string>(argv + 1, argv + argc));
        if (loginItem.wrong) {
            std::fprintf(stderr, "%s\n", lumart::macos::loginItemUsage(argv[0]).c_str());
            return lumart::macos::kLoginItemWrongUse;
        }
        if (loginItem.request) return lumart::macos::runLoginItemCommand(*loginItem.request);

        lumart::macos::MacPlatform platform;
        // Every way of quitting (the menu, Apple events, logging out) goes through
        // -[NSApplication terminate:], which posts this just before its exit().
        [[NSNotificationCenter defaultCenter]
            addObserverForName:NSApplicationWillTerminateNotification
                        object:nil
                         queue:nil
                    usingBlock:^(NSNotification*) {
                      endRun(0);
                    }];
        endRun(lumart::runApplication(platform.platform(), app, delegate));
    }
}
