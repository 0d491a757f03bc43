/*
 * Draws a click-through, topmost panel with one text label, and finds the screen area to place it
 * in. Label and panel setters store a value and ask for a redraw, which does nothing until
 * orderFrontRegardless has shown the panel. A redraw builds the whole picture in memory: GDI draws
 * the text as a coverage mask, render blends it over the background into premultiplied pixels, and
 * UpdateLayeredWindow hands them to the desktop. Screen positions have y growing upwards from the
 * bottom of the primary monitor, so they are flipped on the way to and from Windows.
 */
#include "platform/win32/hud_panel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <windows.h>

#include "platform/win32/wide_text.h"
#include "platform/win32/workspace.h"

namespace lumart::win32 {

namespace {

constexpr wchar_t kClassName[] = L"LumartYon.Panel";

// Rounds to the nearest pixel, halves away from zero: 19.5 gives 20 and -19.5 gives -20.
int toPixels(double value) { return static_cast<int>(std::lround(value)); }

// The primary monitor's height: screen space's y = 0 in virtual-desktop coordinates.
double primaryHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// Holds the text and its style but draws nothing: the panel reads them in render. Each setter that
// stores a value calls changed(), so a visible panel follows at once.
class Win32Label final : public Label {
public:
    explicit Win32Label(std::string_view text) : text_(text) {}
    void setTextColor(Color color) override {
        color_ = color;
        changed();
    }
    void setFont(double pointSize, FontWeight weight) override {
        pointSize_ = pointSize;
        weight_ = weight;
        changed();
    }
    void setAlignment(TextAlignment alignment) override {
        alignment_ = alignment;
        changed();
    }
    void setMaximumNumberOfLines(int lines) override {
        maximumLines_ = lines;
        changed();
    }
    void setTranslatesAutoresizingMaskIntoConstraints(bool) override {}
    void setStringValue(std::string_view text) override {
        text_ = text;
        changed();
    }
    std::string stringValue() const override { return text_; }

    Color color() const { return color_; }
    double pointSize() const { return pointSize_; }
    int weight() const {
        switch (weight_) {
            case FontWeight::regular:
                return FW_NORMAL;
            case FontWeight::medium:
                return FW_MEDIUM;
            case FontWeight::semibold:
                return FW_SEMIBOLD;
            case FontWeight::bold:
                return FW_BOLD;
        }
        return FW_NORMAL;
    }
    UINT alignmentFlags() const {
        switch (alignment_) {
            case TextAlignment::left:
                return DT_LEFT;
            case TextAlignment::right:
                return DT_RIGHT;
            case TextAlignment::center:
                return DT_CENTER;
        }
        return DT_CENTER;
    }
    int maximumLines() const { return maximumLines_; }
    // Set by the panel that shows this label, and empty while no panel does.
    std::function<void()> onChange;

private:
    void changed() {
        if (onChange) onChange();
    }

    std::string text_;
    Color color_{0, 0, 0, 1};
    double pointSize_ = 13;
    FontWeight weight_ = FontWeight::regular;
    TextAlignment alignment_ = TextAlignment::left;
    // Zero means no limit on the lines.
    int maximumLines_ = 0;
};

LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            // Tells Windows to look for the mouse target beneath this window.
            return HTTRANSPARENT;
        case WM_MOUSEACTIVATE:
            // Keeps a click from taking activation away from the application in use.
            return MA_NOACTIVATE;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Sizes, font size and label offsets arrive in units of 1/96 inch and are multiplied by scale_.
// Positions, and the rectangle that frame() returns, are in pixels.
class Win32Panel final : public Panel {
public:
    explicit Win32Panel(Rect contentRect) : scale_(systemScale()) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &panelProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        // For a second panel this fails because the class exists already; the result is ignored,
        // as the earlier registration serves.
        RegisterClassExW(&windowClass);
        // At least one pixel each way, since a bitmap of zero width or height cannot be made.
        width_ = std::max(1, toPixels(rectWidth(contentRect) * scale_));
        height_ = std::max(1, toPixels(rectHeight(contentRect) * scale_));
        window_ = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST |
                                      WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                                  kClassName, L"Lumart Yön", WS_POPUP, 0, 0, width_, height_,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Comes after the height is known, because the flip to Windows' top-left origin needs it.
        setFrameOrigin({rectMinX(contentRect), rectMinY(contentRect)});
    }
    ~Win32Panel() override {
        // The label may outlive the panel; without this, its next setter would call into a
        // destroyed object.
        if (label_) label_->onChange = nullptr;
        DestroyWindow(window_);
    }
    Win32Panel(const Win32Panel&) = delete;
    Win32Panel& operator=(const Win32Panel&) = delete;

    // Stacking comes with the window's styles: topmost, on every virtual desktop's view as a
    // tool window, beside full-screen windows.
    void setLevel(int) override {}
    void setCollectionBehavior(std::uint64_t) override {}
    void setOpaque(bool opaque) override {
        opaque_ = opaque;
        redraw();
    }
    void setBackgroundColor(Color color) override {
        background_ = color;
        redraw();
    }
    // A drop shadow needs the window's own alpha, which the per-pixel drawing replaces.
    void setHasShadow(bool) override {}
    void setIgnoresMouseEvents(bool ignores) override {
        LONG_PTR style = GetWindowLongPtrW(window_, GWL_EXSTYLE);
        style = ignores ? (style | WS_EX_TRANSPARENT) : (style & ~WS_EX_TRANSPARENT);
        SetWindowLongPtrW(window_, GWL_EXSTYLE, style);
    }
    void setHidesOnDeactivate(bool) override {}
    bool hasContentView() const override { return true; }
    void addSubview(Label& label) override {
        // The panel shows one label, and a later one takes its place. A label of another class
        // leaves the panel without text.
        label_ = dynamic_cast<Win32Label*>(&label);
        if (!label_) return;
        label_->onChange = [this] { redraw(); };
        redraw();
    }
    void activateLabelConstraints(Label& label, double leading, double trailing,
                                  double centerY) override {
        // The label must have been added first; offsets for another label are ignored.
        if (&label != label_) return;
        leading_ = leading;
        trailing_ = trailing;
        centerY_ = centerY;
        redraw();
    }
    Rect frame() const override {
        // The inverse of setFrameOrigin. On a primary monitor 1080 high, a panel 100 high with y_
        // = 900 has its bottom edge at 1080 - 900 - 100 = 80.
        return Rect{static_cast<double>(x_), primaryHeight() - y_ - height_,
                    static_cast<double>(width_), static_cast<double>(height_)};
    }
    void setFrameOrigin(Point origin) override {
        x_ = toPixels(origin.x);
        y_ = toPixels(primaryHeight() - origin.y - height_);
        SetWindowPos(window_, nullptr, x_, y_, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        // A hidden panel just keeps the new position, as orderFrontRegardless draws and places it
        // there.
        if (shown_) redraw();
    }
    void orderFrontRegardless() override {
        // Set before the redraw, which would otherwise return at once. Drawing comes before
        // showing, so the window appears with its current content.
        shown_ = true;
        redraw();
        SetWindowPos(window_, HWND_TOPMOST, x_, y_, width_, height_,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    }
    void orderOut() override {
        shown_ = false;
        ShowWindow(window_, SW_HIDE);
    }

    // The pixels of the panel as it is drawn now, premultiplied BGRA, rows top to bottom.
    std::vector<std::uint32_t> render() const;

private:
    void redraw();

    HWND window_ = nullptr;
    double scale_;
    int width_ = 1;
    int height_ = 1;
    int x_ = 0;
    int y_ = 0;
    bool opaque_ = true;
    bool shown_ = false;
    Color background_{1, 1, 1, 1};
    Win32Label* label_ = nullptr;
    double leading_ = 0;
    double trailing_ = 0;
    double centerY_ = 0;
};

std::vector<std::uint32_t> Win32Panel::render() const {
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    std::vector<std::uint32_t> pixels(count);
    // An opaque panel disregards the alpha of its background colour.
    const double backgroundAlpha = opaque_ ? 1.0 : std::clamp(background_.alpha, 0.0, 1.0);

    // The text's coverage: white on black in a plain bitmap, grey-scale antialiased.
    std::vector<std::uint8_t> coverage(count, 0);
    if (label_ && !label_->stringValue().empty()) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width_;
        // A negative height makes the rows run top to bottom, in step with the pixel vector.
        info.bmiHeader.biHeight = -height_;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap && bits) {
            HGDIOBJ previous = SelectObject(dc, bitmap);
            // A negative height asks for the size of the characters without the font's internal
            // leading: 13 at a scale of 1.5 is 19.5, passed as -20.
            HFONT font =
                CreateFontW(-toPixels(label_->pointSize() * scale_), 0, 0, 0, label_->weight(),
                            FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                            CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
            HGDIOBJ previousFont = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(255, 255, 255));
            const std::wstring text = toWide(label_->stringValue());
            const int left = toPixels(leading_ * scale_);
            // The trailing offset is added, so an inset is negative: a width of 300 with -12 at a
            // scale of 1.5 puts the right edge at 282.
            const int right = width_ + toPixels(trailing_ * scale_);
            const UINT flags =
                label_->alignmentFlags() | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;
            // Measured in a first pass, because DrawText centres vertically only for single-line
            // text. The flags are the same in both passes, so the lines break in the same places.
            RECT measured{left, 0, right, 0};
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
                      flags | DT_CALCRECT);
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            int textHeight = measured.bottom - measured.top;
            const int lineHeight = std::max(1, static_cast<int>(metrics.tmHeight));
            if (label_->maximumLines() > 0) {
                textHeight = std::min(textHeight, lineHeight * label_->maximumLines());
            }
            // Centres the text block, then shifts it, downwards for a positive offset: a panel 90
            // high with 40 of text starts at 25.
            const int top = (height_ - textHeight) / 2 + toPixels(centerY_ * scale_);
            RECT box{left, top, right, top + textHeight};
            // Lines past the maximum fall outside the box and are clipped.
            IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
            DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, flags);
            // GDI may still hold drawing calls in its batch; the bitmap's memory can be read only
            // after they are flushed.
            GdiFlush();
            const auto* drawn = static_cast<const std::uint32_t*>(bits);
            for (std::size_t i = 0; i < count; ++i) {
                const std::uint32_t v = drawn[i];
                // White text on black makes a pixel's brightness its coverage, from 0 to 255. The
                // top byte is left out, as GDI text drawing does not keep an alpha there.
                coverage[i] =
                    static_cast<std::uint8_t>(std::max({v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF}));
            }
            // The old objects go back in first, because a font or bitmap still selected into a
            // device context must not be deleted.
            SelectObject(dc, previousFont);
            DeleteObject(font);
            SelectObject(dc, previous);
        }
        if (bitmap) DeleteObject(bitmap);
        DeleteDC(dc);
    }

    // Without a label the coverage is zero throughout, so this default colour has no effect.
    const Color text = label_ ? label_->color() : Color{};
    for (std::size_t i = 0; i < count; ++i) {
        // The text at its coverage over the background, then premultiplied.
        const double t = coverage[i] / 255.0 * std::clamp(text.alpha, 0.0, 1.0);
        // For white text with t = 0.5 over black at alpha 0.5, a = 0.5 + 0.5 * 0.5 = 0.75 and each
        // colour is 0.5, stored as 191 and 128. The colours already contain their alpha and must
        // not be multiplied by it again.
        const double a = t + backgroundAlpha * (1 - t);
        const double r = text.red * t + background_.red * backgroundAlpha * (1 - t);
        const double g = text.green * t + background_.green * backgroundAlpha * (1 - t);
        const double b = text.blue * t + background_.blue * backgroundAlpha * (1 - t);
        auto channel = [](double v) {
            return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        };
        // Alpha sits in the highest byte and blue in the lowest, which in little-endian memory
        // reads B, G, R, A.
        pixels[i] = channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
    return pixels;
}

void Win32Panel::redraw() {
    if (!shown_) return;
    const std::vector<std::uint32_t> pixels = render();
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
        // The constant alpha of 255 leaves fading to the pixels themselves, and AC_SRC_ALPHA
        // requires them premultiplied.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // Sets position, size and content in one call, so the window never shows old pixels at a
        // new place.
        UpdateLayeredWindow(window_, screen, &position, &size, dc, &source, 0, &blend, ULW_ALPHA);
        SelectObject(dc, previous);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

}  // namespace

// The function is looked up at run time because older versions of Windows lack it; the screen's
// own figure then serves. 96 dots per inch is a scale of 1, so 144 gives 1.5.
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

// The rectangle alone shapes the panel; the other arguments are ignored.
std::unique_ptr<Panel> Win32Screens::createPanel(Rect contentRect, std::uint64_t, int, bool) {
    return std::make_unique<Win32Panel>(contentRect);
}

std::unique_ptr<Label> Win32Screens::createLabel(std::string_view text) {
    return std::make_unique<Win32Label>(text);
}

std::optional<Rect> Win32Screens::mainScreenVisibleFrame() {
    // Follows the monitor of the frontmost window, and falls back to the primary one when there is
    // no such window.
    HWND front = workspace_.frontmostWindow();
    HMONITOR monitor = front ? MonitorFromWindow(front, MONITOR_DEFAULTTOPRIMARY)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
    const RECT& work = info.rcWork;
    // The work area leaves out the taskbar. Its bottom edge becomes the origin: on a primary
    // monitor 1080 high with the work area ending at 1040, y is 40.
    return Rect{static_cast<double>(work.left), primaryHeight() - work.bottom,
                static_cast<double>(work.right - work.left),
                static_cast<double>(work.bottom - work.top)};
}

}  // namespace lumart::win32
