#include "platform/win32/alert.h"

#include <string>
#include <vector>

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

// A message box's buttons carry the system's own words ("OK"); the alert's titles are put on
// them when the box is about to show.
struct ButtonTitles {
    std::vector<int> ids;
    std::vector<std::wstring> titles;
};
ButtonTitles* gTitles = nullptr;
HHOOK gAlertHook = nullptr;

LRESULT CALLBACK alertHookProc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && gTitles) {
        HWND box = reinterpret_cast<HWND>(wParam);
        for (std::size_t i = 0; i < gTitles->ids.size() && i < gTitles->titles.size(); ++i) {
            SetDlgItemTextW(box, gTitles->ids[i], gTitles->titles[i].c_str());
        }
        gTitles = nullptr;  // once: the box is the first window activated
    }
    return CallNextHookEx(gAlertHook, code, wParam, lParam);
}

}  // namespace

int runModalAlert(const AlertContent& alert) {
    std::wstring text = toWide(alert.messageText);
    if (!alert.informativeText.empty()) text += L"\n\n" + toWide(alert.informativeText);

    ButtonTitles titles;
    UINT type = MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND;
    switch (alert.buttonTitles.size()) {
        case 0:
        case 1:
            type |= MB_OK;
            titles.ids = {IDOK};
            break;
        case 2:
            type |= MB_OKCANCEL;
            titles.ids = {IDOK, IDCANCEL};
            break;
        default:
            type |= MB_YESNOCANCEL;
            titles.ids = {IDYES, IDNO, IDCANCEL};
            break;
    }
    for (const auto& title : alert.buttonTitles) {
        std::wstring wide;
        for (wchar_t c : toWide(title)) {
            if (c == L'&') wide += L'&';  // shown as written, not as a mnemonic mark
            wide += c;
        }
        titles.titles.push_back(std::move(wide));
    }
    // The box is to be seen: it may take the foreground from whichever application has it.
    AllowSetForegroundWindow(GetCurrentProcessId());
    gTitles = &titles;
    gAlertHook = SetWindowsHookExW(WH_CBT, &alertHookProc, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(nullptr, text.c_str(), L"Lumart Yön", type);
    if (gAlertHook) UnhookWindowsHookEx(gAlertHook);
    gAlertHook = nullptr;
    gTitles = nullptr;
    for (std::size_t i = 0; i < titles.ids.size(); ++i) {
        if (answer == titles.ids[i]) return static_cast<int>(i);
    }
    return 0;
}

}  // namespace lumart::win32
