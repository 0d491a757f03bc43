#include "platform/win32/message_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/workspace.h"

namespace lumart::win32 {

namespace {

constexpr wchar_t kClassName[] = L"LumartYon.Panel";

// The panel's look. Sizes are in points, scaled by the system DPI when drawn. There is no drop
// shadow: the system's needs the window's own alpha, which the per-pixel drawing replaces.
struct Colour {
    double red;
    double green;
    double blue;
    double alpha;
};
constexpr Colour kBackground{0, 0, 0, 0.84};
constexpr Colour kText{1, 1, 1, 1};
constexpr double kFontPoints = 16;
constexpr int kFontWeight = FW_SEMIBOLD;
constexpr wchar_t kFontFace[] = L"Segoe UI";
constexpr UINT kAlignment = DT_CENTER;
constexpr int kMaximumLines = 2;
// From the left and right edges to the text; the text is centred vertically.
constexpr double kTextInset = 18;

int toPixels(double value) { return static_cast<int>(std::lround(value)); }

// The system's scale: 1 at 96 DPI.
double systemScale() {
    using GetDpiForSystemFn = UINT(WINAPI*)();
    static const auto getDpiForSystem = reinterpret_cast<GetDpiForSystemFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem")));
    UINT dpi = getDpiForSystem ? getDpiForSystem() : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The panel showing `text`, width x height pixels: premultiplied BGRA, rows top to bottom.
std::vector<std::uint32_t> render(const std::string& text, int width, int height, double scale) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::vector<std::uint32_t> pixels(count);

    // The text's coverage: white on black in a plain bitmap, grey-scale antialiased.
    std::vector<std::uint8_t> coverage(count, 0);
    if (!text.empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap && bits) {
            HGDIOBJ previous = SelectObject(dc, bitmap);
            HFONT font =
                CreateFontW(-toPixels(kFontPoints * scale), 0, 0, 0, kFontWeight, FALSE, FALSE,
                            FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                            ANTIALIASED_QUALITY, DEFAULT_PITCH, kFontFace);
            HGDIOBJ previousFont = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            const std::wstring wide = toWide(text);
            const int left = toPixels(kTextInset * scale);
            const int right = width - toPixels(kTextInset * scale);
            const UINT flags = kAlignment | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
            RECT measured{left, 0, right, 0};
            DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &measured,
                      flags | DT_CALCRECT);
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            const int lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
            const int textHeight = std::min(static_cast<int>(measured.bottom - measured.top),
                                            lineHeight * kMaximumLines);
            const int top = (height - textHeight) / 2;
            RECT box{left, top, right, top + textHeight};
            // Lines past the maximum fall outside the box and are clipped.
            IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
            DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, flags);
            GdiFlush();
            const auto* drawn = static_cast<const std::uint32_t*>(bits);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t v = drawn[i];
                coverage[i] =
                    static_cast<std::uint8_t>(std::max({v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF}));
            }
            SelectObject(dc, previousFont);
            DeleteObject(font);
            SelectObject(dc, previous);
        }
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
    }

    const double backgroundAlpha = kBackground.alpha;
    for (std::size_t i = 0; i < count; ++i) {
        // The text at its coverage over the background, then premultiplied.
        const double t = coverage[i] / 255.0 * kText.alpha;
        const double a = t + backgroundAlpha * (1 - t);
        const double r = kText.red * t + kBackground.red * backgroundAlpha * (1 - t);
        const double g = kText.green * t + kBackground.green * backgroundAlpha * (1 - t);
        const double b = kText.blue * t + kBackground.blue * backgroundAlpha * (1 - t);
        auto channel = [](double v) {
            return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        };
        pixels[i] = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
    return pixels;
}

}  // namespace

Win32MessagePanel::Win32MessagePanel(Win32Workspace& workspace)
    : workspace_(workspace), scale_(systemScale()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &panelProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassExW(&windowClass);
    width_ = std::max(1, toPixels(kMessagePanelWidth * scale_));
    height_ = std::max(1, toPixels(kMessagePanelHeight * scale_));
    // Until the core first places it, the panel waits at the primary monitor's bottom-left
    // corner.
    y_ = GetSystemMetrics(SM_CYSCREEN) - height_;
    window_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_NOACTIVATE |
                                  WS_EX_TOOLWINDOW,
                              kClassName, L"Lumart Yön", WS_POPUP, x_, y_, width_, height_, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
}

Win32MessagePanel::~Win32MessagePanel() {
    if (window_) DestroyWindow(window_);
}

std::optional<Rect> Win32MessagePanel::placementArea() {
    HWND front = workspace_.frontmostWindow();
    HMONITOR monitor = front ? MonitorFromWindow(front, MONITOR_DEFAULTTOPRIMARY)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    const RECT& work = info.rcWork;
    return Rect{static_cast<double>(work.left), static_cast<double>(work.top),
                static_cast<double>(work.right - work.left),
                static_cast<double>(work.bottom - work.top)};
}

void Win32MessagePanel::show(std::string_view text, std::optional<Rect> frame) {
    text_ = text;
    if (frame) {
        // The panel, scaled, keeps the frame's horizontal centre and its top edge.
        x_ = toPixels(rectMidX(*frame) - 0.5 * width_);
        y_ = toPixels(rectMinY(*frame));
    }
    shown_ = true;
    redraw();
    SetWindowPos(window_, HWND_TOPMOST, x_, y_, width_, height_,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

void Win32MessagePanel::hide() {
    shown_ = false;
    ShowWindow(window_, SW_HIDE);
}

void Win32MessagePanel::redraw() {
    if (!shown_) return;
    const std::vector<std::uint32_t> pixels = render(text_, width_, height_, scale_);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
        HGDIOBJ previous = SelectObject(dc, bitmap);
        POINT position{x_, y_};
        SIZE size{width_, height_};
        POINT source{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(window_, screen, &position, &size, dc, &source, 0, &blend, ULW_ALPHA);
        SelectObject(dc, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace lumart::win32
