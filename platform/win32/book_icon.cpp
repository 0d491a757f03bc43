/*
 * Draws the tray pictures in memory and turns them into icons. The book is built from two page
 * outlines, tested at several sample points in each pixel; the text picture lets GDI draw the
 * letters and then reads their brightness back. Both end as rows of premultiplied 32-bit pixels,
 * top row first, which iconFromPixels copies into a bitmap and hands to Windows. Shapes are given
 * as fractions of the size, so one description serves different icon sizes.
 */
#include "platform/win32/book_icon.h"

#include <algorithm>
#include <cmath>

namespace lumart::win32 {

namespace {

struct P {
    double x;
    double y;
};

// Appends 12 points along a cubic Bézier curve from a to d. It starts at i = 1 because a is
// already the last point of the path, and the last step lands on d. The points come in by value,
// so passing path.back() stays sound when push_back moves the vector's storage.
void addCubic(std::vector<P>& path, P a, P b, P c, P d) {
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        const double u = 1 - t;
        path.push_back(
            {u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
             u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
    }
}

// One page rising from the spine: `side` is -1 for the left page, +1 for the right one. The
// curves are those of the Linux icon.
std::vector<P> page(double s, int side) {
    const double top = s * 0.22;
    const double bottom = s * 0.80;
    const double spine = s * 0.5;
    const double outer = side < 0 ? s * 0.08 : s * 0.92;
    const double inner = spine + side * s * 0.12;
    const double outerControl = side < 0 ? s * 0.20 : s * 0.80;
    // Starts at the top of the spine, follows the top edge outwards, drops down the outer side and
    // returns along the bottom edge. At s = 100 the left page runs from (50, 28) to (8, 26), down
    // to (8, 80) and back to (50, 82). The closing edge along the spine isn't stored: inside and
    // distanceToOutline join the last point to the first.
    std::vector<P> path{{spine, top + s * 0.06}};
    addCubic(path, path.back(), {inner, top - s * 0.02}, {outerControl, top - s * 0.02},
             {outer, top + s * 0.04});
    path.push_back({outer, bottom});
    addCubic(path, path.back(), {outerControl, bottom - s * 0.06}, {inner, bottom - s * 0.06},
             {spine, bottom + s * 0.02});
    return path;
}

// Even-odd test: a ray to the right of the point flips the answer at each edge it crosses, and an
// odd number of crossings means inside.
bool inside(const std::vector<P>& polygon, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const P& a = polygon[i];
        const P& b = polygon[j];
        // The first condition also protects the division: it holds only when the ends lie on
        // different sides of y, so b.y - a.y can't be zero.
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double distanceToSegment(P p, P a, P b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    // The nearest point's position along the segment, 0 at a and 1 at b once clamped. Two equal
    // ends have no direction, so t = 0 measures the distance to a.
    double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x;
    const double ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

double distanceToOutline(const std::vector<P>& polygon, P p) {
    double best = 1e9;
    for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        best = std::min(best, distanceToSegment(p, polygon[j], polygon[i]));
    }
    return best;
}

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

// Paints `top` over `bottom`, straight (not premultiplied) colours.
Rgba over(Rgba top, Rgba bottom) {
    const double a = top.a + bottom.a * (1 - top.a);
    // Both colours fully clear: returning here avoids dividing by zero in mix.
    if (a <= 0) return {};
    auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// Expects size * size pixels, already premultiplied, laid out as the masks below say. Returns null
// if the bitmap can't be made.
HICON iconFromPixels(const std::vector<std::uint32_t>& pixels, int size) {
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = size;
    header.bV5Height = -size;  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color || !bits) return nullptr;
    std::copy(pixels.begin(), pixels.end(), static_cast<std::uint32_t*>(bits));
    HBITMAP mask = CreateBitmap(size, size, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of the two bitmaps, so these must be deleted here or
    // they would leak with each icon drawn.
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// Packs alpha, red, green and blue from the top byte down, matching the masks in iconFromPixels.
// The book's fill (70, 110, 170) at alpha 0.5 becomes alpha 128 with 35, 55 and 85, or 0x80233755.
std::uint32_t premultiplied(Rgba c) {
    auto channel = [](double v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    return (channel(c.a) << 24) | (channel(c.r * c.a) << 16) | (channel(c.g * c.a) << 8) |
           channel(c.b * c.a);
}

}  // namespace

std::vector<std::uint32_t> bookPixels(int size) {
    const double s = size;
    // Grows with the icon but never gets thinner than one pixel: 1 at size 14 and below, about 2.3
    // at size 32.
    const double stroke = std::max(1.0, s / 14.0);
    const std::vector<P> pages[] = {page(s, -1), page(s, +1)};
    const Rgba fill{70 / 255.0, 110 / 255.0, 170 / 255.0, 1};
    const Rgba ink{240 / 255.0, 240 / 255.0, 240 / 255.0, 1};
    const Rgba lineInk{240 / 255.0, 240 / 255.0, 240 / 255.0, 200 / 255.0};
    const double top = s * 0.22;
    const double bottom = s * 0.80;
    const double spine = s * 0.5;
    const double lineWidth = std::max(1.0, s / 24.0);

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    constexpr int kSamples = 4;  // 4 x 4 samples a pixel smooth the edges
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Rgba sum;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const P p{x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples};
                    Rgba c;
                    // Painting order matters: the page fill first, then the text lines, then the
                    // outline, each over what is already there.
                    for (const auto& outline : pages) {
                        if (inside(outline, p.x, p.y)) c = over(fill, c);
                    }
                    // Below 22 pixels the text lines are left out and only the pages and their
                    // outline are drawn.
                    if (size >= 22) {
                        for (int i = 1; i <= 3; ++i) {
                            // Dividing by 4.5 keeps the three lines in the upper two thirds of the
                            // page: at s = 100 they sit at about 34.9, 47.8 and 60.7, between 22
                            // and 80.
                            const double ly = top + (bottom - top) * i / 4.5;
                            const bool onLine = std::fabs(p.y - ly) <= lineWidth / 2 &&
                                                ((p.x >= s * 0.16 && p.x <= spine - s * 0.08) ||
                                                 (p.x >= spine + s * 0.08 && p.x <= s * 0.84));
                            if (onLine) c = over(lineInk, c);
                        }
                    }
                    for (const auto& outline : pages) {
                        if (distanceToOutline(outline, p) <= stroke / 2) c = over(ink, c);
                    }
                    // Weighted by alpha, so clear samples, whose colour is black, don't darken the
                    // edges. If 8 of 16 samples are opaque fill, alpha averages to 0.5 while the
                    // colour, divided by sum.a rather than by 16, stays the fill's own.
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            }
            constexpr double n = kSamples * kSamples;
            Rgba average;
            average.a = sum.a / n;
            if (sum.a > 0) {
                average.r = sum.r / sum.a;
                average.g = sum.g / sum.a;
                average.b = sum.b / sum.a;
            }
            pixels[static_cast<std::size_t>(y) * size + x] = premultiplied(average);
        }
    }
    return pixels;
}

HICON drawBookIcon(int size) { return iconFromPixels(bookPixels(size), size); }

HICON drawTextIcon(std::wstring_view text, int size) {
    // GDI draws no alpha: the text goes on black in a plain bitmap, and its brightness becomes
    // the coverage of light text on a dark plate.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) {
        DeleteDC(dc);
        return nullptr;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    // A negative height asks for the character height in pixels, without the font's internal
    // leading. Size 16 gives 8; the floor of 7 takes over below size 14.
    HFONT font = CreateFontW(-std::max(7, size / 2), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT rect{0, 0, size, size};
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    // GDI may batch its drawing; the flush makes sure the text is in the bitmap before its memory
    // is read directly.
    GdiFlush();
    const auto* drawn = static_cast<const std::uint32_t*>(bits);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size);
    const double radius = size / 5.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The rounded plate: outside its corners stays clear.
            const double cx = std::clamp(x + 0.5, radius, size - radius);
            const double cy = std::clamp(y + 0.5, radius, size - radius);
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // Distance to the nearest corner centre, with a one-pixel soft edge. At size 20 the
            // radius is 4: pixel (0, 0) lies about 4.95 away and gets 0, pixel (1, 1) about 3.54
            // away and gets 0.96.
            const double plate = std::clamp(radius - d + 0.5, 0.0, 1.0);
            const std::uint32_t v = drawn[static_cast<std::size_t>(y) * size + x];
            const double coverage = ((v >> 16 & 0xFF) + (v >> 8 & 0xFF) + (v & 0xFF)) / 765.0;
            // Runs from 40 where there is no text to 250 where it covers the pixel fully; half
            // coverage gives 145.
            const double gray = (40 + coverage * (250 - 40)) / 255.0;
            pixels[static_cast<std::size_t>(y) * size + x] =
                premultiplied({gray, gray, gray, plate});
        }
    }
    // The old objects go back first, since a font or bitmap must not be deleted while selected
    // into a device context. The bitmap's memory goes with it, which is fine as pixels holds the
    // finished picture.
    SelectObject(dc, previousFont);
    DeleteObject(font);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return iconFromPixels(pixels, size);
}

}  // namespace lumart::win32
