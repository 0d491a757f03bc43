#include "platform/macos/text_focus.h"

#import <AppKit/AppKit.h>
#import <ApplicationServices/ApplicationServices.h>
#import <CoreFoundation/CoreFoundation.h>
#import <Foundation/Foundation.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/page_site_rule.h"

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
    bool browser = false;  // its page's site is kept
};

// What makes a browser's focused window show another page: another window, another tab or a
// page followed (each changes the window's title), the focus moved, and a page done loading
// (WebKit's and Chromium's AXLoadComplete, which the SDK has no constant for: Chromium builds
// its pages' elements only after AXManualAccessibility, a moment after the first reading).
CFStringRef const kSiteNotifications[] = {kAXFocusedWindowChangedNotification,
                                          kAXTitleChangedNotification, CFSTR("AXLoadComplete")};

// An element of another application, held.
class HeldElement {
public:
    explicit HeldElement(AXUIElementRef element) : element_(element) {
        if (element_) CFRetain(element_);
    }
    HeldElement(const HeldElement& other) : HeldElement(other.element_) {}
    HeldElement(HeldElement&& other) noexcept : element_(std::exchange(other.element_, nullptr)) {}
    HeldElement& operator=(HeldElement other) noexcept {
        std::swap(element_, other.element_);
        return *this;
    }
    ~HeldElement() {
        if (element_) CFRelease(element_);
    }
    AXUIElementRef get() const { return element_; }

private:
    AXUIElementRef element_ = nullptr;
};

std::optional<HeldElement> elementOf(CFTypeRef value) {
    if (!value || CFGetTypeID(value) != AXUIElementGetTypeID()) return std::nullopt;
    return HeldElement(static_cast<AXUIElementRef>(value));
}

std::string textOf(CFTypeRef value) {
    if (!value || CFGetTypeID(value) != CFStringGetTypeID()) return {};
    return toString((__bridge NSString*)value);
}

// A browser's elements as siteOfFocusedWindow walks them: each question one round trip, the
// role asked with the parent or the children in the same message.
class AXTree {
public:
    struct Up {
        bool answered = false;
        std::string role;
        std::optional<HeldElement> parent;
    };
    struct Down {
        bool answered = false;
        std::string role;
        std::vector<HeldElement> children;
    };

    Up up(const HeldElement& element) {
        Up up;
        CFArrayRef values = copyRoleAnd(element, kAXParentAttribute, up.answered, up.role);
        if (!values) return up;
        up.parent = elementOf(CFArrayGetValueAtIndex(values, 1));
        CFRelease(values);
        return up;
    }
    Down down(const HeldElement& element) {
        Down down;
        CFArrayRef values = copyRoleAnd(element, kAXChildrenAttribute, down.answered, down.role);
        if (!values) return down;
        CFTypeRef children = CFArrayGetValueAtIndex(values, 1);
        if (children && CFGetTypeID(children) == CFArrayGetTypeID()) {
            const auto list = static_cast<CFArrayRef>(children);
            const CFIndex count = CFArrayGetCount(list);
            down.children.reserve(static_cast<std::size_t>(count));
            for (CFIndex index = 0; index < count; ++index) {
                if (auto child = elementOf(CFArrayGetValueAtIndex(list, index))) {
                    down.children.push_back(std::move(*child));
                }
            }
        }
        CFRelease(values);
        return down;
    }
    // Safari and Chromium say the address as a URL, a string would do as well.
    std::optional<std::string> address(const HeldElement& element) {
        CFTypeRef value = nullptr;
        if (AXUIElementCopyAttributeValue(element.get(), kAXURLAttribute, &value) !=
                kAXErrorSuccess ||
            !value) {
            return std::nullopt;
        }
        std::optional<std::string> text;
        if (CFGetTypeID(value) == CFURLGetTypeID()) {
            text = textOf(CFURLGetString(static_cast<CFURLRef>(value)));
        } else if (CFGetTypeID(value) == CFStringGetTypeID()) {
            text = textOf(value);
        }
        CFRelease(value);
        return text;
    }

private:
    // The role and one more attribute in one message; nullptr, with `answered` false, when the
    // application did not answer (frozen, or the element is gone). An attribute the element
    // lacks comes back as an error value in its place, which the callers take as absent.
    static CFArrayRef copyRoleAnd(const HeldElement& element, CFStringRef attribute, bool& answered,
                                  std::string& role) {
        NSArray* attributes =
            @[ (__bridge NSString*)kAXRoleAttribute, (__bridge NSString*)attribute ];
        CFArrayRef values = nullptr;
        answered =
            AXUIElementCopyMultipleAttributeValues(element.get(), (__bridge CFArrayRef)attributes,
                                                   0, &values) == kAXErrorSuccess &&
            values;
        if (!answered) return nullptr;
        if (CFArrayGetCount(values) < 2) {
            CFRelease(values);
            answered = false;
            return nullptr;
        }
        role = textOf(CFArrayGetValueAtIndex(values, 0));
        return values;
    }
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
    Observation(TextFocusCache& focusCache, PageSiteCache& siteCache)
        : cache(focusCache), sites(siteCache) {}

    TextFocusCache& cache;
    PageSiteCache& sites;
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

    // For a browser in front: its page's site is read again once the notifications that came
    // together have been told (one reading for a burst of them), and the window it was read in.
    bool observedBrowser = false;
    CFRunLoopSourceRef siteRead = nullptr;
    std::optional<HeldElement> siteWindow;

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
        CFRunLoopSourceContext readContext = {};
        readContext.info = this;
        readContext.perform = &performSiteRead;
        siteRead = CFRunLoopSourceCreate(kCFAllocatorDefault, 0, &readContext);
        if (siteRead) CFRunLoopAddSource(CFRunLoopGetCurrent(), siteRead, kCFRunLoopDefaultMode);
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
                if (siteRead) {
                    CFRunLoopRemoveSource(runLoop, siteRead, kCFRunLoopDefaultMode);
                    CFRelease(siteRead);
                    siteRead = nullptr;
                }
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
        AXError error = AXObserverCreate(frontmost.pid, &notified, &observer);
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
        // A browser that tells none of them still has its site read at each focus change.
        if (frontmost.browser) {
            observedBrowser = true;
            for (CFStringRef notification : kSiteNotifications) {
                AXObserverAddNotification(observer, application, notification, this);
            }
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
        // Read after this returns, so the focus's answer is kept first.
        askForSite();
        return kAXErrorSuccess;
    }

    void stopObserving() {
        if (observer) {
            CFRunLoopRemoveSource(CFRunLoopGetCurrent(), AXObserverGetRunLoopSource(observer),
                                  kCFRunLoopDefaultMode);
            if (application) {
                AXObserverRemoveNotification(observer, application,
                                             kAXFocusedUIElementChangedNotification);
                if (observedBrowser) {
                    for (CFStringRef notification : kSiteNotifications) {
                        AXObserverRemoveNotification(observer, application, notification);
                    }
                }
            }
            CFRelease(observer);
            observer = nullptr;
        }
        if (application) {
            CFRelease(application);
            application = nullptr;
        }
        observedPid = 0;
        observedBrowser = false;
        siteWindow.reset();
        cache.forget();
        sites.forget();
    }

    static void notified(AXObserverRef, AXUIElementRef element, CFStringRef notification,
                         void* refcon) {
        auto* observation = static_cast<Observation*>(refcon);
        if (!notification) return;
        if (CFEqual(notification, kAXFocusedUIElementChangedNotification)) {
            if (element) observation->tell(element);
            observation->askForSite();
        } else if (CFEqual(notification, kAXTitleChangedNotification)) {
            // Every element's title tells here (a background tab's among them): only the
            // window the site was read in, when it is known, makes it worth reading again.
            const auto& window = observation->siteWindow;
            if (!window || (element && CFEqual(element, window->get()))) {
                observation->askForSite();
            }
        } else {
            observation->askForSite();
        }
    }

    void askForSite() {
        if (observedBrowser && siteRead) CFRunLoopSourceSignal(siteRead);
    }

    // The Foundation objects a reading makes (the attribute lists, the strings read) go with
    // it: this thread has no pool of its own that would ever drain.
    static void performSiteRead(void* info) {
        @autoreleasepool {
            static_cast<Observation*>(info)->readSite();
        }
    }

    // The focused window and element in one message, then the page's site from them; nothing
    // kept when the browser does not answer in time, so no arrow is decided by an old site.
    void readSite() {
        if (!observer || !observedBrowser || !application) return;
        NSArray* attributes = @[
            (__bridge NSString*)kAXFocusedWindowAttribute,
            (__bridge NSString*)kAXFocusedUIElementAttribute
        ];
        CFArrayRef values = nullptr;
        std::optional<HeldElement> window;
        std::optional<HeldElement> focused;
        if (AXUIElementCopyMultipleAttributeValues(application, (__bridge CFArrayRef)attributes, 0,
                                                   &values) == kAXErrorSuccess &&
            values) {
            if (CFArrayGetCount(values) >= 2) {
                window = elementOf(CFArrayGetValueAtIndex(values, 0));
                focused = elementOf(CFArrayGetValueAtIndex(values, 1));
            }
            CFRelease(values);
        }
        if (window) AXUIElementSetMessagingTimeout(window->get(), kMessagingTimeoutSeconds);
        if (focused) AXUIElementSetMessagingTimeout(focused->get(), kMessagingTimeoutSeconds);
        AXTree tree;
        sites.store(observedPid, siteOfFocusedWindow(tree, focused, window));
        siteWindow = std::move(window);
    }

    void tell(AXUIElementRef element) {
        AXUIElementSetMessagingTimeout(element, kMessagingTimeoutSeconds);
        cache.store(observedPid, isTextInput(factsOf(element)));
    }
};

FocusedTextWatch::FocusedTextWatch()
    : observation_(std::make_unique<Observation>(cache_, sites_)) {}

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
            const std::string identifier = toString(running.bundleIdentifier);
            frontmost.chromiumBrowser = isChromiumBrowser(identifier);
            frontmost.browser = isBrowser(identifier);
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
