#include "platform/macos/workspace.h"

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include "platform/macos/cocoa_values.h"

namespace lumart::macos {

namespace {

std::optional<RunningApplication> toRunningApplication(NSRunningApplication* application) {
    if (!application) return std::nullopt;
    RunningApplication running;
    running.processIdentifier = application.processIdentifier;
    running.bundleIdentifier = toOptionalString(application.bundleIdentifier);
    running.localizedName = toOptionalString(application.localizedName);
    return running;
}

}  // namespace

MacWorkspace::MacWorkspace() { textFocus_.start(); }

std::optional<RunningApplication> MacWorkspace::frontmostApplication() {
    @autoreleasepool {
        return toRunningApplication([NSWorkspace sharedWorkspace].frontmostApplication);
    }
}

std::optional<RunningApplication> MacWorkspace::runningApplication(ProcessID pid) {
    @autoreleasepool {
        return toRunningApplication(
            [NSRunningApplication runningApplicationWithProcessIdentifier:pid]);
    }
}

ProcessID MacWorkspace::currentProcessIdentifier() {
    return [NSProcessInfo processInfo].processIdentifier;
}

}  // namespace lumart::macos
