// Every service of the macOS backend, handed to the core as one Platform. Plain C++: the entry
// point builds one before the core and keeps it for the whole run. Main thread only.
#pragma once

#include "platform/macos/accessibility.h"
#include "platform/macos/application.h"
#include "platform/macos/event_services.h"
#include "platform/macos/main_queue.h"
#include "platform/macos/message_panel.h"
#include "platform/macos/preferences.h"
#include "platform/macos/status_menu.h"
#include "platform/macos/window_services.h"
#include "platform/macos/workspace.h"
#include "platform/platform.h"

namespace lumart::macos {

class MacPlatform {
public:
    Platform platform() {
        return Platform{events_,      windows_,    accessibility_, workspace_,  mainQueue_,
                        preferences_, statusMenu_, messagePanel_,  application_};
    }

private:
    // First, so the shared application object exists before the panel is made.
    MacApplication application_;
    MacEventServices events_;
    MacWindowServices windows_;
    MacAccessibility accessibility_;
    MacWorkspace workspace_;
    MacMainQueue mainQueue_;
    MacPreferences preferences_;
    MacStatusMenu statusMenu_;
    MacMessagePanel messagePanel_;
};

}  // namespace lumart::macos
