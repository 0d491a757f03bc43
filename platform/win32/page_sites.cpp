#include "platform/win32/page_sites.h"

#include <iterator>
#include <vector>

#include <objbase.h>
#include <oleauto.h>

#include "platform/shared/page_site.h"
#include "platform/win32/automation_client.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/workspace.h"

namespace lumart::win32 {

namespace {

// A COM object released when it goes.
template <typename T>
class Held {
public:
    Held() = default;
    ~Held() {
        if (object_) object_->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T** out() { return &object_; }
    T* operator->() const { return object_; }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

std::optional<std::string> bundleIdentifierOf(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return std::nullopt;
    std::vector<wchar_t> path(MAX_PATH * 4);
    DWORD size = static_cast<DWORD>(path.size());
    const BOOL named = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    CloseHandle(process);
    if (!named) return std::nullopt;
    return toUtf8(bundleIdentifierForImage(std::wstring_view(path.data(), size)));
}

// The address in the Value pattern of the first document on screen in `window`, or nothing
// when UI Automation shows none there (or one with no value yet, a page still loading).
std::optional<std::string> documentAddress(uia::Automation* automation, HWND window) {
    Held<uia::Element> root;
    if (FAILED(automation->ElementFromHandle(window, root.out())) || !root) return std::nullopt;
    VARIANT document;
    VariantInit(&document);
    document.vt = VT_I4;
    document.lVal = uia::kDocumentControlType;
    VARIANT onScreen;
    VariantInit(&onScreen);
    onScreen.vt = VT_BOOL;
    onScreen.boolVal = VARIANT_FALSE;
    Held<uia::Condition> isDocument, isOnScreen, both;
    Held<uia::CacheRequest> request;
    if (FAILED(automation->CreatePropertyCondition(uia::kControlTypeProperty, document,
                                                   isDocument.out())) ||
        FAILED(automation->CreatePropertyCondition(uia::kIsOffscreenProperty, onScreen,
                                                   isOnScreen.out())) ||
        FAILED(automation->CreateAndCondition(isDocument.get(), isOnScreen.get(), both.out())) ||
        FAILED(automation->CreateCacheRequest(request.out())) || !both || !request ||
        FAILED(request->AddProperty(uia::kValueValueProperty))) {
        return std::nullopt;
    }
    Held<uia::Element> found;
    if (FAILED(root->FindFirstBuildCache(uia::kTreeScopeDescendants, both.get(), request.get(),
                                         found.out())) ||
        !found) {
        return std::nullopt;
    }
    VARIANT value;
    VariantInit(&value);
    std::optional<std::string> address;
    if (SUCCEEDED(found->GetCachedPropertyValue(uia::kValueValueProperty, &value)) &&
        value.vt == VT_BSTR && value.bstrVal && SysStringLen(value.bstrVal) > 0) {
        address = toUtf8(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
    }
    VariantClear(&value);
    return address;
}

// The title as the system keeps it: no message reaches the window's program.
std::optional<std::string> titleOf(HWND window) {
    wchar_t title[2048];
    const int length = InternalGetWindowText(window, title, 2048);
    if (length <= 0) return std::nullopt;
    return toUtf8(std::wstring_view(title, static_cast<std::size_t>(length)));
}

}  // namespace

bool isBrowserIdentifier(std::string_view bundleIdentifier) {
    for (const std::string_view browser : {"chrome.exe", "msedge.exe", "firefox.exe", "brave.exe",
                                           "vivaldi.exe", "opera.exe", "chromium.exe"}) {
        if (bundleIdentifier == browser) return true;
    }
    return false;
}

std::optional<std::string> siteOfBrowserTitle(std::string_view title) {
    // Edge writes "Microsoft", a zero-width space, then " Edge".
    return siteOfTitle(title, {" - Google Chrome", " - Chromium", " - Microsoft\u200b Edge",
                               " - Microsoft Edge", " - Brave", " - Vivaldi", " - Opera",
                               " — Mozilla Firefox", " - Mozilla Firefox", " – Mozilla Firefox"});
}

std::optional<std::string> PageSites::siteFor(DWORD pid) const {
    HWND window = nullptr;
    {
        const std::lock_guard lock(mutex_);
        const auto found = seen_.find(pid);
        if (found == seen_.end()) return std::nullopt;
        if (found->second.fromAddress) return found->second.addressSite;
        window = found->second.window;
    }
    const auto title = titleOf(window);
    return title ? siteOfBrowserTitle(*title) : std::nullopt;
}

DWORD PageSites::look(HWND window, void* automation) {
    DWORD pid = 0;
    if (!window || !GetWindowThreadProcessId(window, &pid) || pid == 0) return 0;
    const auto identifier = bundleIdentifierOf(pid);
    const bool browser = identifier && isBrowserIdentifier(*identifier);
    Seen seen{window, false, std::nullopt};
    if (browser && automation) {
        if (auto address = documentAddress(static_cast<uia::Automation*>(automation), window)) {
            // A document with an address tells it all: about:blank or a browser's own page has
            // no site, whatever its title says.
            seen.fromAddress = true;
            seen.addressSite = siteOfAddress(*address);
        }
    }
    const std::lock_guard lock(mutex_);
    // Browsers that have ended, and a process id once a browser's that is now another program's.
    for (auto it = seen_.begin(); it != seen_.end();) {
        it = IsWindow(it->second.window) ? std::next(it) : seen_.erase(it);
    }
    if (!browser) {
        seen_.erase(pid);
        return 0;
    }
    seen_[pid] = std::move(seen);
    return pid;
}

}  // namespace lumart::win32
