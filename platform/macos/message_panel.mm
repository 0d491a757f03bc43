// The panel and its label, set up once as mac_values.h says.
#include "platform/macos/message_panel.h"

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"
#include "platform/macos/mac_values.h"

namespace lumart::macos {

// The figures of mac_values.h are the SDK's.
static_assert(kPanelStyleMask == NSWindowStyleMaskNonactivatingPanel);
static_assert(kPanelBacking == NSBackingStoreBuffered);
static_assert(kPanelLevel == NSFloatingWindowLevel);
static_assert(kPanelCollectionBehavior == (NSWindowCollectionBehaviorCanJoinAllSpaces |
                                           NSWindowCollectionBehaviorFullScreenAuxiliary));

namespace {

// Black and white by their own names, so the panel's colours are the system's; anything else in
// sRGB.
NSColor* toNSColor(Colour colour) {
    if (colour.red == 0 && colour.green == 0 && colour.blue == 0)
        return colour.alpha == 1 ? [NSColor blackColor]
                                 : [[NSColor blackColor] colorWithAlphaComponent:colour.alpha];
    if (colour.red == 1 && colour.green == 1 && colour.blue == 1)
        return colour.alpha == 1 ? [NSColor whiteColor]
                                 : [[NSColor whiteColor] colorWithAlphaComponent:colour.alpha];
    return [NSColor colorWithSRGBRed:colour.red
                               green:colour.green
                                blue:colour.blue
                               alpha:colour.alpha];
}

// By name: the weights are the application kit's constants, not figures it documents.
NSFontWeight toNSFontWeight(FontWeight weight) {
    switch (weight) {
        case FontWeight::regular:
            return NSFontWeightRegular;
        case FontWeight::medium:
            return NSFontWeightMedium;
        case FontWeight::semibold:
            return NSFontWeightSemibold;
        case FontWeight::bold:
            return NSFontWeightBold;
    }
    return NSFontWeightRegular;
}

// By name: the raw value of centred differs between Apple silicon and Intel.
NSTextAlignment toNSTextAlignment(TextAlignment alignment) {
    switch (alignment) {
        case TextAlignment::left:
            return NSTextAlignmentLeft;
        case TextAlignment::center:
            return NSTextAlignmentCenter;
        case TextAlignment::right:
            return NSTextAlignmentRight;
    }
    return NSTextAlignmentNatural;
}

// The height of the display with the menu bar, the one both spaces count from, or nothing
// without a screen.
std::optional<double> mainDisplayHeight() {
    NSScreen* first = [NSScreen screens].firstObject;
    if (!first) return std::nullopt;
    return first.frame.size.height;
}

NSTextField* makeLabel() {
    // A label made with labelWithString: keeps to one line whatever its line limit, and some of
    // the messages need two at the panel's width. This one wraps, up to the limit; a text longer
    // still ends its last line with an ellipsis. It is as static as the other: not editable, and
    // not selectable either.
    NSTextField* label = [NSTextField wrappingLabelWithString:@""];
    label.selectable = NO;
    label.cell.truncatesLastVisibleLine = YES;
    label.textColor = toNSColor(kLabelTextColour);
    label.font = [NSFont systemFontOfSize:kLabelFontSize weight:toNSFontWeight(kLabelFontWeight)];
    label.alignment = toNSTextAlignment(kLabelAlignment);
    label.maximumNumberOfLines = kLabelMaximumLines;
    label.translatesAutoresizingMaskIntoConstraints = kLabelTranslatesAutoresizingMask;
    label.preferredMaxLayoutWidth = kLabelWrapWidth;
    return label;
}

}  // namespace

struct MacMessagePanel::Views {
    NSPanel* panel = nil;
    NSTextField* label = nil;
};

MacMessagePanel::MacMessagePanel() : views_(std::make_unique<Views>()) {
    NSPanel* panel =
        [[NSPanel alloc] initWithContentRect:toNSRect(kPanelContentRect)
                                   styleMask:static_cast<NSWindowStyleMask>(kPanelStyleMask)
                                     backing:static_cast<NSBackingStoreType>(kPanelBacking)
                                       defer:kPanelDefer];
    panel.level = kPanelLevel;
    panel.collectionBehavior = static_cast<NSWindowCollectionBehavior>(kPanelCollectionBehavior);
    panel.opaque = kPanelOpaque;
    panel.backgroundColor = toNSColor(kPanelBackground);
    panel.hasShadow = kPanelHasShadow;
    panel.ignoresMouseEvents = kPanelIgnoresMouseEvents;
    panel.hidesOnDeactivate = kPanelHidesOnDeactivate;

    NSTextField* label = makeLabel();
    // Constraints hold only a view that is in the hierarchy already.
    if (NSView* content = panel.contentView) {
        [content addSubview:label];
        [NSLayoutConstraint activateConstraints:@[
            [label.leadingAnchor constraintEqualToAnchor:content.leadingAnchor
                                                constant:kLabelLeading],
            [label.trailingAnchor constraintEqualToAnchor:content.trailingAnchor
                                                 constant:kLabelTrailing],
            [label.centerYAnchor constraintEqualToAnchor:content.centerYAnchor
                                                constant:kLabelCenterY],
        ]];
    }
    views_->panel = panel;
    views_->label = label;
}

MacMessagePanel::~MacMessagePanel() = default;

// The application kit's main screen is the one holding the window that is receiving keyboard
// events, not necessarily the one with the menu bar: with several displays the message appears
// where the user is reading. Its visible frame leaves out the menu bar and the Dock.
std::optional<Rect> MacMessagePanel::placementArea() {
    NSScreen* screen = [NSScreen mainScreen];
    const auto height = mainDisplayHeight();
    if (!screen || !height) return std::nullopt;
    return flipScreenSpace(toRect(screen.visibleFrame), *height);
}

void MacMessagePanel::show(std::string_view text, std::optional<Rect> frame) {
    NSPanel* panel = views_->panel;
    views_->label.stringValue = toNSString(text);
    if (frame) {
        if (const auto height = mainDisplayHeight()) {
            const Rect placed = flipScreenSpace(*frame, *height);
            [panel setFrameOrigin:NSMakePoint(placed.x, placed.y)];
        }
    }
    [panel orderFrontRegardless];
}

void MacMessagePanel::hide() { [views_->panel orderOut:nil]; }

}  // namespace lumart::macos
