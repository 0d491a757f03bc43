// What the macOS backend asks of Quartz and the application kit, each said once, in the figures
// of Apple's documentation: the event tap and what it reads of an event, the click it posts, the
// window list it asks for, the activation policy, the status item, its menu and the message
// panel; and the flip between the core's display space and the application kit's screen space.
// Plain C++, so that the backend's own test holds these figures on every system; the .mm files
// use them, and tie each one the SDK states at compile time to the SDK's own constant.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

// --- The event tap ----------------------------------------------------------------------

// Quartz's numbers of the event types the backend meets (CGEventType).
inline constexpr std::uint32_t kEventLeftMouseDown = 1;
inline constexpr std::uint32_t kEventLeftMouseUp = 2;
inline constexpr std::uint32_t kEventMouseMoved = 5;
inline constexpr std::uint32_t kEventKeyDown = 10;
// Not events: the tap was switched off, by the system for a callback that answered too late, or
// by the user's input while secure input is on (a password field).
inline constexpr std::uint32_t kEventTapDisabledByTimeout = 0xFFFFFFFE;
inline constexpr std::uint32_t kEventTapDisabledByUserInput = 0xFFFFFFFF;

// One tap for the login session (kCGSessionEventTap), ahead of the session's other taps
// (kCGHeadInsertEventTap), an active filter that may swallow what it is handed
// (kCGEventTapOptionDefault).
inline constexpr std::uint32_t kTapLocation = 1;
inline constexpr std::uint32_t kTapPlacement = 0;
inline constexpr std::uint32_t kTapOptions = 0;
// Left-button downs and key-downs, nothing else. Fixed when the tap is made: the tap goes on
// hearing mouse-downs while no teaching click is awaited, and the core passes those.
inline constexpr std::uint64_t kTapEventMask =
    (std::uint64_t{1} << kEventLeftMouseDown) | (std::uint64_t{1} << kEventKeyDown);
// The tap's run-loop source goes on the main run loop with the default order.
inline constexpr long kTapSourceOrder = 0;

// The arrows' virtual key codes (kVK_LeftArrow, kVK_RightArrow of the Carbon headers, which the
// backend does not import).
inline constexpr std::int64_t kLeftArrowKeyCode = 123;
inline constexpr std::int64_t kRightArrowKeyCode = 124;

// The modifier bits of an event's flag word (CGEventFlags). Caps Lock, the numeric-pad and fn
// bits an arrow key carries of itself, Help and non-coalesced are none of them.
inline constexpr std::uint64_t kShiftFlag = 0x20000;
inline constexpr std::uint64_t kControlFlag = 0x40000;
inline constexpr std::uint64_t kOptionFlag = 0x80000;
inline constexpr std::uint64_t kCommandFlag = 0x100000;

// What the tap callback makes of an event type.
enum class TapEventKind { keyDown, leftMouseDown, switchedOff, other };

constexpr TapEventKind tapEventKind(std::uint32_t type) {
    switch (type) {
        case kEventKeyDown:
            return TapEventKind::keyDown;
        case kEventLeftMouseDown:
            return TapEventKind::leftMouseDown;
        case kEventTapDisabledByTimeout:
        case kEventTapDisabledByUserInput:
            return TapEventKind::switchedOff;
        default:
            return TapEventKind::other;
    }
}

// The arrow a key-down's key code is; nothing for any other key, which passes untold.
constexpr std::optional<Arrow> arrowOfKeyCode(std::int64_t keyCode) {
    if (keyCode == kLeftArrowKeyCode) return Arrow::left;
    if (keyCode == kRightArrowKeyCode) return Arrow::right;
    return std::nullopt;
}

constexpr Modifiers modifiersOfFlags(std::uint64_t flags) {
    Modifiers modifiers;
    modifiers.shift = (flags & kShiftFlag) != 0;
    modifiers.control = (flags & kControlFlag) != 0;
    modifiers.option = (flags & kOptionFlag) != 0;
    modifiers.command = (flags & kCommandFlag) != 0;
    return modifiers;
}

// --- The click and the pointer ------------------------------------------------------------

// The click that replaces an arrow, and the move that puts the pointer back: events of a fresh
// source in the HID system's state (kCGEventSourceStateHIDSystemState), with the left button
// (kCGMouseButtonLeft), posted where the hardware's events enter the system (kCGHIDEventTap), as
// the user's own clicks would.
inline constexpr std::int32_t kClickSourceState = 1;
inline constexpr std::uint32_t kClickButton = 0;
inline constexpr std::uint32_t kClickPostLocation = 0;

// The mouse event field that counts the clicks of a run (kCGMouseEventClickState): 1 for a
// single click, 2 for the second of a double click. Applications read it, not the time between
// clicks, to tell a double click.
inline constexpr std::uint32_t kClickStateField = 1;

// One event of the click, as posted: its type, and the click count it carries (none for a move).
struct PostedMouseEvent {
    std::uint32_t type = 0;
    std::optional<std::int64_t> clickState;
    friend bool operator==(const PostedMouseEvent&, const PostedMouseEvent&) = default;
};

// The click that replaces an arrow, as a person's click reaches the window server: the pointer
// moves onto the button first, so a button that reacts only under a hovering pointer (one drawn
// on hover, one whose tracking area must be entered) takes the press; then the press and the
// release, each a single click. Every click says 1, however quickly they follow each other: a
// held arrow turns pages one at a time and is never read as a double or triple click.
inline constexpr PostedMouseEvent kClickSequence[] = {
    {kEventMouseMoved, std::nullopt},
    {kEventLeftMouseDown, 1},
    {kEventLeftMouseUp, 1},
};

// --- The window list ----------------------------------------------------------------------

// kCGWindowListOptionOnScreenOnly | kCGWindowListExcludeDesktopElements: the windows on screen
// now, without desktop icons or backdrop; relative to kCGNullWindowID, the whole list.
inline constexpr std::uint32_t kWindowListOptions = (1 << 0) | (1 << 4);
inline constexpr std::uint32_t kWindowListRelativeTo = 0;

// --- The application ----------------------------------------------------------------------

// NSApplicationActivationPolicyAccessory: no Dock icon and no menu bar of its own, set as
// launching finishes, before the core's delegate hears of it.
inline constexpr long kActivationPolicy = 1;

// --- The status item and its menu ---------------------------------------------------------

// NSSquareStatusItemLength: as wide as the menu bar is tall.
inline constexpr double kStatusItemLength = -2;
// The icon: this system symbol (macOS 11 on), drawn as a template image, in the menu bar's own
// colours, light or dark. Its accessibility description is the name the core gives the icon.
inline constexpr std::string_view kStatusSymbolName = "book.pages";
inline constexpr bool kStatusSymbolIsTemplate = true;
// The button's title instead when the system has no such symbol.
inline constexpr std::string_view kStatusFallbackTitle = "L↔";
// Off, so that an entry is enabled exactly as the core says: with automatic enabling the menu
// would decide from each item's target and action instead.
inline constexpr bool kMenuAutoenablesItems = false;

// --- The message panel --------------------------------------------------------------------

// A colour by its components, 0 to 1.
struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Colour&, const Colour&) = default;
};

enum class FontWeight { regular, medium, semibold, bold };
enum class TextAlignment { left, center, right };

// The panel's content rectangle: the seam's size, placed later.
inline constexpr Rect kPanelContentRect{0, 0, kMessagePanelWidth, kMessagePanelHeight};
// NSWindowStyleMaskNonactivatingPanel alone: borderless, and showing it never activates the
// agent.
inline constexpr std::uint64_t kPanelStyleMask = 1 << 7;
inline constexpr std::uint64_t kPanelBacking = 2;  // NSBackingStoreBuffered
inline constexpr bool kPanelDefer = false;
// NSFloatingWindowLevel: above ordinary windows.
inline constexpr long kPanelLevel = 3;
// NSWindowCollectionBehaviorCanJoinAllSpaces | NSWindowCollectionBehaviorFullScreenAuxiliary:
// on every space, and beside a full-screen application too.
inline constexpr std::uint64_t kPanelCollectionBehavior = (1 << 0) | (1 << 8);
inline constexpr bool kPanelOpaque = false;
inline constexpr Colour kPanelBackground{0, 0, 0, 0.84};
inline constexpr bool kPanelHasShadow = true;
// Clicks go through to whatever lies beneath.
inline constexpr bool kPanelIgnoresMouseEvents = true;
// Stays up while another application is active, which is always: the agent never is.
inline constexpr bool kPanelHidesOnDeactivate = false;

// The label: white, 16 point system font, semibold, centred on at most two lines.
inline constexpr Colour kLabelTextColour{1, 1, 1, 1};
inline constexpr double kLabelFontSize = 16;
inline constexpr FontWeight kLabelFontWeight = FontWeight::semibold;
inline constexpr TextAlignment kLabelAlignment = TextAlignment::center;
inline constexpr int kLabelMaximumLines = 2;
// Laid out by its constraints alone: to the content view's leading edge plus 18, its trailing
// edge less 18, centred vertically.
inline constexpr bool kLabelTranslatesAutoresizingMask = false;
inline constexpr double kLabelLeading = 18;
inline constexpr double kLabelTrailing = -18;
inline constexpr double kLabelCenterY = 0;
// The width the label breaks its lines at, the one its constraints give it: its height is then
// known before layout, and the panel never grows to fit a long text.
inline constexpr double kLabelWrapWidth = kMessagePanelWidth - kLabelLeading + kLabelTrailing;

// --- Screen space -------------------------------------------------------------------------

// The core's display space has its origin at the top-left corner of the main display (the one
// with the menu bar) and y down; the application kit's screen space has it at that display's
// bottom-left corner and y up. The same rectangle in the other space, given that display's
// height; the flip is its own inverse. A rectangle given with a negative size comes back with a
// positive one.
constexpr Rect flipScreenSpace(const Rect& r, double mainDisplayHeight) {
    const double width = r.width < 0 ? -r.width : r.width;
    const double height = r.height < 0 ? -r.height : r.height;
    const double minX = r.width < 0 ? r.x + r.width : r.x;
    const double minY = r.height < 0 ? r.y + r.height : r.y;
    return {minX, mainDisplayHeight - (minY + height), width, height};
}

}  // namespace lumart::macos
