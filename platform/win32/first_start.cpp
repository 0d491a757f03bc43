#include "platform/win32/first_start.h"

#include <string>
#include <vector>

#include <windows.h>

namespace lumart::win32 {

namespace {

constexpr wchar_t kAgentKey[] = L"Software\\LumartYon";
constexpr wchar_t kFirstStartValue[] = L"FirstStart";
constexpr wchar_t kKeepIconVisibleValue[] = L"KeepIconVisible";
constexpr wchar_t kNotifyIconSettings[] = L"Control Panel\\NotifyIconSettings";

bool agentValueSet(const wchar_t* name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    return RegGetValueW(HKEY_CURRENT_USER, kAgentKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS &&
           value != 0;
}

void removeAgentValue(const wchar_t* name) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kAgentKey, name);
}

bool endsWithIgnoringCase(std::wstring_view text, std::wstring_view tail) {
    return text.size() >= tail.size() &&
           CompareStringOrdinal(text.data() + text.size() - tail.size(),
                                static_cast<int>(tail.size()), tail.data(),
                                static_cast<int>(tail.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

bool takeFirstStartMark() {
    if (!agentValueSet(kFirstStartValue)) return false;
    removeAgentValue(kFirstStartValue);
    return true;
}

bool keepIconInViewIfAsked(std::wstring_view executableName) {
    if (!agentValueSet(kKeepIconVisibleValue)) return true;
    HKEY settings = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kNotifyIconSettings, 0,
                      KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE,
                      &settings) != ERROR_SUCCESS) {
        // No such entries on this Windows: nothing can be kept in view, and nothing will.
        removeAgentValue(kKeepIconVisibleValue);
        return true;
    }
    const std::wstring tail = L"\\" + std::wstring(executableName);
    bool promoted = false;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = 256;
        if (RegEnumKeyExW(settings, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        std::vector<wchar_t> path(1024);
        DWORD size = static_cast<DWORD>(path.size() * sizeof(wchar_t));
        if (RegGetValueW(settings, name, L"ExecutablePath", RRF_RT_REG_SZ, nullptr, path.data(),
                         &size) != ERROR_SUCCESS ||
            !endsWithIgnoringCase(path.data(), tail)) {
            continue;
        }
        const DWORD one = 1;
        promoted = RegSetKeyValueW(settings, name, L"IsPromoted", REG_DWORD, &one, sizeof(one)) ==
                       ERROR_SUCCESS ||
                   promoted;
    }
    RegCloseKey(settings);
    if (promoted) removeAgentValue(kKeepIconVisibleValue);
    return promoted;
}

}  // namespace lumart::win32
