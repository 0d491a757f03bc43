// Every service of the macOS backend, handed to the core as one Platform. Plain C++: the entry
// point builds one before the core and keeps it for the whole run. Main thread only.
#pragma once

#include "platform/macos/application.h"
#include "platform/macos/event_tap.h"
#include "platform/macos/main_queue.h"
#include "platform/macos/message_panel.h"
#include "platform/macos/preferences.h"
#include "platform/macos/status_menu.h"
#include "platform/macos/trust.h"
#include "platform/macos/window_list.h"
#include "platform/macos/workspace.h"
#include "platform/platform.h"

namespace lumart::macos {

class MacPlatform {
public:
    Platform platform() {
        return Platform{input_,       windows_,    trust_,        workspace_,  mainQueue_,
                        preferences_, statusMenu_, messagePanel_, application_};
    }

private:
    // First, so the shared application object exists before the panel is made.
    MacApplication application_;
    MacInput input_;
    MacWindowList windows_;
    MacTrust trust_;
    MacWorkspace workspace_;
    MacMainQueue mainQueue_;
    MacPreferences preferences_;
    MacStatusMenu statusMenu_;
    MacMessagePanel messagePanel_;
};

}  // namespace lumart::macos
