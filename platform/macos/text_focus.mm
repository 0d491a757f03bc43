#include "platform/macos/text_focus.h"

#import <AppKit/AppKit.h>
#import <ApplicationServices/ApplicationServices.h>
#import <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>

#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/macos/cocoa_values.h"

namespace lumart::macos {

namespace {

// How long one question to another application may wait: a frozen one answers never, and the
// observing thread hears of no focus change meanwhile. Set for every element this process asks
// (the system-wide element's timeout is the process's default) and again on each application
// element.
constexpr float kMessagingTimeoutSeconds = 0.25f;

// An application that became active while it could not answer yet (just launched, or busy) is
// asked again for its focus notifications, a few times, while it stays in front.
constexpr int kObserveAttempts = 5;
constexpr CFTimeInterval kObserveRetrySeconds = 0.5;

// The application NSWorkspace says is active, as the main thread hands it over.
struct Frontmost {
    ProcessID pid = 0;
    bool chromiumBrowser = false;
};

std::string stringAttribute(AXUIElementRef element, CFStringRef attribute) {
    CFTypeRef value = nullptr;
    std::string text;
    if (AXUIElementCopyAttributeValue(element, attribute, &value) != kAXErrorSuccess || !value) {
        return text;
    }
    char buffer[128];
    if (CFGetTypeID(value) == CFStringGetTypeID() &&
        CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer,
                           kCFStringEncodingUTF8)) {
        text = buffer;
    }
    CFRelease(value);
    return text;
}

// Each attribute asked is a round trip into the element's application: only those the answer
// hangs on are asked, in the order the rule decides.
FocusedElementFacts factsOf(AXUIElementRef element) {
    FocusedElementFacts facts;
    facts.role = stringAttribute(element, kAXRoleAttribute);
    ElementKind kind = elementKind(facts.role, {});
    if (kind == ElementKind::other) {
        facts.subrole = stringAttribute(element, kAXSubroleAttribute);
        kind = elementKind(facts.role, facts.subrole);
    }
    if (kind == ElementKind::textRole) {
        Boolean settable = false;
        facts.valueSettable = AXUIElementIsAttributeSettable(element, kAXValueAttribute,
                                                             &settable) == kAXErrorSuccess &&
                              settable;
    } else if (kind == ElementKind::other) {
        // WebKit's and Chromium's name for the editing host an element of editable web content
        // lies in; the SDK has no constant for it.
        CFTypeRef ancestor = nullptr;
        if (AXUIElementCopyAttributeValue(element, CFSTR("AXEditableAncestor"), &ancestor) ==
                kAXErrorSuccess &&
            ancestor) {
            facts.inEditableContent = true;
            CFRelease(ancestor);
        }
    }
    return facts;
}

}  // namespace

// What the main thread and the observing thread share sits under `mutex`; the rest is the
// observing thread's alone, but for `activation` and `thread`, which are the main thread's.
struct FocusedTextWatch::Observation {
    explicit Observation(TextFocusCache& focusCache) : cache(focusCache) {}

    TextFocusCache& cache;
    ProcessID ownPid = static_cast<ProcessID>(::getpid());

    std::mutex mutex;
    Frontmost pending;
    bool stopping = false;
    CFRunLoopRef runLoop = nullptr;     // the observing thread's, while it runs
    CFRunLoopSourceRef wake = nullptr;  // signalled when `pending` or `stopping` changed

    ProcessID observedPid = 0;
    AXUIElementRef application = nullptr;
    AXObserverRef observer = nullptr;
    int attemptsLeft = 0;
    CFRunLoopTimerRef retry = nullptr;

    id activation = nil;  // the workspace centre's token for the activation observer
    std::thread thread;

    // Main thread.
    void frontmostIs(Frontmost frontmost) {
        std::lock_guard<std::mutex> lock(mutex);
        pending = frontmost;
        wakeLocked();
    }
    void stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        wakeLocked();
    }
    void wakeLocked() {
        if (!runLoop) return;  // the thread signals itself once it runs
        CFRunLoopSourceSignal(wake);
        CFRunLoopWakeUp(runLoop);
    }

    // The observing thread.
    void run() {
        AXUIElementRef systemWide = AXUIElementCreateSystemWide();
        if (systemWide) {
            AXUIElementSetMessagingTimeout(systemWide, kMessagingTimeoutSeconds);
            CFRelease(systemWide);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            runLoop = CFRunLoopGetCurrent();
            CFRunLoopAddSource(runLoop, wake, kCFRunLoopDefaultMode);
            CFRunLoopSourceSignal(wake);
        }
        // The wake source keeps the run loop from ever running out of sources; it returns only
        // when woken() stops it.
        for (;;) {
            CFRunLoopRun();
            std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                CFRunLoopRemoveSource(runLoop, wake, kCFRunLoopDefaultMode);
                runLoop = nullptr;
                break;
            }
        }
    }

    static void performWake(void* info) { static_cast<Observation*>(info)->woken(false); }

    // Also after an unanswered attempt (`retrying`), with the application still in front.
    void woken(bool retrying) {
        Frontmost next;
        bool stop = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = stopping;
            next = pending;
        }
        // Outside the lock: letting the observer go is a call into its application.
        if (stop) {
            cancelRetry();
            stopObserving();
            CFRunLoopStop(CFRunLoopGetCurrent());
            return;
        }
        // The same application again, still observed: the focus events already keep it.
        if (observer && next.pid == observedPid) return;
        cancelRetry();
        stopObserving();
        if (next.pid <= 0 || next.pid == ownPid) return;
        // Each activation has its attempts; a retry spends one of them.
        if (!retrying) attemptsLeft = kObserveAttempts;
        --attemptsLeft;
        if (observe(next) == kAXErrorCannotComplete && attemptsLeft > 0) scheduleRetry();
    }

    void scheduleRetry() {
        CFRunLoopTimerContext context = {};
        context.info = this;
        retry = CFRunLoopTimerCreate(kCFAllocatorDefault,
                                     CFAbsoluteTimeGetCurrent() + kObserveRetrySeconds, 0, 0, 0,
                                     &retryFired, &context);
        if (retry) CFRunLoopAddTimer(CFRunLoopGetCurrent(), retry, kCFRunLoopDefaultMode);
    }
    void cancelRetry() {
        if (!retry) return;
        CFRunLoopTimerInvalidate(retry);
        CFRelease(retry);
        retry = nullptr;
    }
    // A timer that fires once is taken off the run loop by the run loop itself.
    static void retryFired(CFRunLoopTimerRef, void* info) {
        auto* observation = static_cast<Observation*>(info);
        observation->cancelRetry();
        observation->woken(true);
    }

    // Whether the application could be observed: kAXErrorCannotComplete when it did not answer.
    AXError observe(Frontmost frontmost) {
        application = AXUIElementCreateApplication(frontmost.pid);
        if (!application) return kAXErrorFailure;
        observedPid = frontmost.pid;
        AXUIElementSetMessagingTimeout(application, kMessagingTimeoutSeconds);
        // Chromium keeps its web pages (their fields among them) off the Accessibility API
        // until an assistive application asks with AXManualAccessibility, its own switch that
        // the SDK has no constant for. Asked only of the browsers known to be built on it: the
        // attribute means nothing to other applications, and an Electron application would
        // build its whole tree for it. Not AXEnhancedUserInterface, which Chromium honours too
        // but which also changes how an application's windows take moves and resizes asked
        // through the Accessibility API (window managers' among them) while it is set.
        if (frontmost.chromiumBrowser) {
            AXUIElementSetAttributeValue(application, CFSTR("AXManualAccessibility"),
                                         kCFBooleanTrue);
        }
        AXError error = AXObserverCreate(frontmost.pid, &focusChanged, &observer);
        if (error != kAXErrorSuccess) {
            observer = nullptr;
            stopObserving();
            return error;
        }
        error = AXObserverAddNotification(observer, application,
                                          kAXFocusedUIElementChangedNotification, this);
        if (error != kAXErrorSuccess) {
            stopObserving();
            return error;
        }
        CFRunLoopAddSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer),
                           kCFRunLoopDefaultMode);
        // The notification tells of changes only: what has the focus now is asked once.
        CFTypeRef focused = nullptr;
        error = AXUIElementCopyAttributeValue(application, kAXFocusedUIElementAttribute, &focused);
        if (error == kAXErrorSuccess && focused) {
            if (CFGetTypeID(focused) == AXUIElementGetTypeID()) {
                tell(static_cast<AXUIElementRef>(focused));
            }
            CFRelease(focused);
        } else if (error == kAXErrorNoValue) {
            // The application answers, and nothing of it has the focus.
            cache.store(observedPid, false);
        }
        // Otherwise (no answer in time) nothing is known until the focus moves.
        return kAXErrorSuccess;
    }

    void stopObserving() {
        if (observer) {
            CFRunLoopRemoveSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer),
                                  kCFRunLoopDefaultMode);
            if (application) {
                AXObserverRemoveNotification(observer, application,
                                             kAXFocusedUIElementChangedNotification);
            }
            CFRelease(observer);
            observer = nullptr;
        }
        if (application) {
            CFRelease(application);
            application = nullptr;
        }
        observedPid = 0;
        cache.forget();
    }

    static void focusChanged(AXObserverRef, AXUIElementRef element, CFStringRef, void* refcon) {
        if (element) static_cast<Observation*>(refcon)->tell(element);
    }

    void tell(AXUIElementRef element) {
        AXUIElementSetMessagingTimeout(element, kMessagingTimeoutSeconds);
        cache.store(observedPid, isTextInput(factsOf(element)));
    }
};

FocusedTextWatch::FocusedTextWatch() : observation_(std::make_unique<Observation>(cache_)) {}

FocusedTextWatch::~FocusedTextWatch() {
    Observation& observation = *observation_;
    if (observation.activation) {
        [[NSWorkspace sharedWorkspace].notificationCenter removeObserver:observation.activation];
        observation.activation = nil;
    }
    if (observation.thread.joinable()) {
        observation.stop();
        observation.thread.join();
    }
    if (observation.wake) CFRelease(observation.wake);
}

void FocusedTextWatch::start() {
    Observation* observation = observation_.get();
    if (observation->thread.joinable()) return;
    CFRunLoopSourceContext context = {};
    context.info = observation;
    context.perform = &Observation::performWake;
    observation->wake = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &context);
    if (!observation->wake) return;

    @autoreleasepool {
        auto frontmostOf = [](NSRunningApplication* running) {
            Frontmost frontmost;
            if (!running) return frontmost;
            frontmost.pid = running.processIdentifier;
            frontmost.chromiumBrowser = isChromiumBrowser(toString(running.bundleIdentifier));
            return frontmost;
        };
        NSWorkspace* workspace = [NSWorkspace sharedWorkspace];
        // Posted on the main thread, which only hands the application over.
        observation->activation = [workspace.notificationCenter
            addObserverForName:NSWorkspaceDidActivateApplicationNotification
                        object:nil
                         queue:nil
                    usingBlock:^(NSNotification* notification) {
                      NSRunningApplication* running =
                          notification.userInfo[NSWorkspaceApplicationKey];
                      observation->frontmostIs(frontmostOf(running));
                    }];
        observation->frontmostIs(frontmostOf(workspace.frontmostApplication));
    }
    observation->thread = std::thread([observation] { observation->run(); });
}

}  // namespace lumart::macos
