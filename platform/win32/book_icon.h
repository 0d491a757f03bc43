// The agent's tray pictures, drawn by us at the size the shell asks for: the open book (the
// same picture as the Linux tray icon) and, where no image is set, a short text on a dark plate.
// Main thread only; the caller owns the icon and destroys it with DestroyIcon.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <windows.h>

namespace lumart::win32 {

// The book as premultiplied BGRA pixels, rows top to bottom.
std::vector<std::uint32_t> bookPixels(int size);

HICON drawBookIcon(int size);
HICON drawTextIcon(std::wstring_view text, int size);

}  // namespace lumart::win32
