// Foundation as the macOS backend uses it: the root class, strings, numbers, collections and
// their literals, data, user defaults, process information, geometry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <os/availability.h>

#import <CoreFoundation/CoreFoundation.h>
#import <CoreGraphics/CGGeometry.h>
#import <objc/objc.h>

// Supplies the root class, values, collections and services that Objective-C callers build on.
// Clang turns literals and subscripts into calls of fixed selectors, so @[...], @{...}, @YES and
// dictionary[key] compile only because arrayWithObjects:count:,
// dictionaryWithObjects:forKeys:count:, numberWithBool: and objectForKeyedSubscript: are declared
// under these exact names. A Core Foundation result the caller owns comes in through
// CFBridgingRelease, and an element of unknown class can be tested with isKindOfClass: before it
// is converted. The geometry at the end only renames Quartz's structs.
typedef long NSInteger;
typedef unsigned long NSUInteger;

// With `typedef` in front, this yields an enum of the given underlying type: 8 bytes for
// NSInteger, against 4 for a CF_ENUM of uint32_t.
#define NS_ENUM(_type, _name) CF_ENUM(_type, _name)
#define NS_OPTIONS(_type, _name) CF_OPTIONS(_type, _name)

@class NSString;

// --- The root class ---------------------------------------------------------------------------

@protocol NSObject
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)respondsToSelector:(SEL)aSelector;
- (id)performSelector:(SEL)aSelector;
@end

__attribute__((objc_root_class))
@interface NSObject<NSObject> {
    Class isa;
}
+ (instancetype)alloc;
+ (instancetype)new;
+ (Class)class;
- (instancetype)init;
@end

@protocol NSCopying
- (id)copyWithZone:(void*)zone;
@end

// Ownership moves from a Create or Copy function's result to ARC.
static inline id CFBridgingRelease(CFTypeRef X) { return (__bridge_transfer id)X; }

// --- Fast enumeration, for `for (id x in collection)` ----------------------------------------

typedef struct {
    // The for-in loop that clang generates reads this struct directly, so the order and types of
    // its fields are fixed. It starts zeroed, and the collection keeps its place in it between
    // calls.
    unsigned long state;
    id __unsafe_unretained* itemsPtr;
    unsigned long* mutationsPtr;
    unsigned long extra[5];
} NSFastEnumerationState;

// Each call returns the number of objects ready at itemsPtr, and 0 ends the loop: 20 objects
// served through a buffer of 16 come as 16, 4, 0.
@protocol NSFastEnumeration
- (NSUInteger)countByEnumeratingWithState:(NSFastEnumerationState*)state
                                  objects:(id __unsafe_unretained[])buffer
                                    count:(NSUInteger)len;
@end

// --- Strings ----------------------------------------------------------------------------------

typedef NSUInteger NSStringEncoding;
enum : NSUInteger {
    NSASCIIStringEncoding = 1,
    NSUTF8StringEncoding = 4,
};

// initWithBytes:length:encoding: takes a length, so the bytes need no terminator, and gives nil
// when they are not valid in the encoding. Copy what UTF8String points to before the string goes
// away.
@interface NSString : NSObject <NSCopying>
@property(readonly) const char* UTF8String;
- (instancetype)initWithBytes:(const void*)bytes
                       length:(NSUInteger)len
                     encoding:(NSStringEncoding)encoding;
@end

// --- Numbers ----------------------------------------------------------------------------------

@interface NSValue : NSObject <NSCopying>
@end

@interface NSNumber : NSValue
+ (NSNumber*)numberWithBool:(BOOL)value;
@property(readonly) int intValue;
@property(readonly) long long longLongValue;
@property(readonly) NSInteger integerValue;
@property(readonly) double doubleValue;
@end

// --- Collections ------------------------------------------------------------------------------

@interface NSArray<__covariant ObjectType> : NSObject <NSCopying, NSFastEnumeration>
@property(readonly) NSUInteger count;
@property(readonly) ObjectType firstObject LY_MACOS_INTRODUCED(10.6);
+ (instancetype)arrayWithObjects:(const ObjectType[])objects count:(NSUInteger)cnt;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType>
    : NSObject <NSCopying, NSFastEnumeration>
@property(readonly) NSUInteger count;
- (ObjectType)objectForKeyedSubscript:(KeyType)key;
+ (instancetype)dictionaryWithObjects:(const ObjectType[])objects
                              forKeys:(const KeyType<NSCopying>[])keys
                                count:(NSUInteger)cnt;
@end

// --- Data -------------------------------------------------------------------------------------

@interface NSData : NSObject <NSCopying>
@property(readonly) const void* bytes;
// Read bytes by this length: they have no terminator and may hold zeros in the middle.
@property(readonly) NSUInteger length;
+ (instancetype)dataWithBytes:(const void*)bytes length:(NSUInteger)length;
- (BOOL)isEqualToData:(NSData*)other;
@end

// --- Errors and classes by name ---------------------------------------------------------------

@interface NSError : NSObject
@property(readonly, copy) NSString* localizedDescription;
@end

Class NSClassFromString(NSString* aClassName);

// --- Notifications ----------------------------------------------------------------------------

typedef NSString* NSNotificationName;

@interface NSNotification : NSObject
@property(readonly, copy) NSDictionary* userInfo;
@end

@interface NSOperationQueue : NSObject
@end

@interface NSNotificationCenter : NSObject
@property(class, readonly, strong) NSNotificationCenter* defaultCenter;
- (id<NSObject>)addObserverForName:(NSNotificationName)name
                            object:(id)obj
                             queue:(NSOperationQueue*)queue
                        usingBlock:(void (^)(NSNotification* notification))block
    LY_MACOS_INTRODUCED(10.6);
- (void)removeObserver:(id)observer;
@end

// --- User defaults ----------------------------------------------------------------------------

@interface NSUserDefaults : NSObject
@property(class, readonly, strong) NSUserDefaults* standardUserDefaults;
- (id)objectForKey:(NSString*)defaultName;
- (NSData*)dataForKey:(NSString*)defaultName;
- (void)setObject:(id)value forKey:(NSString*)defaultName;
- (BOOL)synchronize;
@end

// --- Process information ----------------------------------------------------------------------

typedef struct {
    NSInteger majorVersion;
    NSInteger minorVersion;
    NSInteger patchVersion;
} NSOperatingSystemVersion;

@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
@property(readonly) int processIdentifier;
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version
    LY_MACOS_INTRODUCED(10.10);
@end

// --- Geometry: the application kit's names for Quartz's types ---------------------------------

typedef CGPoint NSPoint;
typedef CGSize NSSize;
// The type does not record which way y grows, so a rectangle from the window list compiles here
// unflipped. On a 900-point-high main display, one at y 100 with height 50 has y = 900 - 100 - 50
// = 750 in screen space.
typedef CGRect NSRect;

static inline NSPoint NSMakePoint(CGFloat x, CGFloat y) {
    NSPoint p;
    p.x = x;
    p.y = y;
    return p;
}

static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    NSRect r;
    r.origin.x = x;
    r.origin.y = y;
    r.size.width = w;
    r.size.height = h;
    return r;
}
