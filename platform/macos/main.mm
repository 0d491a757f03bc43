// The agent's entry point on macOS: the backend's services, then the core's start-up, which
// keeps the application in `app`, the delegate in `delegate`, and runs the event loop.
#import <AppKit/AppKit.h>

#include <memory>

#include "app/app_delegate.h"
#include "platform/macos/mac_platform.h"

lumart::Application* app = nullptr;
std::unique_ptr<lumart::AppDelegate> delegate;

int main(int, const char**) {
    @autoreleasepool {
        // Outlives the core: the event loop never returns while the program runs.
        static lumart::macos::MacPlatform platform;
        return lumart::runApplication(platform.platform(), app, delegate);
    }
}
