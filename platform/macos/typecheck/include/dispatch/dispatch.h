// libdispatch: the main queue, asynchronous blocks, delayed blocks, cancellable block objects.
// Under Objective-C with ARC, dispatch objects are Objective-C objects.
#pragma once

#include <stdint.h>

#include <os/availability.h>

#import <objc/objc.h>

// Lets code queue blocks on the main thread, at once or after a delay, and call off a delayed one.
// For the last, dispatch_block_create makes a block object, dispatch_time gives the deadline, and
// dispatch_after takes both; the caller keeps the same object for dispatch_block_cancel. The
// protocols make queues Objective-C objects, so ARC manages them.
@protocol NSObject;
@class NSObject;

@protocol OS_dispatch_object <NSObject>
@end
@protocol OS_dispatch_queue <OS_dispatch_object>
@end
@protocol OS_dispatch_queue_serial <OS_dispatch_queue>
@end
@protocol OS_dispatch_queue_main <OS_dispatch_queue_serial>
@end

typedef NSObject<OS_dispatch_queue>* dispatch_queue_t;
typedef NSObject<OS_dispatch_queue_main>* dispatch_queue_main_t;

typedef void (^dispatch_block_t)(void);

typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
// dispatch_time takes its delta in nanoseconds: 0.05 seconds is 0.05 * 1000000000 = 50000000.
#define NSEC_PER_SEC 1000000000ull

typedef unsigned long dispatch_block_flags_t;
enum : unsigned long {
    DISPATCH_BLOCK_BARRIER = 0x1,
    DISPATCH_BLOCK_DETACHED = 0x2,
    DISPATCH_BLOCK_ASSIGN_CURRENT = 0x4,
    DISPATCH_BLOCK_NO_QOS_CLASS = 0x8,
    DISPATCH_BLOCK_INHERIT_QOS_CLASS = 0x10,
    DISPATCH_BLOCK_ENFORCE_QOS_CLASS = 0x20,
};

extern "C" {

dispatch_queue_main_t dispatch_get_main_queue(void);
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block);
dispatch_block_t dispatch_block_create(dispatch_block_flags_t flags, dispatch_block_t block)
    LY_MACOS_INTRODUCED(10.10);
// Works only on a block object from dispatch_block_create, and only stops a run that has not
// begun.
void dispatch_block_cancel(dispatch_block_t block) LY_MACOS_INTRODUCED(10.10);

}  // extern "C"
