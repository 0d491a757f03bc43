// The tap and its source on the main run loop. The tap callback is the one place a CGEventRef
// meets the core: a key-down is read for its key code first, and only an arrow is read further
// and told to the core; the core's answer becomes the very same CGEventRef, or NULL with the
// click posted from the main queue once the callback has returned.
#include "platform/macos/event_tap.h"

#import <ApplicationServices/ApplicationServices.h>
#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CoreGraphics.h>
#import <dispatch/dispatch.h>

#include "platform/macos/clicks.h"
#include "platform/macos/mac_values.h"

namespace lumart::macos {

// The figures of mac_values.h are the SDK's.
static_assert(kTapLocation == kCGSessionEventTap);
static_assert(kTapPlacement == kCGHeadInsertEventTap);
static_assert(kTapOptions == kCGEventTapOptionDefault);
static_assert(kTapEventMask ==
              (CGEventMaskBit(kCGEventLeftMouseDown) | CGEventMaskBit(kCGEventKeyDown)));
static_assert(kEventKeyDown == kCGEventKeyDown);
static_assert(kEventLeftMouseDown == kCGEventLeftMouseDown);
static_assert(kEventTapDisabledByTimeout == kCGEventTapDisabledByTimeout);
static_assert(kEventTapDisabledByUserInput == kCGEventTapDisabledByUserInput);
static_assert(kShiftFlag == kCGEventFlagMaskShift);
static_assert(kControlFlag == kCGEventFlagMaskControl);
static_assert(kOptionFlag == kCGEventFlagMaskAlternate);
static_assert(kCommandFlag == kCGEventFlagMaskCommand);

namespace {

Point toPoint(CGPoint point) { return {point.x, point.y}; }

// The tap's port and its run-loop source, each one reference of what the Create call gave. The
// run loop keeps its own reference to the source; invalidating the port takes the port's source
// off every run loop, so ending the watch needs no removal of its own.
class MacArrowWatch final : public ArrowWatch {
public:
    explicit MacArrowWatch(InputHandler& handler) : handler_(handler) {}
    ~MacArrowWatch() override {
        if (source_) CFRelease(source_);
        if (port_) {
            CGEventTapEnable(port_, false);
            CFMachPortInvalidate(port_);
            CFRelease(port_);
        }
    }
    MacArrowWatch(const MacArrowWatch&) = delete;
    MacArrowWatch& operator=(const MacArrowWatch&) = delete;

    // Makes the tap, with this watch as the callback's user info, and its source, attaches the
    // source and switches the tap on. False when there is no tap or no source; whatever was made
    // then goes with the watch.
    bool start() {
        port_ = CGEventTapCreate(static_cast<CGEventTapLocation>(kTapLocation),
                                 static_cast<CGEventTapPlacement>(kTapPlacement),
                                 static_cast<CGEventTapOptions>(kTapOptions), kTapEventMask,
                                 &tapCallback, this);
        if (!port_) return false;
        source_ = CFMachPortCreateRunLoopSource(kCFAllocatorDefault, port_,
                                                static_cast<CFIndex>(kTapSourceOrder));
        if (!source_) return false;
        CFRunLoopAddSource(CFRunLoopGetMain(), source_, kCFRunLoopCommonModes);
        CGEventTapEnable(port_, true);
        return true;
    }

    void setOn(bool on) override { CGEventTapEnable(port_, on); }
    bool isOn() override { return CGEventTapIsEnabled(port_); }
    // The tap's mask is fixed when it is made and holds left-mouse-downs: there is nothing to
    // switch. A mouse-down it delivers costs the window server next to nothing, and the core
    // passes those it does not need.
    void watchLeftClicks(bool) override {}
    // The tap sees every key-down, and the core decides which arrows to take.
    void wantArrows(WantedArrows) override {}

private:
    static CGEventRef tapCallback(CGEventTapProxy, CGEventType type, CGEventRef event,
                                  void* userInfo) {
        return static_cast<MacArrowWatch*>(userInfo)->tapped(type, event);
    }

    CGEventRef tapped(CGEventType type, CGEventRef event) {
        switch (tapEventKind(type)) {
            case TapEventKind::keyDown:
                return keyDown(event);
            case TapEventKind::leftMouseDown:
                // The click always goes on to whatever lies beneath.
                if (event) handler_.handleEvent(LeftMouseDown{toPoint(CGEventGetLocation(event))});
                return event;
            case TapEventKind::switchedOff:
                // The notice carries no event worth reading, and may carry none at all.
                handler_.handleEvent(WatchSwitchedOff{});
                return event;
            case TapEventKind::other:
                return event;
        }
        return event;
    }

    // Any key but an arrow costs one read of its key code, and no call into the core.
    CGEventRef keyDown(CGEventRef event) {
        if (!event) return event;
        const auto arrow =
            arrowOfKeyCode(CGEventGetIntegerValueField(event, kCGKeyboardEventKeycode));
        if (!arrow) return event;
        const Decision decision = handler_.handleEvent(ArrowKeyDown{
            *arrow, modifiersOfFlags(CGEventGetFlags(event)), toPoint(CGEventGetLocation(event))});
        if (!decision.click) return event;
        // Posted from the main queue after the callback has returned the key-down swallowed,
        // never from inside the callback while the window server holds the key.
        const Point click = *decision.click;
        dispatch_async(dispatch_get_main_queue(), ^{
          postLeftClick(click);
        });
        return NULL;
    }

    InputHandler& handler_;
    CFMachPortRef port_ = nullptr;
    CFRunLoopSourceRef source_ = nullptr;
};

}  // namespace

std::unique_ptr<ArrowWatch> MacInput::watchArrows(InputHandler& handler) {
    auto watch = std::make_unique<MacArrowWatch>(handler);
    if (!watch->start()) return nullptr;
    return watch;
}

std::optional<Point> MacInput::currentPointerLocation() { return pointerLocation(); }

void MacInput::movePointer(Point point) { postPointerMove(point); }

}  // namespace lumart::macos
