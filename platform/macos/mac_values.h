// What the macOS backend asks of the application kit for the status item, its menu and the
// message panel, each said once, in the figures of Apple's documentation, and the flip between
// the core's display space and the application kit's screen space. Plain C++, so that the
// backend's own test holds these figures on every system; status_menu.mm and message_panel.mm
// use them, and tie each one the SDK states at compile time to the SDK's own constant.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace lumart::macos {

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
