// The Windows entry point: a GUI-subsystem program. Answers --help and --version in the
// console it was started from, makes sure it is the session's only agent, builds the Win32
// services and starts the agent through the core's start-up, which fills the globals below.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include <shellapi.h>

#include "app/app_delegate.h"
#include "hud/hud_controller.h"
#include "platform/shared/command_line.h"
#include "platform/win32/application.h"
#include "platform/win32/event_tap.h"
#include "platform/win32/file_preferences.h"
#include "platform/win32/first_start.h"
#include "platform/win32/main_queue.h"
#include "platform/win32/message_panel.h"
#include "platform/win32/single_instance.h"
#include "platform/win32/status_menu.h"
#include "platform/win32/trust.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_list.h"
#include "platform/win32/workspace.h"

lumart::Application* app = nullptr;
std::unique_ptr<lumart::AppDelegate> delegate;

namespace {

constexpr const char* kProgram = "lumart-yon";
// Shown by a second start, in the message panel, before it exits.
constexpr const char* kAlreadyRunning = "Lumart Yön zaten çalışıyor";
constexpr double kAlreadyRunningSeconds = 2.5;
constexpr double kKeepIconInViewRetrySeconds = 5.0;
constexpr wchar_t kExecutableName[] = L"lumart-yon.exe";

const char* const kHelp =
    "Usage: lumart-yon [OPTION]\n"
    "Turns the pages of a reader with the Left and Right arrow keys by clicking its\n"
    "previous-page and next-page buttons, at positions taught once from the tray menu.\n"
    "\n"
    "Runs in the current Windows session with an icon in the notification area.\n"
    "Learned positions are kept in %APPDATA%\\Lumart Yön\\.\n"
    "\n"
    "  -v, --verbose  say on stderr, for each Left or Right arrow, why it passed or\n"
    "                 where it clicked (no other key is ever told)\n"
    "  -h, --help     display this help and exit\n"
    "  -V, --version  output version information and exit\n"
    "\n"
    "Exit status: 0 when quit from the menu, 1 when an agent already runs in this session,\n"
    "2 when the command line is wrong or there is no folder for settings.\n";

// Standard output or error as the program was started: a console it inherited or can attach
// to, or a pipe or file. Nothing when there is neither (started from Explorer).
HANDLE consoleStream(bool error) {
    HANDLE stream = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (stream && stream != INVALID_HANDLE_VALUE) return stream;
    static bool attached = AttachConsole(ATTACH_PARENT_PROCESS) != FALSE;
    if (!attached) return nullptr;
    stream = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    return stream == INVALID_HANDLE_VALUE ? nullptr : stream;
}

// Writes UTF-8 text to the console (as wide text, whatever its code page) or to the pipe or
// file; false when there is nowhere to write.
bool say(const std::string& text, bool error) {
    HANDLE stream = consoleStream(error);
    if (!stream) return false;
    DWORD mode = 0;
    DWORD written = 0;
    if (GetConsoleMode(stream, &mode)) {
        const std::wstring wide = lumart::win32::toWide(text);
        return WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) != FALSE;
    }
    return WriteFile(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
           FALSE;
}

// The console if there is one, else a message box.
void tell(const std::string& text, bool error) {
    if (say(text, error)) return;
    MessageBoxW(nullptr, lumart::win32::toWide(text).c_str(), L"Lumart Yön",
                error ? MB_ICONERROR : MB_ICONINFORMATION);
}

// --verbose: the core's words for each arrow, one line each on the console's error stream, or
// to the debugger (DebugView) when the agent has no console.
class ConsoleDecisionLog final : public lumart::DecisionLog {
public:
    void log(std::string_view line) override {
        const std::string text = std::string(kProgram) + ": " + std::string(line) + "\n";
        if (!say(text, true)) OutputDebugStringW(lumart::win32::toWide(text).c_str());
    }
};

void makeDpiAware() {
    // The manifest asks for per-monitor awareness; this covers a program started without it.
    using SetContextFn = BOOL(WINAPI*)(HANDLE);
    const auto setContext = reinterpret_cast<SetContextFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (setContext) setContext(reinterpret_cast<HANDLE>(-4));  // per monitor, version 2
}

// The message panel as the core gets it, for a start that shows a message of its own first:
// the core's first message or hide replaces the welcome, whose own hide then never runs.
class WelcomingPanel final : public lumart::MessagePanel {
public:
    WelcomingPanel(lumart::MessagePanel& panel, lumart::MainQueue& mainQueue)
        : panel_(panel), mainQueue_(mainQueue) {}

    void welcome(std::string_view text, double seconds) {
        welcome_ = std::make_unique<lumart::HUDController>(panel_, mainQueue_);
        welcome_->show(text, seconds);
    }

    std::optional<lumart::Rect> placementArea() override { return panel_.placementArea(); }
    void show(std::string_view text, std::optional<lumart::Rect> frame) override {
        welcome_.reset();
        panel_.show(text, frame);
    }
    void hide() override {
        welcome_.reset();
        panel_.hide();
    }

private:
    lumart::MessagePanel& panel_;
    lumart::MainQueue& mainQueue_;
    std::unique_ptr<lumart::HUDController> welcome_;
};

// A second agent shows that one already runs in the message panel, then exits.
int showAlreadyRunning() {
    say(std::string(kProgram) + ": already running in this session\n", true);
    lumart::win32::Win32MainQueue mainQueue;
    lumart::win32::Win32Workspace workspace;
    lumart::win32::Win32MessagePanel panel(workspace);
    lumart::HUDController hud(panel, mainQueue);
    hud.show(kAlreadyRunning, std::nullopt);
    auto done = mainQueue.scheduleAfter(kAlreadyRunningSeconds, [] { PostQuitMessage(1); });
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 1;
}

int start() {
    int argc = 0;
    LPWSTR* wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> arguments;
    for (int i = 1; wideArgv && i < argc; ++i)
        arguments.push_back(lumart::win32::toUtf8(wideArgv[i]));
    LocalFree(wideArgv);

    const auto line = lumart::shared::parseCommandLine(arguments, {"/?"});
    switch (line.action) {
        case lumart::shared::CommandLine::Action::Help:
            tell(kHelp, false);
            return 0;
        case lumart::shared::CommandLine::Action::Version:
            tell(std::string(kProgram) + " " + LUMART_VERSION + "\n", false);
            return 0;
        case lumart::shared::CommandLine::Action::Wrong:
            tell(lumart::shared::unrecognizedOptionText(kProgram, line.unrecognized), true);
            return 2;
        case lumart::shared::CommandLine::Action::Run:
            break;
    }
    const bool verbose = line.verbose;

    makeDpiAware();
    lumart::win32::SingleInstance instance;
    if (!instance.claimed()) return showAlreadyRunning();

    const auto folder = lumart::win32::FilePreferences::defaultFolder();
    if (!folder) {
        tell(std::string(kProgram) + ": cannot find a folder for settings: APPDATA is not set\n",
             true);
        return 2;
    }

    lumart::win32::Win32MainQueue mainQueue;
    lumart::win32::Win32Workspace workspace;
    lumart::win32::Win32WindowServices windows;
    workspace.setWindowMirror(&windows.mirror());
    lumart::win32::TextFocusWatch textFocus;
    workspace.setTextFocusWatch(&textFocus);
    lumart::win32::Win32Input input(mainQueue);
    input.setKeysBypassHook([&windows] { return windows.foregroundRefusesInput(); });
    lumart::win32::AlwaysTrusted trust;
    lumart::win32::FilePreferences preferences(*folder);
    lumart::win32::Win32StatusMenu statusMenu;
    lumart::win32::Win32MessagePanel panel(workspace);
    WelcomingPanel messagePanel(panel, mainQueue);
    lumart::win32::Win32Application application(mainQueue);
    // The installer's mark is taken before anything is shown: once only, even after a crash.
    const bool firstStart = lumart::win32::takeFirstStartMark();
    std::unique_ptr<lumart::WorkItem> keepIconInView;
    application.setAfterLaunch([&] {
        if (firstStart) {
            messagePanel.welcome(lumart::win32::kFirstStartText, lumart::win32::kFirstStartSeconds);
        }
        // Explorer writes the icon's entry a moment after the icon is first added: looked for
        // now and once more a little later; a start that finds none tries again next time.
        if (!lumart::win32::keepIconInViewIfAsked(kExecutableName)) {
            keepIconInView = mainQueue.scheduleAfter(kKeepIconInViewRetrySeconds, [] {
                lumart::win32::keepIconInViewIfAsked(kExecutableName);
            });
        }
    });
    // The icon goes first: Explorer keeps a dead process's icon until the pointer passes over
    // it. Then the disk catches up with the last save.
    application.setBeforeExit([&statusMenu, &preferences] {
        statusMenu.removeIcon();
        preferences.flush();
    });
    ConsoleDecisionLog decisionLog;

    return lumart::runApplication(lumart::Platform{input, windows, trust, workspace, mainQueue,
                                                   preferences, statusMenu, messagePanel,
                                                   application, verbose ? &decisionLog : nullptr},
                                  app, delegate);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const int result = start();
    // The services go before the globals would: end here, as quitting does.
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(result));
}
