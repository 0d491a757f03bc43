// A reader that turns its pages only with on-screen buttons, for the end-to-end tests under
// Wine: a top and a bottom bar, each with a previous-page button at its left end and a
// next-page button at its right end (so a click mapped without regard to where a button sits
// in its window misses after a resize), and the page number in large type between them.
//
// Every key and button message it receives, every page turn and every size change is appended
// to the log file named by its first argument, one line each, written through at once:
//   ready <pid>                    the window is up
//   key-down <vk> <mods>           WM_KEYDOWN (also key-up, syskey-down, syskey-up)
//   press <x> <y> <target>         WM_LBUTTONDOWN in client pixels; target prev, next or none
//   release <x> <y> <target>
//   page <n>                       after a button turned the page
//   size <width> <height>          the client area after a resize
//   move <x> <y>                   the client area's top left corner on the screen after a move
// <mods> lists the modifiers held (shift, ctrl, alt) joined by '+', or "none". With --palette
// a small topmost tool window, "Test Palette", floats over the middle of the page (clear of the
// buttons), big enough to be a target were it an ordinary window; it logs
//   palette-press                  WM_LBUTTONDOWN on the palette
// With --times (the latency bench) each line ends with " @<ns>": the performance counter when
// the message was taken off the queue, in nanoseconds (under Wine, the Linux clock
// CLOCK_MONOTONIC_RAW).
//
// With --ask it opens no window: it answers one question about another program's windows, as
// Windows itself knows them, in the file OUT (UTF-8, then a newline) and exits with 0, or with
// 1 when no such window exists. The tests ask it instead of reading small text off the screen,
// and to learn when a program is back in its own message loop:
//   --ask OUT text CLASS [CHILD]   the text (WM_GETTEXT) of the first top-level window of class
//                                  CLASS, or of its first descendant of class CHILD
//   --ask OUT menu CLASS           "menu" while the thread owning the first window of class
//                                  CLASS tracks a menu, else "idle"
//   --ask OUT foreground           the class of the foreground window (the one keys go to and
//                                  the agent takes for the frontmost application), or nothing
//   --ask OUT cursor               "X Y", where GetCursorPos puts the pointer (Wine learns of a
//                                  pointer moved outside its windows only when it asks X, which
//                                  it does not while its own note of the pointer is fresh)
//   --ask OUT post CLASS MESSAGE   posts the registered window message MESSAGE to the agent's
//                                  message-only window of class CLASS: "posted", or nothing
//                                  when there is no such window (the agent's test switches)
//
// With --menu it opens no window of its own but a popup menu at X, Y, built from the lines of
// the UTF-8 file ITEMS: "-" a separator, "~TEXT" a greyed item, "TEXT" an enabled one, a tab
// before the key equivalent's text. Drawn by the same Wine with the same fonts, it has the
// pixels of any other program's menu that holds the same items, so the tests compare the
// agent's tray menu with it rather than read the menu's small text. It exits when the menu
// closes.
//
// With --title TEXT (last on the command line) the window's title is TEXT instead of "Test
// Reader": copied to a browser's file name (chrome.exe) and titled as a browser titles its
// window, it stands for a browser showing a page. Also asked about:
//   --ask OUT retitle CLASS TEXT   sets the title of the first top-level window of class CLASS
//                                  to TEXT, as a browser does at a tab switch: "retitled"
//
// With --topmost the reader's own window is always on top (WS_EX_TOPMOST), as a user can make a
// reader's window with its "always on top" item.
//
// With --page-box the top bar also holds a page-number box (a standard edit control) between
// its buttons, as readers have; keys typed into it are logged as
//   box-key-down <vk>              WM_KEYDOWN taken off the queue for the box
// and a click on the page (outside the buttons) takes the focus back from it, as a reader's page
// does; with --read-only-box as well, the box is read-only (ES_READONLY), as a reader's page
// count is. Also asked about:
//   --ask OUT send CLASS MESSAGE N [TEXT]
//                                  sends the registered window message MESSAGE, with N as its
//                                  wParam (and TEXT as a global atom in lParam, deleted after),
//                                  to the message-only window of class CLASS: the number it
//                                  answers, or nothing when there is no such window
//
// Usage: lumart-test-reader.exe LOG [X Y WIDTH HEIGHT] [--topmost] [--read-only-box]
//                               [--page-box] [--palette] [--times] [--title TEXT]
//        lumart-test-reader.exe --ask OUT QUESTION ARGUMENTS...
//        lumart-test-reader.exe --menu X Y ITEMS
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <shellapi.h>

namespace {

constexpr int kBarHeight = 44;
constexpr int kButtonWidth = 96;
constexpr int kButtonHeight = 32;
constexpr int kInset = 6;
constexpr int kPages = 9;

HANDLE gLog = INVALID_HANDLE_VALUE;
bool gTimes = false;
long long gStamp = 0;  // when the message being handled left the queue
int gPage = 1;
int gPressedButton = 0;  // 0 none, -1 previous, +1 next
HWND gPageBox = nullptr;
constexpr int kPageBoxWidth = 80;
constexpr int kPageBoxHeight = 26;

void logLine(const std::string& line) {
    if (gLog == INVALID_HANDLE_VALUE) return;
    const std::string text = gTimes ? line + " @" + std::to_string(gStamp) + "\n" : line + "\n";
    DWORD written = 0;
    WriteFile(gLog, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string modifiers() {
    std::string held;
    auto add = [&held](const char* name) {
        if (!held.empty()) held += '+';
        held += name;
    };
    if (GetKeyState(VK_SHIFT) & 0x8000) add("shift");
    if (GetKeyState(VK_CONTROL) & 0x8000) add("ctrl");
    if (GetKeyState(VK_MENU) & 0x8000) add("alt");
    return held.empty() ? "none" : held;
}

struct Buttons {
    RECT previous[2];
    RECT next[2];
};

Buttons layout(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    Buttons buttons{};
    const int tops[2] = {(kBarHeight - kButtonHeight) / 2,
                         height - kBarHeight + (kBarHeight - kButtonHeight) / 2};
    for (int bar = 0; bar < 2; ++bar) {
        buttons.previous[bar] =
            RECT{kInset, tops[bar], kInset + kButtonWidth, tops[bar] + kButtonHeight};
        buttons.next[bar] = RECT{width - kInset - kButtonWidth, tops[bar], width - kInset,
                                 tops[bar] + kButtonHeight};
    }
    return buttons;
}

int hit(HWND window, int x, int y) {
    const Buttons buttons = layout(window);
    const POINT point{x, y};
    for (int bar = 0; bar < 2; ++bar) {
        if (PtInRect(&buttons.previous[bar], point)) return -1;
        if (PtInRect(&buttons.next[bar], point)) return 1;
    }
    return 0;
}

const char* targetName(int button) { return button < 0 ? "prev" : button > 0 ? "next" : "none"; }

void drawButton(HDC dc, const RECT& rect, const wchar_t* text, bool pressed) {
    HBRUSH fill = CreateSolidBrush(pressed ? RGB(90, 120, 200) : RGB(210, 215, 225));
    FillRect(dc, &rect, fill);
    DeleteObject(fill);
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT label = rect;
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(window, &ps);
    RECT client{};
    GetClientRect(window, &client);
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, client.right, client.bottom);
    HGDIOBJ previousBitmap = SelectObject(dc, bitmap);
    SetBkMode(dc, TRANSPARENT);

    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH bar = CreateSolidBrush(RGB(235, 238, 242));
    RECT top{0, 0, client.right, kBarHeight};
    RECT bottom{0, client.bottom - kBarHeight, client.right, client.bottom};
    FillRect(dc, &top, bar);
    FillRect(dc, &bottom, bar);
    DeleteObject(bar);

    HFONT buttonFont = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                   DEFAULT_PITCH, L"Tahoma");
    HGDIOBJ previousFont = SelectObject(dc, buttonFont);
    const Buttons buttons = layout(window);
    for (int i = 0; i < 2; ++i) {
        drawButton(dc, buttons.previous[i], L"< Geri", gPressedButton < 0);
        drawButton(dc, buttons.next[i], L"Ileri >", gPressedButton > 0);
    }

    HFONT pageFont =
        CreateFontW(-72, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma");
    SelectObject(dc, pageFont);
    const std::wstring page = L"Sayfa " + std::to_wstring(gPage);
    RECT middle{0, kBarHeight, client.right, client.bottom - kBarHeight};
    SetTextColor(dc, RGB(20, 20, 20));
    DrawTextW(dc, page.c_str(), -1, &middle, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, previousFont);
    DeleteObject(buttonFont);
    DeleteObject(pageFont);

    BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(dc, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EndPaint(window, &ps);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            const char* kind = message == WM_KEYDOWN      ? "key-down"
                               : message == WM_KEYUP      ? "key-up"
                               : message == WM_SYSKEYDOWN ? "syskey-down"
                                                          : "syskey-up";
            logLine(std::string(kind) + " " + std::to_string(wParam) + " " + modifiers());
            if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) break;  // keep Alt+F4
            return 0;
        }
        case WM_LBUTTONDOWN: {
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            gPressedButton = hit(window, x, y);
            // The page takes the focus; a button, as a toolbar's, leaves it where it was.
            if (gPressedButton == 0 && GetFocus() != window) SetFocus(window);
            logLine("press " + std::to_string(x) + " " + std::to_string(y) + " " +
                    targetName(gPressedButton));
            SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_LBUTTONUP: {
            const int x = static_cast<short>(LOWORD(lParam));
            const int y = static_cast<short>(HIWORD(lParam));
            const int released = hit(window, x, y);
            ReleaseCapture();
            logLine("release " + std::to_string(x) + " " + std::to_string(y) + " " +
                    targetName(released));
            if (released != 0 && released == gPressedButton) {
                const int page = gPage + released;
                if (page >= 1 && page <= kPages) gPage = page;
                logLine("page " + std::to_string(gPage));
            }
            gPressedButton = 0;
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_MOVE: {
            POINT corner{0, 0};
            ClientToScreen(window, &corner);
            logLine("move " + std::to_string(corner.x) + " " + std::to_string(corner.y));
            return 0;
        }
        case WM_SIZE:
            logLine("size " + std::to_string(LOWORD(lParam)) + " " +
                    std::to_string(HIWORD(lParam)));
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            paint(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK paletteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) logLine("palette-press");
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
    return bytes;
}

// The answers of --ask; nullopt when the window asked about does not exist.
std::optional<std::string> windowText(const std::wstring& className, const wchar_t* child) {
    HWND window = FindWindowW(className.c_str(), nullptr);
    if (window && child) window = FindWindowExW(window, nullptr, child, nullptr);
    if (!window) return std::nullopt;
    // The text is asked for, not read with GetWindowTextW: that one answers only the caption
    // of another process's window, never an edit control's contents.
    std::wstring text(static_cast<std::size_t>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0)) + 1,
                      L'\0');
    const LRESULT copied = SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                        reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(copied));
    return utf8(text);
}

std::optional<std::string> menuMode(const std::wstring& className) {
    HWND window = FindWindowW(className.c_str(), nullptr);
    if (!window) return std::nullopt;
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return std::nullopt;
    const bool tracking =
        (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_SYSTEMMENUMODE)) != 0 ||
        info.hwndMenuOwner != nullptr;
    return std::string(tracking ? "menu" : "idle");
}

std::string foregroundClass() {
    HWND window = GetForegroundWindow();
    wchar_t name[256] = {};
    if (!window || GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0) return {};
    return utf8(name);
}

int answer(int argc, LPWSTR* argv) {
    // argv: program --ask OUT QUESTION ARGUMENTS...
    if (argc < 4) return 2;
    const std::wstring question = argv[3];
    std::optional<std::string> reply;
    if (question == L"foreground") {
        reply = foregroundClass();
    } else if (question == L"cursor") {
        POINT cursor{};
        if (!GetCursorPos(&cursor)) return 1;
        reply = std::to_string(cursor.x) + " " + std::to_string(cursor.y);
    } else if (argc < 5) {
        return 2;
    } else if (question == L"text") {
        reply = windowText(argv[4], argc >= 6 ? argv[5] : nullptr);
    } else if (question == L"send" && argc >= 7) {
        HWND window = FindWindowExW(HWND_MESSAGE, nullptr, argv[4], nullptr);
        const ATOM atom = argc >= 8 ? GlobalAddAtomW(argv[7]) : 0;
        DWORD_PTR result = 0;
        const bool sent = window && SendMessageTimeoutW(window, RegisterWindowMessageW(argv[5]),
                                                        static_cast<WPARAM>(_wtoi(argv[6])),
                                                        static_cast<LPARAM>(atom), SMTO_ABORTIFHUNG,
                                                        5000, &result);
        if (atom) GlobalDeleteAtom(atom);
        if (!sent) return 1;
        reply = std::to_string(result);
    } else if (question == L"retitle" && argc >= 6) {
        HWND window = FindWindowW(argv[4], nullptr);
        if (!window ||
            !SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[5]),
                                 SMTO_ABORTIFHUNG, 5000, nullptr)) {
            return 1;
        }
        reply = "retitled";
    } else if (question == L"menu") {
        reply = menuMode(argv[4]);
    } else if (question == L"post" && argc >= 6) {
        HWND window = FindWindowExW(HWND_MESSAGE, nullptr, argv[4], nullptr);
        if (!window || !PostMessageW(window, RegisterWindowMessageW(argv[5]), 0, 0)) return 1;
        reply = "posted";
    } else {
        return 2;
    }
    if (!reply) return 1;
    HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 2;
    const std::string line = *reply + "\n";
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(out);
    return wrote && written == line.size() ? 0 : 2;
}

std::wstring wide(const std::string& bytes) {
    if (bytes.empty()) return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                        size);
    return text;
}

int showMenu(HINSTANCE instance, int argc, LPWSTR* argv) {
    // argv: program --menu X Y ITEMS
    if (argc < 5) return 2;
    HANDLE file = CreateFileW(argv[4], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    CloseHandle(file);

    HMENU menu = CreatePopupMenu();
    UINT command = 1;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const std::wstring item = wide(bytes.substr(start, end - start));
        start = end + 1;
        if (item == L"-") {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else if (!item.empty() && item[0] == L'~') {
            AppendMenuW(menu, MF_STRING | MF_GRAYED, command++, item.c_str() + 1);
        } else {
            AppendMenuW(menu, MF_STRING, command++, item.c_str());
        }
    }

    WNDCLASSEXW ownerClass{};
    ownerClass.cbSize = sizeof(ownerClass);
    ownerClass.lpfnWndProc = &DefWindowProcW;
    ownerClass.hInstance = instance;
    ownerClass.lpszClassName = L"LumartTestMenuOwner";
    RegisterClassExW(&ownerClass);
    HWND owner = CreateWindowExW(WS_EX_TOOLWINDOW, L"LumartTestMenuOwner", L"Test Menu", WS_POPUP,
                                 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    // As the agent does for its tray menu: the menu's owner in front, so that it is tracked
    // as that one is.
    SetForegroundWindow(owner);
    TrackPopupMenuEx(menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD, _wtoi(argv[2]),
                     _wtoi(argv[3]), owner, nullptr);
    DestroyMenu(menu);
    DestroyWindow(owner);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc >= 2 && std::wstring(argv[1]) == L"--ask") {
        const int status = answer(argc, argv);
        LocalFree(argv);
        return status;
    }
    if (argc >= 2 && std::wstring(argv[1]) == L"--menu") {
        const int status = showMenu(instance, argc, argv);
        LocalFree(argv);
        return status;
    }
    if (argc >= 2) {
        gLog = CreateFileW(argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    int x = 120, y = 160, width = 720, height = 480;
    std::wstring title = L"Test Reader";
    if (argc >= 3 && std::wstring(argv[argc - 2]) == L"--title") {
        title = argv[argc - 1];
        argc -= 2;
    }
    if (argc >= 2 && std::wstring(argv[argc - 1]) == L"--times") {
        gTimes = true;
        --argc;
    }
    bool palette = false;
    if (argc >= 2 && std::wstring(argv[argc - 1]) == L"--palette") {
        palette = true;
        --argc;
    }
    bool pageBox = false;
    if (argc >= 2 && std::wstring(argv[argc - 1]) == L"--page-box") {
        pageBox = true;
        --argc;
    }
    bool readOnlyBox = false;
    if (argc >= 2 && std::wstring(argv[argc - 1]) == L"--read-only-box") {
        readOnlyBox = true;
        --argc;
    }
    bool topmost = false;
    if (argc >= 2 && std::wstring(argv[argc - 1]) == L"--topmost") {
        topmost = true;
        --argc;
    }
    if (argc >= 6) {
        x = _wtoi(argv[2]);
        y = _wtoi(argv[3]);
        width = _wtoi(argv[4]);
        height = _wtoi(argv[5]);
    }
    LocalFree(argv);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = &windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"LumartTestReader";
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(topmost ? WS_EX_TOPMOST : 0, L"LumartTestReader", title.c_str(),
                                  WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                                  instance, nullptr);
    if (pageBox) {
        RECT client{};
        GetClientRect(window, &client);
        gPageBox = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"1",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL |
                                       (readOnlyBox ? ES_READONLY : 0),
                                   (client.right - kPageBoxWidth) / 2, 9, kPageBoxWidth,
                                   kPageBoxHeight, window, nullptr, instance, nullptr);
    }
    ShowWindow(window, show == SW_HIDE ? SW_SHOWNORMAL : show);
    UpdateWindow(window);
    if (palette) {
        WNDCLASSEXW paletteClass{};
        paletteClass.cbSize = sizeof(paletteClass);
        paletteClass.lpfnWndProc = &paletteProc;
        paletteClass.hInstance = instance;
        paletteClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        paletteClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1);
        paletteClass.lpszClassName = L"LumartTestPalette";
        RegisterClassExW(&paletteClass);
        constexpr int kPaletteWidth = 300, kPaletteHeight = 220;
        HWND floating =
            CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"LumartTestPalette", L"Test Palette",
                            WS_POPUP | WS_BORDER, x + (width - kPaletteWidth) / 2,
                            y + (height - kPaletteHeight) / 2, kPaletteWidth, kPaletteHeight,
                            nullptr, nullptr, instance, nullptr);
        ShowWindow(floating, SW_SHOWNOACTIVATE);
        UpdateWindow(floating);
    }
    logLine("ready " + std::to_string(GetCurrentProcessId()));

    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (gTimes) {
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            gStamp = static_cast<long long>(static_cast<double>(now.QuadPart) * 1e9 /
                                            static_cast<double>(frequency.QuadPart));
        }
        if (gPageBox && message.hwnd == gPageBox && message.message == WM_KEYDOWN) {
            logLine("box-key-down " + std::to_string(message.wParam));
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
