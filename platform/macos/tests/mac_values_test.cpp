// What the macOS backend asks of Quartz and the application kit, held to the figures the agent
// has always used: the event tap and how it reads an event, the click and the events it is made
// of, the window list, the activation policy, the status item, its menu, the message panel and
// its label, and where the panel lands on the Mac's screens. Each figure is written out here
// rather than read from the backend, so a changed value fails.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/macos/mac_values.h"

namespace lumart::macos {
namespace {

TEST(MacValues, TheTapTheClickAndTheWindowList) {
    struct Figure {
        const char* name;
        std::uint64_t value;
        std::uint64_t expected;
    };
    const std::vector<Figure> figures = {
        {"tap location (kCGSessionEventTap)", kTapLocation, 1},
        {"tap placement (kCGHeadInsertEventTap)", kTapPlacement, 0},
        {"tap options (kCGEventTapOptionDefault)", kTapOptions, 0},
        {"tap mask: left-mouse-down and key-down", kTapEventMask, (1u << 1) | (1u << 10)},
        {"run-loop source order", std::uint64_t(kTapSourceOrder), 0},
        {"click source (kCGEventSourceStateHIDSystemState)", std::uint64_t(kClickSourceState), 1},
        {"click button (kCGMouseButtonLeft)", kClickButton, 0},
        {"click posted at (kCGHIDEventTap)", kClickPostLocation, 0},
        {"left-mouse-up", kEventLeftMouseUp, 2},
        {"mouse-moved", kEventMouseMoved, 5},
        {"window list: on screen only, no desktop elements", kWindowListOptions, 1 + 16},
        {"window list relative to (kCGNullWindowID)", kWindowListRelativeTo, 0},
        {"activation policy (accessory)", std::uint64_t(kActivationPolicy), 1},
    };
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.value, f.expected);
    }
}

// The click as a person's: the pointer onto the button, then one press and one release, each
// counted as a single click. The sequence is fixed, so the tenth click of a held arrow says 1
// as the first did, and no reader sees a double click.
TEST(MacClick, AMoveThenAPressAndAReleaseEachASingleClick) {
    EXPECT_EQ(kClickStateField, 1u);  // kCGMouseEventClickState
    struct Expected {
        const char* name;
        std::uint32_t type;
        std::optional<std::int64_t> clickState;
    };
    const std::vector<Expected> expected = {
        {"mouse-moved, no click count", 5, std::nullopt},
        {"left-mouse-down, click state 1", 1, 1},
        {"left-mouse-up, click state 1", 2, 1},
    };
    ASSERT_EQ(std::size(kClickSequence), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(kClickSequence[i].type, expected[i].type);
        EXPECT_EQ(kClickSequence[i].clickState, expected[i].clickState);
    }
}

TEST(MacTapEvents, EachEventTypeTheTapMeets) {
    struct Case {
        std::uint32_t type;
        TapEventKind kind;
    };
    const std::vector<Case> cases = {
        {10, TapEventKind::keyDown},
        {1, TapEventKind::leftMouseDown},
        {0xFFFFFFFE, TapEventKind::switchedOff},  // by timeout
        {0xFFFFFFFF, TapEventKind::switchedOff},  // by user input
        {11, TapEventKind::other},                // key-up
        {2, TapEventKind::other},                 // left-mouse-up
        {3, TapEventKind::other},                 // right-mouse-down
        {12, TapEventKind::other},                // flags changed
        {0, TapEventKind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(tapEventKind(c.type), c.kind);
    }
}

TEST(MacTapEvents, OnlyTheTwoArrowKeyCodesAreArrows) {
    EXPECT_EQ(arrowOfKeyCode(123), Arrow::left);
    EXPECT_EQ(arrowOfKeyCode(124), Arrow::right);
    for (std::int64_t other : {0, 49, 115, 119, 121, 122, 125, 126, 127, 123 + 256, -123})
        EXPECT_EQ(arrowOfKeyCode(other), std::nullopt) << other;
}

TEST(MacTapEvents, TheModifiersOfAFlagWord) {
    struct Case {
        const char* name;
        std::uint64_t flags;
        Modifiers modifiers;
    };
    constexpr std::uint64_t kCapsLock = 0x10000, kNumericPad = 0x200000, kHelp = 0x400000,
                            kFn = 0x800000, kNonCoalesced = 0x100;
    const std::vector<Case> cases = {
        {"none", 0, {}},
        {"Shift", 0x20000, {.shift = true}},
        {"Control", 0x40000, {.control = true}},
        {"Option", 0x80000, {.option = true}},
        {"Command", 0x100000, {.command = true}},
        {"Shift and Command", 0x120000, {.shift = true, .command = true}},
        {"all four", 0x1E0000, {true, true, true, true}},
        // What a bare arrow carries of itself, with Caps Lock on.
        {"Caps Lock, numeric pad, fn, non-coalesced",
         kCapsLock | kNumericPad | kFn | kNonCoalesced,
         {}},
        {"Help", kHelp, {}},
        {"Option with the arrow's own bits", 0x80000 | kNumericPad | kFn, {.option = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modifiersOfFlags(c.flags), c.modifiers);
    }
}

TEST(MacValues, TheStatusItemIsASquareBookOrItsFallbackTitle) {
    EXPECT_EQ(kStatusItemLength, -2);  // NSSquareStatusItemLength
    EXPECT_EQ(kStatusSymbolName, "book.pages");
    EXPECT_TRUE(kStatusSymbolIsTemplate);
    EXPECT_EQ(kStatusFallbackTitle, "L↔");
    EXPECT_FALSE(kMenuAutoenablesItems);
}

TEST(MacValues, EachFigureOfThePanelAndItsLabel) {
    struct Figure {
        const char* name;
        double value;
        double expected;
    };
    const std::vector<Figure> figures = {
        {"content x", kPanelContentRect.x, 0},
        {"content y", kPanelContentRect.y, 0},
        {"content width", kPanelContentRect.width, 440},
        {"content height", kPanelContentRect.height, 72},
        {"style mask (NSWindowStyleMaskNonactivatingPanel)", double(kPanelStyleMask), 128},
        {"backing (NSBackingStoreBuffered)", double(kPanelBacking), 2},
        {"deferred", double(kPanelDefer), 0},
        {"level (NSFloatingWindowLevel)", double(kPanelLevel), 3},
        {"collection behaviour (all spaces | full-screen auxiliary)",
         double(kPanelCollectionBehavior), 1 + 256},
        {"opaque", double(kPanelOpaque), 0},
        {"shadow", double(kPanelHasShadow), 1},
        {"ignores mouse events", double(kPanelIgnoresMouseEvents), 1},
        {"hides on deactivate", double(kPanelHidesOnDeactivate), 0},
        {"font size", kLabelFontSize, 16},
        {"maximum lines", double(kLabelMaximumLines), 2},
        {"translates autoresizing mask", double(kLabelTranslatesAutoresizingMask), 0},
        {"leading", kLabelLeading, 18},
        {"trailing", kLabelTrailing, -18},
        {"centre y", kLabelCenterY, 0},
        {"wrap width", kLabelWrapWidth, 404},
    };
    for (const Figure& f : figures) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.value, f.expected);
    }
    EXPECT_EQ(kPanelBackground, (Colour{0, 0, 0, 0.84}));
    EXPECT_EQ(kLabelTextColour, (Colour{1, 1, 1, 1}));
    EXPECT_EQ(kLabelFontWeight, FontWeight::semibold);
    EXPECT_EQ(kLabelAlignment, TextAlignment::center);
}

// The panel as the user has always seen it on a Mac: centred on the main screen's visible frame
// (the screen less the menu bar and the Dock), its top edge 26 points under the frame's top. The
// backend hands the core that frame in display space, the core places the panel there
// ({midX - 220, minY + 26, 440, 72}, written out below), and the backend gives the application
// kit the origin of that frame in its own space.
TEST(MacScreenSpace, ThePanelLandsCentredJustUnderTheTopOfTheVisibleFrame) {
    struct Case {
        const char* name;
        double mainDisplayHeight;
        Rect visibleFrame;  // the application kit's screen space
        Rect area;          // display space
        Rect panelFrame;    // display space, as the core places it in `area`
        Point origin;       // the application kit's screen space
    };
    const std::vector<Case> cases = {
        {"one display, the Dock below",
         982,
         {0, 60, 1512, 885},
         {0, 37, 1512, 885},
         {536, 63, 440, 72},
         {536, 847}},
        {"one display, the Dock on the left",
         982,
         {80, 0, 1432, 945},
         {80, 37, 1432, 945},
         {576, 63, 440, 72},
         {576, 847}},
        {"a display above the menu bar's",
         900,
         {-240, 900, 1920, 1055},
         {-240, -1055, 1920, 1055},
         {500, -1029, 440, 72},
         {500, 1857}},
        {"a display to the right, lower",
         900,
         {1440, -200, 1280, 999},
         {1440, 101, 1280, 999},
         {1860, 127, 440, 72},
         {1860, 701}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flipScreenSpace(c.visibleFrame, c.mainDisplayHeight), c.area);
        const Rect placed = flipScreenSpace(c.panelFrame, c.mainDisplayHeight);
        EXPECT_EQ((Point{placed.x, placed.y}), c.origin);
        EXPECT_EQ(placed.width, 440);
        EXPECT_EQ(placed.height, 72);
        // Where it was placed before the core spoke in display space: from the visible frame's
        // top, in the application kit's own space.
        EXPECT_EQ(c.origin.y, c.visibleFrame.y + c.visibleFrame.height - 72 - 26);
    }
}

TEST(MacScreenSpace, TheFlipIsItsOwnInverseAndReadsNegativeSizesAsQuartzDoes) {
    struct Case {
        const char* name;
        Rect rect;
        double height;
        Rect flipped;
    };
    const std::vector<Case> cases = {
        {"the whole display", {0, 0, 1440, 900}, 900, {0, 0, 1440, 900}},
        {"a strip at the top", {0, 0, 1440, 25}, 900, {0, 875, 1440, 25}},
        {"beside the display", {-1920, 100, 1920, 1080}, 900, {-1920, -280, 1920, 1080}},
        {"a negative size", {10, 20, -5, -10}, 100, {5, 80, 5, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flipScreenSpace(c.rect, c.height), c.flipped);
        EXPECT_EQ(
            flipScreenSpace(c.flipped, c.height),
            (Rect{rectMinX(c.rect), rectMinY(c.rect), rectWidth(c.rect), rectHeight(c.rect)}));
    }
}

}  // namespace
}  // namespace lumart::macos
