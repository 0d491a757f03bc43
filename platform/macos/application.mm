#include "platform/macos/application.h"

#include <cstdlib>

#import <AppKit/AppKit.h>

#include "platform/macos/alert.h"
#include "platform/macos/forwarder.h"

namespace lumart::macos {

namespace {

NSApplication* sharedApplication() {
    NSApplication* application = [NSApplication sharedApplication];
    if (!application) std::abort();  // no application object: a broken system
    return application;
}

}  // namespace

MacApplication::MacApplication() { sharedApplication(); }

void MacApplication::setDelegate(ApplicationDelegate* delegate) {
    LYForwarder* forwarder = sharedForwarder();
    forwarder.applicationDelegate = delegate;
    sharedApplication().delegate = delegate ? forwarder : nil;
}

void MacApplication::run() { [sharedApplication() run]; }

int MacApplication::runModalAlert(const AlertContent& content) { return runAlert(content); }

void MacApplication::terminate() { [sharedApplication() terminate:nil]; }

}  // namespace lumart::macos
