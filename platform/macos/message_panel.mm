#include "platform/macos/screens.h"

#import <AppKit/AppKit.h>

#include "platform/macos/cocoa_values.h"

namespace lumart::macos {

// The seam carries the application kit's raw values for the panel; these hold it to the SDK.
static_assert(kWindowStyleMaskNonactivatingPanel == NSWindowStyleMaskNonactivatingPanel);
static_assert(kBackingStoreBuffered == NSBackingStoreBuffered);
static_assert(kCollectionBehaviorCanJoinAllSpaces == NSWindowCollectionBehaviorCanJoinAllSpaces);
static_assert(kCollectionBehaviorFullScreenAuxiliary ==
              NSWindowCollectionBehaviorFullScreenAuxiliary);

namespace {

// Black and white by their own names, so the HUD's colours are the system's; anything else in
// sRGB.
NSColor* toNSColor(Color color) {
    if (color.red == 0 && color.green == 0 && color.blue == 0)
        return color.alpha == 1 ? [NSColor blackColor]
                                : [[NSColor blackColor] colorWithAlphaComponent:color.alpha];
    if (color.red == 1 && color.green == 1 && color.blue == 1)
        return color.alpha == 1 ? [NSColor whiteColor]
                                : [[NSColor whiteColor] colorWithAlphaComponent:color.alpha];
    return [NSColor colorWithSRGBRed:color.red green:color.green blue:color.blue alpha:color.alpha];
}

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

NSWindowLevel toNSWindowLevel(int level) {
    return level == kFloatingWindowLevel ? NSFloatingWindowLevel
                                         : static_cast<NSWindowLevel>(level);
}

class MacLabel final : public Label {
public:
    explicit MacLabel(NSTextField* field) : field_(field) {}
    NSTextField* field() const { return field_; }

    void setTextColor(Color color) override { field_.textColor = toNSColor(color); }
    void setFont(double pointSize, FontWeight weight) override {
        field_.font = [NSFont systemFontOfSize:pointSize weight:toNSFontWeight(weight)];
    }
    void setAlignment(TextAlignment alignment) override {
        field_.alignment = toNSTextAlignment(alignment);
    }
    void setMaximumNumberOfLines(int lines) override { field_.maximumNumberOfLines = lines; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) override {
        field_.translatesAutoresizingMaskIntoConstraints = translates;
    }
    void setStringValue(std::string_view text) override { field_.stringValue = toNSString(text); }
    std::string stringValue() const override { return toString(field_.stringValue); }

private:
    NSTextField* field_;
};

class MacPanel final : public Panel {
public:
    explicit MacPanel(NSPanel* panel) : panel_(panel) {}

    void setLevel(int level) override { panel_.level = toNSWindowLevel(level); }
    void setCollectionBehavior(std::uint64_t behavior) override {
        panel_.collectionBehavior = static_cast<NSWindowCollectionBehavior>(behavior);
    }
    void setOpaque(bool opaque) override { panel_.opaque = opaque; }
    void setBackgroundColor(Color color) override { panel_.backgroundColor = toNSColor(color); }
    void setHasShadow(bool hasShadow) override { panel_.hasShadow = hasShadow; }
    void setIgnoresMouseEvents(bool ignores) override { panel_.ignoresMouseEvents = ignores; }
    void setHidesOnDeactivate(bool hides) override { panel_.hidesOnDeactivate = hides; }
    bool hasContentView() const override { return panel_.contentView != nil; }
    void addSubview(Label& label) override {
        if (auto* mac = dynamic_cast<MacLabel*>(&label))
            [panel_.contentView addSubview:mac->field()];
    }
    void activateLabelConstraints(Label& label, double leading, double trailing,
                                  double centerY) override {
        auto* mac = dynamic_cast<MacLabel*>(&label);
        NSView* content = panel_.contentView;
        if (!mac || !content) return;
        NSTextField* field = mac->field();
        // A wrapping label breaks its lines at this width, the one the constraints give it: its
        // height is then known before layout, and the panel never grows to fit a long text.
        field.preferredMaxLayoutWidth = content.frame.size.width - leading + trailing;
        [NSLayoutConstraint activateConstraints:@[
            [field.leadingAnchor constraintEqualToAnchor:content.leadingAnchor constant:leading],
            [field.trailingAnchor constraintEqualToAnchor:content.trailingAnchor constant:trailing],
            [field.centerYAnchor constraintEqualToAnchor:content.centerYAnchor constant:centerY],
        ]];
    }
    Rect frame() const override { return toRect(panel_.frame); }
    void setFrameOrigin(Point origin) override {
        [panel_ setFrameOrigin:NSMakePoint(origin.x, origin.y)];
    }
    void orderFrontRegardless() override { [panel_ orderFrontRegardless]; }
    void orderOut() override { [panel_ orderOut:nil]; }

private:
    NSPanel* panel_;
};

}  // namespace

std::unique_ptr<Panel> MacScreens::createPanel(Rect contentRect, std::uint64_t styleMask,
                                               int backing, bool defer) {
    NSPanel* panel = [[NSPanel alloc] initWithContentRect:toNSRect(contentRect)
                                                styleMask:static_cast<NSWindowStyleMask>(styleMask)
                                                  backing:static_cast<NSBackingStoreType>(backing)
                                                    defer:defer];
    return std::make_unique<MacPanel>(panel);
}

std::unique_ptr<Label> MacScreens::createLabel(std::string_view text) {
    // A label made with labelWithString: keeps to one line whatever its line limit, and some of
    // the messages need two at the panel's width. This one wraps, up to the limit the HUD sets;
    // a text longer still ends its last line with an ellipsis. It is as static as the other: not
    // editable, and not selectable either.
    NSTextField* field = [NSTextField wrappingLabelWithString:toNSString(text)];
    field.selectable = NO;
    field.cell.truncatesLastVisibleLine = YES;
    return std::make_unique<MacLabel>(field);
}

// AppKit's main screen is the one holding the window that is receiving keyboard events, not
// necessarily the one with the menu bar: with several displays the message appears where the
// user is reading. Its visible frame
// is in the global screen space whose origin is the menu-bar screen's bottom-left corner, the
// space the panel is placed in.
std::optional<Rect> MacScreens::mainScreenVisibleFrame() {
    NSScreen* screen = [NSScreen mainScreen];
    if (!screen) return std::nullopt;
    return toRect(screen.visibleFrame);
}

}  // namespace lumart::macos
