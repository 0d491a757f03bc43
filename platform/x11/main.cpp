// The Linux entry point: checks the session, claims the display, builds the X11 and Qt services
// and starts the agent through the core's start-up, which fills the globals below.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QTimer>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "app/app_delegate.h"
#include "platform/shared/command_line.h"
#include "platform/x11/application.h"
#include "platform/x11/core_lock.h"
#include "platform/x11/ending_signals.h"
#include "platform/x11/event_pump.h"
#include "platform/x11/event_tap.h"
#include "platform/x11/main_queue.h"
#include "platform/x11/message_panel.h"
#include "platform/x11/preferences.h"
#include "platform/x11/qt_xkb.h"
#include "platform/x11/session_type.h"
#include "platform/x11/single_instance.h"
#include "platform/x11/status_menu.h"
#include "platform/x11/text_focus.h"
#include "platform/x11/trust.h"
#include "platform/x11/window_list.h"
#include "platform/x11/workspace.h"
#include "platform/x11/x11_display.h"

lumart::Application* app = nullptr;
std::unique_ptr<lumart::AppDelegate> delegate;

namespace {

constexpr const char* kProgram = "lumart-yon";
// How long after a window manager rewrote its stacking list the list is compared with the
// mirror's: long enough for the click that made it rewrite the list to have reached its window,
// and for the clicks of a burst (a held arrow turns 40 pages a second) to share one comparison.
constexpr std::chrono::milliseconds kStackingCheckDelay{50};

void printHelp() {
    std::printf(
        "Usage: %s [OPTION]\n"
        "Turns the pages of a reader with the Left and Right arrow keys by clicking its\n"
        "previous-page and next-page buttons, at positions taught once from the tray menu.\n"
        "\n"
        "Runs in the current X11 session (DISPLAY) with an icon in the system tray.\n"
        "Learned positions are kept in $XDG_CONFIG_HOME/lumart-yon/ (~/.config/lumart-yon/).\n"
        "\n"
        "  -v, --verbose  say on stderr, for each Left or Right arrow, why it passed or\n"
        "                 where it clicked (no other key is ever told), and each time\n"
        "                 a text field takes or loses the focus\n"
        "      --autostart  as started with the session: exit at once, with status 0, in\n"
        "                   a sway or GNOME session on Wayland (lumart-yon-wayland\n"
        "                   serves those)\n"
        "  -h, --help     display this help and exit\n"
        "  -V, --version  output version information and exit\n"
        "\n"
        "Exit status: 0 when quit from the menu, 1 when an agent already runs on the display,\n"
        "2 when there is no usable X11 session (none at start, or its X server went away)\n"
        "or the command line is wrong.\n",
        kProgram);
}

// --verbose: the core's words for each arrow, one line each on stderr.
class StderrDecisionLog final : public lumart::DecisionLog {
public:
    void log(std::string_view line) override {
        std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(line.size()), line.data());
    }
};

// Qt's own connection to the server: when it breaks, the Qt shell says so in its words and
// ends the process with status 1. It is our session that ended: say it once, in ours.
QtMessageHandler gQtHandler = nullptr;
std::string gDisplayName;

void handleQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("The X11 connection broke"))) {
        lumart::x11::endForLostSession(gDisplayName);
    }
    // Once the connection is broken, what Qt says of requests that failed with it (a shared
    // memory segment for a paint, say) is the session's end, which is said above when Qt sees it.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 && x11->connection() && xcb_connection_has_error(x11->connection())) return;
    if (gQtHandler) gQtHandler(type, context, message);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool autostart = lumart::x11::takeAutostartOption(arguments);
    const auto line = lumart::shared::parseCommandLine(arguments);
    switch (line.action) {
        case lumart::shared::CommandLine::Action::Help:
            printHelp();
            return 0;
        case lumart::shared::CommandLine::Action::Version:
            std::printf("%s %s\n", kProgram, LUMART_VERSION);
            return 0;
        case lumart::shared::CommandLine::Action::Wrong:
            std::fputs(lumart::shared::unrecognizedOptionText(kProgram, line.unrecognized).c_str(),
                       stderr);
            return 2;
        case lumart::shared::CommandLine::Action::Run:
            break;
    }
    if (autostart && lumart::x11::waylandAgentServesSession()) return 0;
    const bool verbose = line.verbose;

    // Before any thread exists (see ending_signals.h).
    lumart::x11::takeEndingSignals();

    const char* displayName = std::getenv("DISPLAY");
    if (!displayName || !*displayName) return fail("needs an X11 session: DISPLAY is not set");
    std::string reason;
    auto display = lumart::x11::X11Display::open(displayName, reason);
    if (!display) return fail(reason);
    if (!lumart::x11::claimDisplay(*display)) {
        std::fprintf(stderr,
                     "%s: already running on display %s (its book icon is in the system tray; "
                     "while no tray runs there it is not shown, and it appears when one "
                     "starts)\n",
                     kProgram, display->name().c_str());
        return 1;
    }
    gDisplayName = display->name();

    // Everything here speaks X11; the shell must use the same session, whatever the desktop's
    // default Qt platform is.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qtApplication(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("lumart-yon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumart Yön"));
    QApplication::setDesktopFileName(QStringLiteral("lumart-yon"));
    display->installErrorHandler();  // after Qt has set its own
    lumart::x11::stopQtHearingPointerButtons();
    gQtHandler = qInstallMessageHandler(&handleQtMessage);

    const auto folder = lumart::x11::FilePreferences::defaultFolder();
    if (!folder)
        return fail("cannot find a folder for settings: neither XDG_CONFIG_HOME nor HOME is set");

    // From here the main thread holds the core lock whenever it is not asleep in the loop's poll,
    // and the key reader decides presses on its own thread under it.
    lumart::x11::CoreLock coreLock;
    const bool keysOffMainThread = coreLock.holdOutsidePolls();

    lumart::x11::EventPump pump;
    pump.watch(ConnectionNumber(display->xlib()), [&display] { display->processPendingEvents(); });

    lumart::x11::X11Input input(*display, pump);
    lumart::x11::X11WindowServices windows(*display);
    windows.onActiveWindowWritten([&input] { input.activeWindowChanged(); });
    // Qt's connection hears the root's property changes anyway; ours then need not be woken by
    // the ones a window manager writes at every click. A rewritten stacking list is compared
    // once the click has gone by.
    if (pump.forwardRootProperties(
            display->root(), [&windows](xcb_atom_t atom) { windows.rootPropertyChanged(atom); })) {
        windows.hearRootPropertiesForwarded([&windows] {
            QTimer::singleShot(kStackingCheckDelay, [&windows] { windows.checkStacking(); });
        });
    }
    lumart::x11::watchMonitorAreas(
        [&windows](std::vector<lumart::Rect> areas) { windows.setMonitorAreas(std::move(areas)); });
    lumart::x11::AlwaysTrusted trust;
    lumart::x11::X11Workspace workspace(windows);
    // The core hears of another application in front, and says which arrows it wants there.
    input.nameFrontmostWith([&workspace]() -> std::optional<std::string> {
        const auto app = workspace.frontmostApplication();
        if (!app) return std::nullopt;
        return app->bundleIdentifier.value_or(std::string());
    });
    // The accessibility bus's focus events fill the workspace's answers about text fields and
    // the browsers' pages on a thread of their own; the main thread hears through an eventfd that
    // the answer changed, and the core says again which arrows it wants.
    lumart::x11::AccessibleFocusWatch textFocus(workspace.textFocusCache(),
                                                workspace.pageSiteCache());
    const int textFocusWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (textFocusWake >= 0) {
        pump.watch(textFocusWake, [&input, textFocusWake] {
            std::uint64_t count = 0;
            if (::read(textFocusWake, &count, sizeof count) > 0) input.askAgainWhichArrows();
        });
        // A browser's title changes with its page: where the bus names no page, the title is
        // the site, and the core says again which arrows it wants. Only a browser's titles are
        // kept, so only theirs tell.
        windows.onActiveTitleChanged([textFocusWake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(textFocusWake, &one, sizeof one);
        });
        textFocus.tellChanges(verbose);
        textFocus.start([textFocusWake] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(textFocusWake, &one, sizeof one);
        });
    }
    lumart::x11::QtMainQueue mainQueue;
    // The pointer's return that a decision on the key reader's thread puts off is set going
    // once the answer is out (main_queue.h).
    if (keysOffMainThread)
        input.decideKeysUnder(coreLock, [&mainQueue] { mainQueue.startDeferred(); });
    lumart::x11::FilePreferences preferences(*folder);
    lumart::x11::flushWhenEnding(preferences);
    lumart::x11::setBeforeLostSessionEnd([&preferences] { preferences.flush(); });
    lumart::x11::QtStatusMenu statusMenu;
    statusMenu.onOpenChanged([&input](bool open) { input.statusMenuOpenChanged(open); });
    lumart::x11::QtMessagePanel messagePanel([&windows]() -> std::optional<lumart::Rect> {
        const auto active = windows.activeWindow();
        return active ? active->frame : std::nullopt;
    });
    lumart::x11::QtApplication application;
    application.setBeforeExit([&preferences] { preferences.flush(); });
    StderrDecisionLog decisionLog;

    const int result = lumart::runApplication(
        lumart::Platform{input, windows, trust, workspace, mainQueue, preferences, statusMenu,
                         messagePanel, application, verbose ? &decisionLog : nullptr},
        app, delegate);
    // The services above go before the globals would: end here, as quitting does.
    preferences.flush();
    std::fflush(nullptr);
    ::_exit(result);
}
