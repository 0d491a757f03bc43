// AppKit as the macOS backend uses it: the application and its delegate, the workspace and
// running applications, the status bar, menus, the panel with its label and constraints,
// colours, fonts, images, screens and the alert.
#pragma once

#include <sys/types.h>

#import <CoreGraphics/CoreGraphics.h>
#import <Foundation/Foundation.h>

// Gives the compiler the classes, protocols and constants that an Objective-C++ caller needs to
// put up a status item with a menu, float a panel, run an alert and ask which application is in
// front. These are declarations only; the behaviour is the system's. Control starts at
// NSApplication: set its delegate, call run, and build the interface once launching has finished.
// The delegates and the menu item's target are weak, so the caller must own those objects. The
// availability marks let clang warn about an API newer than the deployment target.
@class NSMenu;
@class NSMenuItem;
@class NSLayoutConstraint;
@class NSLayoutXAxisAnchor;
@class NSLayoutYAxisAnchor;

// --- Responders and views ---------------------------------------------------------------------

@interface NSResponder : NSObject
@end

@interface NSLayoutAnchor<AnchorType> : NSObject
- (NSLayoutConstraint*)constraintEqualToAnchor:(NSLayoutAnchor<AnchorType>*)anchor
                                      constant:(CGFloat)c;
@end
@interface NSLayoutXAxisAnchor : NSLayoutAnchor <NSLayoutXAxisAnchor*>
@end
@interface NSLayoutYAxisAnchor : NSLayoutAnchor <NSLayoutYAxisAnchor*>
@end

@interface NSLayoutConstraint : NSObject
+ (void)activateConstraints:(NSArray<NSLayoutConstraint*>*)constraints LY_MACOS_INTRODUCED(10.10);
@end

@interface NSView : NSResponder
- (void)addSubview:(NSView*)view;
@property(readonly, strong) NSLayoutXAxisAnchor* leadingAnchor LY_MACOS_INTRODUCED(10.11);
@property(readonly, strong) NSLayoutXAxisAnchor* trailingAnchor LY_MACOS_INTRODUCED(10.11);
@property(readonly, strong) NSLayoutYAxisAnchor* centerYAnchor LY_MACOS_INTRODUCED(10.11);
@property BOOL translatesAutoresizingMaskIntoConstraints;
@end

// --- Colours, fonts, images -------------------------------------------------------------------

@interface NSColor : NSObject <NSCopying>
@property(class, strong, readonly) NSColor* blackColor;
@property(class, strong, readonly) NSColor* whiteColor;
+ (NSColor*)colorWithSRGBRed:(CGFloat)red
                       green:(CGFloat)green
                        blue:(CGFloat)blue
                       alpha:(CGFloat)alpha;
- (NSColor*)colorWithAlphaComponent:(CGFloat)alpha;
@end

typedef CGFloat NSFontWeight;
extern "C" {
extern const NSFontWeight NSFontWeightRegular;
extern const NSFontWeight NSFontWeightMedium;
extern const NSFontWeight NSFontWeightSemibold;
extern const NSFontWeight NSFontWeightBold;
}

@interface NSFont : NSObject <NSCopying>
+ (NSFont*)systemFontOfSize:(CGFloat)fontSize
                     weight:(NSFontWeight)weight LY_MACOS_INTRODUCED(10.11);
@end

@interface NSImage : NSObject <NSCopying>
+ (instancetype)imageWithSystemSymbolName:(NSString*)name
                 accessibilityDescription:(NSString*)description LY_MACOS_INTRODUCED(11.0);
// The `template` property, spelled as its accessors: `template` is a keyword in C++.
- (BOOL)isTemplate;
- (void)setTemplate:(BOOL)isTemplate;
@end

// --- Controls: buttons and text fields --------------------------------------------------------

// Apple silicon uses the iOS numbering: centred is 1 there, 2 on Intel.
typedef NS_ENUM(NSInteger, NSTextAlignment) {
    // Convert from the core's TextAlignment by name, not by cast: its center is 1 and its right is
    // 2, which a cast would swap on Intel.
    NSTextAlignmentLeft = 0,
#if defined(__arm64__) || defined(__aarch64__)
    NSTextAlignmentCenter = 1,
    NSTextAlignmentRight = 2,
#else
    NSTextAlignmentRight = 1,
    NSTextAlignmentCenter = 2,
#endif
    NSTextAlignmentJustified = 3,
    NSTextAlignmentNatural = 4,
};

@interface NSCell : NSObject <NSCopying>
@property BOOL truncatesLastVisibleLine LY_MACOS_INTRODUCED(10.5);
@end

@interface NSControl : NSView
@property(strong) __kindof NSCell* cell;
@property(copy) NSString* stringValue;
@property(strong) NSFont* font;
@property NSTextAlignment alignment;
@end

@interface NSButton : NSControl
@property(copy) NSString* title;
@property(strong) NSImage* image;
@end

@interface NSStatusBarButton : NSButton
@end

@interface NSTextField : NSControl
+ (instancetype)labelWithString:(NSString*)stringValue LY_MACOS_INTRODUCED(10.12);
+ (instancetype)wrappingLabelWithString:(NSString*)stringValue LY_MACOS_INTRODUCED(10.12);
@property(copy) NSColor* textColor;
@property(getter=isSelectable) BOOL selectable;
@property CGFloat preferredMaxLayoutWidth LY_MACOS_INTRODUCED(10.8);
// Zero means no limit.
@property NSInteger maximumNumberOfLines LY_MACOS_INTRODUCED(10.11);
@end

// --- Menus ------------------------------------------------------------------------------------

@protocol NSMenuDelegate <NSObject>
@optional
- (void)menuNeedsUpdate:(NSMenu*)menu;
@end

@interface NSMenuItem : NSObject <NSCopying>
@property(class, readonly, strong) NSMenuItem* separatorItem;
- (instancetype)initWithTitle:(NSString*)string
                       action:(SEL)selector
                keyEquivalent:(NSString*)charCode;
@property(copy) NSString* title;
@property(copy) NSString* keyEquivalent;
@property(getter=isEnabled) BOOL enabled;
// Weak, and a nil target is not an error: AppKit then looks for a handler of the action along the
// responder chain.
@property(weak) id target;
@property SEL action;
@property(readonly, getter=isSeparatorItem) BOOL separatorItem;
@end

@interface NSMenu : NSObject <NSCopying>
- (instancetype)init;
@property(weak) id<NSMenuDelegate> delegate;
@property BOOL autoenablesItems;
- (void)addItem:(NSMenuItem*)newItem;
- (void)removeAllItems LY_MACOS_INTRODUCED(10.6);
@property(readonly) NSInteger numberOfItems;
- (NSMenuItem*)itemAtIndex:(NSInteger)index;
@end

// --- The status bar ---------------------------------------------------------------------------

@interface NSStatusItem : NSObject
@property(readonly, strong) NSStatusBarButton* button;
@property(strong) NSMenu* menu;
@end

@interface NSStatusBar : NSObject
@property(class, readonly, strong) NSStatusBar* systemStatusBar;
- (NSStatusItem*)statusItemWithLength:(CGFloat)length;
@end

// --- Windows and panels -----------------------------------------------------------------------

typedef NS_OPTIONS(NSUInteger, NSWindowStyleMask) {
    // Zero, so it cannot be tested with &. Combined with the non-activating flag the mask is 0 |
    // 128 = 128, the core's kWindowStyleMaskNonactivatingPanel.
    NSWindowStyleMaskBorderless = 0,
    NSWindowStyleMaskTitled = 1 << 0,
    NSWindowStyleMaskClosable = 1 << 1,
    NSWindowStyleMaskMiniaturizable = 1 << 2,
    NSWindowStyleMaskResizable = 1 << 3,
    NSWindowStyleMaskNonactivatingPanel = 1 << 7,
};

typedef NS_ENUM(NSUInteger, NSBackingStoreType) {
    NSBackingStoreRetained = 0,
    NSBackingStoreNonretained = 1,
    NSBackingStoreBuffered = 2,
};

typedef NS_OPTIONS(NSUInteger, NSWindowCollectionBehavior) {
    // CanJoinAllSpaces and FullScreenAuxiliary combine to 1 | 256 = 257, the bits the core's two
    // constants carry. CanJoinAllSpaces and MoveToActiveSpace exclude each other.
    NSWindowCollectionBehaviorDefault = 0,
    NSWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0,
    NSWindowCollectionBehaviorMoveToActiveSpace = 1 << 1,
    NSWindowCollectionBehaviorManaged = 1 << 2,
    NSWindowCollectionBehaviorTransient = 1 << 3,
    NSWindowCollectionBehaviorStationary = 1 << 4,
    NSWindowCollectionBehaviorFullScreenPrimary = 1 << 7,
    NSWindowCollectionBehaviorFullScreenAuxiliary = 1 << 8,
};

typedef NSInteger NSWindowLevel;
static const NSWindowLevel NSFloatingWindowLevel = 3;

@interface NSWindow : NSResponder
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag;
@property NSWindowLevel level;
@property NSWindowCollectionBehavior collectionBehavior;
@property(getter=isOpaque) BOOL opaque;
@property(copy) NSColor* backgroundColor;
@property BOOL hasShadow;
@property BOOL ignoresMouseEvents;
@property BOOL hidesOnDeactivate;
@property(strong) __kindof NSView* contentView;
- (void)setFrameOrigin:(NSPoint)point;
- (void)orderFrontRegardless;
- (void)orderOut:(id)sender;
@end

@interface NSPanel : NSWindow
@end

// --- Screens ----------------------------------------------------------------------------------

@interface NSScreen : NSObject
@property(class, readonly, strong) NSScreen* mainScreen;
// All screens; the first is the one with the menu bar, whose bottom-left corner is the origin.
@property(class, readonly, copy) NSArray<NSScreen*>* screens;
@property(readonly) NSRect frame;
// In screen space, so the origin is not always zero: on a 1440 by 900 main screen with a 25-point
// menu bar and a 70-point Dock at the bottom it is (0, 70, 1440, 805).
@property(readonly) NSRect visibleFrame;
@end

// --- The alert --------------------------------------------------------------------------------

typedef NSInteger NSModalResponse;
// Buttons are numbered from here in the order they were added, so response - 1000 is the index:
// 1002 means the third button, index 2.
static const NSModalResponse NSAlertFirstButtonReturn = 1000;

@interface NSAlert : NSObject
@property(copy) NSString* messageText;
@property(copy) NSString* informativeText;
- (NSButton*)addButtonWithTitle:(NSString*)title;
- (NSModalResponse)runModal;
@end

// --- The application --------------------------------------------------------------------------

typedef NS_ENUM(NSInteger, NSApplicationActivationPolicy) {
    NSApplicationActivationPolicyAccessory = 1,
};

@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationDidFinishLaunching:(NSNotification*)notification;
@end

extern NSNotificationName NSApplicationWillTerminateNotification;

// terminate: ends the process rather than returning from run, so last work belongs in an observer
// of the will-terminate notification. activate needs both the SDK guard and a run-time check for
// macOS 14.
@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;
@property(weak) id<NSApplicationDelegate> delegate;
- (void)run;
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)activateIgnoringOtherApps:(BOOL)flag;
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 140000
- (void)activate LY_MACOS_INTRODUCED(14.0);
#endif
- (void)terminate:(id)sender;
- (NSWindow*)windowWithWindowNumber:(NSInteger)windowNum;
@end

// --- The workspace and running applications ---------------------------------------------------

@interface NSRunningApplication : NSObject
+ (instancetype)runningApplicationWithProcessIdentifier:(pid_t)pid;
@property(readonly) pid_t processIdentifier;
// Nil for a process without a bundle identifier, such as a bare executable.
@property(readonly, copy) NSString* bundleIdentifier;
@property(readonly, copy) NSString* localizedName;
@end

@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
@property(readonly, strong) NSRunningApplication* frontmostApplication;
@property(readonly, strong) NSNotificationCenter* notificationCenter;
@end

// Posted on the workspace's own centre, with the application under NSWorkspaceApplicationKey.
extern "C" {
extern NSNotificationName const NSWorkspaceDidActivateApplicationNotification
    LY_MACOS_INTRODUCED(10.6);
extern NSString* const NSWorkspaceApplicationKey LY_MACOS_INTRODUCED(10.6);
}
