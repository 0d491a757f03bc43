// UTF-8 (the core's text) to and from UTF-16 (the wide Win32 calls), at the backend's boundary.
// Ill-formed input never throws: each bad sequence becomes U+FFFD. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace lumart::win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

}  // namespace lumart::win32
