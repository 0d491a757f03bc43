#include "platform/win32/application.h"

#include <cstdio>

#include <windows.h>

#include "platform/win32/alert.h"
#include "platform/win32/main_queue.h"

namespace lumart::win32 {

void Win32Application::run() {
    // Queued rather than called here, so the delegate runs once the loop below is dispatching.
    mainQueue_.async([this] {
        if (delegate_) delegate_->applicationDidFinishLaunching();
    });
    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; comparing with > 0 ends the loop on
    // both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int Win32Application::runModalAlert(const AlertContent& alert) {
    return lumart::win32::runModalAlert(alert);
}

void Win32Application::terminate() {
    if (beforeExit_) beforeExit_();
    std::fflush(nullptr);
    ExitProcess(0);
}

}  // namespace lumart::win32
