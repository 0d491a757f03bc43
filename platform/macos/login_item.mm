// The login item through ServiceManagement's SMAppService (macOS 13 on), asked for by the class's
// name. The framework is opened here, when the user asks, rather than linked: every other start
// of the agent does without it, and the agent then loads only what it always has. The service's
// three messages are declared below as Apple documents them, so the build needs no
// ServiceManagement header either.
#include "platform/macos/login_item.h"

#import <Foundation/Foundation.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "platform/macos/cocoa_values.h"

@protocol LYMainAppService <NSObject>
@property(readonly) NSInteger status;
- (BOOL)registerAndReturnError:(NSError**)error;
- (BOOL)unregisterAndReturnError:(NSError**)error;
@end

namespace lumart::macos {

namespace {

constexpr const char* kServiceManagementPath =
    "/System/Library/Frameworks/ServiceManagement.framework/ServiceManagement";

// The service of the app that is running, the bundle this binary is in; nil before macOS 13.
id<LYMainAppService> mainAppService() {
    if (!dlopen(kServiceManagementPath, RTLD_LAZY | RTLD_LOCAL)) return nil;
    Class serviceClass = NSClassFromString(@"SMAppService");
    if (!serviceClass || ![serviceClass respondsToSelector:@selector(mainAppService)]) return nil;
    id service = [serviceClass performSelector:@selector(mainAppService)];
    if (![service respondsToSelector:@selector(registerAndReturnError:)]) return nil;
    return service;
}

// Opens System Settings at Login Items, where a registration waiting for approval is approved.
void openLoginItemsSettings() {
    Class serviceClass = NSClassFromString(@"SMAppService");
    if ([serviceClass respondsToSelector:@selector(openSystemSettingsLoginItems)])
        [serviceClass performSelector:@selector(openSystemSettingsLoginItems)];
}

void sayLine(std::FILE* stream, const std::string& line) {
    std::fprintf(stream, "%s\n", line.c_str());
}

}  // namespace

int runLoginItemCommand(LoginItemRequest request) {
    id<LYMainAppService> service = mainAppService();
    if (!service) {
        sayLine(stderr, std::string(kLoginItemUnavailableLine));
        return kLoginItemRefused;
    }
    if (request != LoginItemRequest::status) {
        NSError* error = nil;
        const BOOL done = request == LoginItemRequest::on
                              ? [service registerAndReturnError:&error]
                              : [service unregisterAndReturnError:&error];
        if (!done) {
            sayLine(stderr, loginItemFailureLine(request, toString(error.localizedDescription)));
            return kLoginItemRefused;
        }
    }
    const NSInteger status = service.status;
    sayLine(stdout, loginItemStatusLine(status));
    if (request == LoginItemRequest::on &&
        status == static_cast<NSInteger>(LoginItemStatus::requiresApproval))
        openLoginItemsSettings();
    return kLoginItemDone;
}

}  // namespace lumart::macos
