#include "platform/win32/text_focus.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>

#include <objbase.h>
#include <oleauto.h>

#include "platform/win32/automation_client.h"
#include "platform/win32/wide_text.h"

namespace lumart::win32 {

namespace {

using namespace uia;

std::optional<long> cachedNumber(Element* element, PropertyId property) {
    VARIANT value;
    VariantInit(&value);
    std::optional<long> number;
    if (SUCCEEDED(element->GetCachedPropertyValue(property, &value))) {
        if (value.vt == VT_I4) number = value.lVal;
        if (value.vt == VT_BOOL) number = value.boolVal != VARIANT_FALSE ? 1 : 0;
    }
    VariantClear(&value);
    return number;
}

// The focus handler UI Automation calls, from threads of its own: it only reads the cached
// properties and tells the watch.
class FocusHandler final : public IUnknown {
public:
    explicit FocusHandler(TextFocusWatch& watch) : watch_(watch) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIFocusChangedEventHandler)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    // IUIAutomationFocusChangedEventHandler's only method.
    virtual HRESULT STDMETHODCALLTYPE HandleFocusChangedEvent(IUnknown* sender) {
        auto* element = static_cast<Element*>(static_cast<void*>(sender));
        if (!element) return S_OK;
        const auto pid = cachedNumber(element, kProcessIdProperty);
        if (!pid || *pid <= 0) return S_OK;
        const long type = cachedNumber(element, kControlTypeProperty).value_or(0);
        const bool hasValue = cachedNumber(element, kIsValuePatternAvailableProperty).value_or(0);
        const bool readOnly = cachedNumber(element, kValueIsReadOnlyProperty).value_or(0);
        // An edit takes text unless its value is read-only; a document only when its value may
        // be written (a page in a browser is a read-only document).
        const bool text = (type == kEditControlType && !(hasValue && readOnly)) ||
                          (type == kDocumentControlType && hasValue && !readOnly);
        watch_.heard(static_cast<DWORD>(*pid), text ? TextInputFocus::yes : TextInputFocus::no);
        return S_OK;
    }

private:
    TextFocusWatch& watch_;
    std::atomic<ULONG> references_{1};
};

constexpr wchar_t kClassName[] = L"LumartYon.TextFocus";

bool testSwitchesOn() {
    const char* value = std::getenv("LUMART_TEST_SWITCHES");
    return value && std::strcmp(value, "1") == 0;
}

UINT gTestMessage = 0;
UINT gTestSiteMessage = 0;

// The test switch's answer: 0 no site known for the process, 1 another site, 2 the atom's.
LRESULT siteAnswer(const std::optional<std::string>& site, ATOM atom) {
    if (!site) return 0;
    wchar_t name[256] = {};
    const UINT length = GlobalGetAtomNameW(atom, name, 256);
    return length > 0 && toUtf8(std::wstring_view(name, length)) == *site ? 2 : 1;
}

}  // namespace

bool isEditClass(const wchar_t* className) {
    static constexpr const wchar_t* kEditClasses[] = {
        L"Edit", L"RichEdit", L"RichEdit20A", L"RichEdit20W", L"RICHEDIT50W", L"RichEditD2DPT"};
    for (const wchar_t* name : kEditClasses) {
        if (_wcsicmp(className, name) == 0) return true;
    }
    return false;
}

TextFocusWatch* TextFocusWatch::current_ = nullptr;

TextFocusWatch::TextFocusWatch() : ownPID_(GetCurrentProcessId()) {
    current_ = this;
    if (testSwitchesOn()) {
        gTestMessage = RegisterWindowMessageW(L"LumartYon.TestTextFocus");
        gTestSiteMessage = RegisterWindowMessageW(L"LumartYon.TestPageSite");
    }
    started_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { run(); });
    // The thread has its message queue once it says so: only then can it be told to end.
    if (started_) WaitForSingleObject(started_, INFINITE);
}

TextFocusWatch::~TextFocusWatch() {
    if (threadId_) PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    if (thread_.joinable()) thread_.join();
    if (started_) CloseHandle(started_);
    if (current_ == this) current_ = nullptr;
}

TextInputFocus TextFocusWatch::focusIn(DWORD pid) const {
    const std::lock_guard lock(mutex_);
    return pid_ == pid ? focus_ : TextInputFocus::unknown;
}

void TextFocusWatch::heard(DWORD pid, TextInputFocus focus) {
    if (pid == ownPID_) return;  // the agent's own menu or panel: the reader's focus stands
    const std::lock_guard lock(mutex_);
    pid_ = pid;
    focus_ = focus;
}

void TextFocusWatch::run() {
    threadId_ = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TextFocusWatch::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr,
                                         &TextFocusWatch::focusEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    HWINEVENTHOOK foregroundHook =
        SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                        &TextFocusWatch::pageEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    // The agent goes on starting meanwhile: UI Automation may take its time to answer.
    if (started_) SetEvent(started_);
    if (HWND foreground = GetForegroundWindow()) windowFocused(foreground);
    automation_ = SUCCEEDED(com) && listenToAutomation();
    lookAtPage(GetForegroundWindow());

    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);

    if (titleHook_) UnhookWinEvent(titleHook_);
    if (foregroundHook) UnhookWinEvent(foregroundHook);
    stopAutomation();
    if (hook) UnhookWinEvent(hook);
    if (window) DestroyWindow(window);
    if (SUCCEEDED(com)) CoUninitialize();
}

bool TextFocusWatch::listenToAutomation() {
    Automation* automation = nullptr;
    if (FAILED(CoCreateInstance(kCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, kIUIAutomation,
                                reinterpret_cast<void**>(&automation))) ||
        !automation) {
        return false;
    }
    CacheRequest* request = nullptr;
    bool listening = false;
    if (SUCCEEDED(automation->CreateCacheRequest(&request)) && request) {
        for (PropertyId property : {kProcessIdProperty, kControlTypeProperty,
                                    kIsValuePatternAvailableProperty, kValueIsReadOnlyProperty}) {
            request->AddProperty(property);
        }
        auto* handler = new FocusHandler(*this);
        listening = SUCCEEDED(automation->AddFocusChangedEventHandler(request, handler));
        if (listening) {
            handler_ = handler;
        } else {
            handler->Release();
        }
        request->Release();
    }
    if (!listening) {
        automation->Release();
        return false;
    }
    automationObject_ = automation;
    return true;
}

void TextFocusWatch::stopAutomation() {
    auto* automation = static_cast<Automation*>(automationObject_);
    if (!automation) return;
    automation->RemoveAllEventHandlers();
    automation->Release();
    automationObject_ = nullptr;
    if (handler_) static_cast<FocusHandler*>(handler_)->Release();
    handler_ = nullptr;
    automation_ = false;
}

void CALLBACK TextFocusWatch::focusEvent(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD,
                                         DWORD) {
    // UI Automation's events, where they come, tell of every kind of control.
    if (current_ && window && !current_->automation_) current_->windowFocused(window);
}

void CALLBACK TextFocusWatch::pageEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object,
                                        LONG child, DWORD, DWORD) {
    if (!current_ || !window || object != OBJID_WINDOW || child != CHILDID_SELF) return;
    // A title is heard of only from the browser's window in front; its controls' names and its
    // other windows' titles say nothing of the page shown.
    if (event == EVENT_OBJECT_NAMECHANGE && window != GetForegroundWindow()) return;
    current_->lookAtPage(window);
}

// Looks at the page of the window in front, and listens to the title changes of its process
// while it is a browser: a hook for that process alone, as every window of the desktop renames
// its controls all the time.
void TextFocusWatch::lookAtPage(HWND window) {
    const DWORD browser = sites_.look(window, automationObject_);
    if (browser == titledBrowser_) return;
    if (titleHook_) UnhookWinEvent(titleHook_);
    titleHook_ = nullptr;
    titledBrowser_ = browser;
    if (browser) {
        titleHook_ = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr,
                                     &TextFocusWatch::pageEvent, browser, 0, WINEVENT_OUTOFCONTEXT);
    }
}

// Everything asked here is kept by the system, not by the focused program: a frozen program
// cannot make it wait.
void TextFocusWatch::windowFocused(HWND window) {
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(window, &pid);
    if (!thread || pid == ownPID_) return;
    HWND focused = window;
    bool caret = false;
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (GetGUIThreadInfo(thread, &info)) {
        if (info.hwndFocus) focused = info.hwndFocus;
        caret = info.hwndCaret && info.hwndCaret == focused && (info.flags & GUI_CARETBLINKING);
    }
    wchar_t className[64] = {};
    GetClassNameW(focused, className, 64);
    if (isEditClass(className)) {
        const bool readOnly = (GetWindowLongPtrW(focused, GWL_STYLE) & ES_READONLY) != 0;
        heard(pid, readOnly ? TextInputFocus::no : TextInputFocus::yes);
    } else {
        heard(pid, caret ? TextInputFocus::yes : TextInputFocus::unknown);
    }
}

LRESULT CALLBACK TextFocusWatch::windowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    if (gTestMessage != 0 && message == gTestMessage && current_) {
        return static_cast<LRESULT>(current_->focusIn(static_cast<DWORD>(wParam)));
    }
    if (gTestSiteMessage != 0 && message == gTestSiteMessage && current_) {
        return siteAnswer(current_->siteFor(static_cast<DWORD>(wParam)), static_cast<ATOM>(lParam));
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace lumart::win32
