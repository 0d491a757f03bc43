// The Wayland entry point: picks the driver (sway's IPC when SWAYSOCK is set, else KWin in a
// KDE Plasma session, kde_main.h, else GNOME Shell through the agent's extension, gnome_main.h).
// For sway (or another wlroots compositor with sway's IPC) it starts the claims' guard before
// anything else exists, connects to the compositor twice (sway's IPC, the Wayland display) and
// starts the agent through the core's start-up, which fills the globals below.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <unistd.h>

#include "app/app_delegate.h"
#include "platform/shared/command_line.h"
#include "platform/wayland/accessible_focus.h"
#include "platform/wayland/application.h"
#include "platform/wayland/claims.h"
#include "platform/wayland/event_tap.h"
#include "platform/wayland/gnome_main.h"
#include "platform/wayland/gnome_shell.h"
#include "platform/wayland/kde_main.h"
#include "platform/wayland/kde_session.h"
#include "platform/wayland/message_panel.h"
#include "platform/wayland/preferences.h"
#include "platform/wayland/status_menu.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/trust.h"
#include "platform/wayland/wayland_client.h"
#include "platform/wayland/window_list.h"
#include "platform/wayland/workspace.h"
#include "platform/x11/ending_signals.h"
#include "platform/x11/session_type.h"

lumart::Application* app = nullptr;
std::unique_ptr<lumart::AppDelegate> delegate;

namespace {

constexpr const char* kProgram = "lumart-yon-wayland";

void printHelp() {
    std::printf(
        "Usage: %s [OPTION]\n"
        "Turns the pages of a reader with the Left and Right arrow keys by clicking its\n"
        "previous-page and next-page buttons, at positions taught once from the tray menu.\n"
        "\n"
        "Runs in the current sway session (WAYLAND_DISPLAY and SWAYSOCK) with an icon in the\n"
        "tray of a StatusNotifierItem host. Learned positions are kept in\n"
        "$XDG_CONFIG_HOME/lumart-yon/ (~/.config/lumart-yon/).\n"
        "\n"
        "  -v, --verbose  say on stderr, for each Left or Right arrow, why it passed or\n"
        "                 where it clicked (no other key is ever told), and each time\n"
        "                 a text field takes or loses the focus\n"
        "      --autostart  as started with the session: exit at once, with status 0,\n"
        "                   outside a sway, GNOME or KDE Plasma session on Wayland\n"
        "                   (lumart-yon serves the others)\n"
        "  -h, --help     display this help and exit\n"
        "  -V, --version  output version information and exit\n"
        "\n"
        "Exit status: 0 when quit from the menu, 1 when an agent already runs in the session,\n"
        "2 when there is no usable sway session (none at start, or sway went away) or the\n"
        "command line is wrong.\n",
        kProgram);
}

class StderrDecisionLog final : public lumart::DecisionLog {
public:
    void log(std::string_view line) override {
        std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(line.size()), line.data());
    }
};

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 2;
}

// One agent for each sway session: a second would take the first one's claims away. The lock
// is a file beside sway's socket, held for the agent's life, and by the claims' guard (forked
// after it is taken) until the guard has released the claims: an agent started right after
// one was killed waits for that, so the guard never releases the new agent's claims.
bool claimSession(const std::string& swaySocket) {
    const std::string path = swaySocket + ".lumart-yon.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // a folder we may not write in: no second agent is kept out
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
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
    if (autostart && !lumart::x11::waylandAgentServesSession()) return 0;

    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    if (!waylandDisplay || !*waylandDisplay)
        return fail("needs a Wayland session: WAYLAND_DISPLAY is not set");
    const char* swaySocketVariable = std::getenv("SWAYSOCK");
    if ((!swaySocketVariable || !*swaySocketVariable) && lumart::wayland::isKdeSession()) {
#ifdef LUMART_WAYLAND_KDE
        return lumart::wayland::runKdeAgent(
            line.verbose, argv[0], [](const lumart::Platform& platform) {
                return lumart::runApplication(platform, app, delegate);
            });
#else
        return fail(lumart::wayland::kdeRefusal());
#endif
    }
    if (!swaySocketVariable || !*swaySocketVariable) {
        if (lumart::wayland::gnomeShellSession())
            return lumart::wayland::runGnomeAgent(
                line.verbose, argv[0], [](const lumart::Platform& platform) {
                    return lumart::runApplication(platform, app, delegate);
                });
        return fail("needs sway or another wlroots compositor with sway's IPC (SWAYSOCK is not "
                    "set) or GNOME Shell (not on the session bus); other compositors are "
                    "not supported yet");
    }
    const std::string swaySocket = swaySocketVariable;
    std::string reason;
    {
        auto probe = lumart::wayland::SwayIpc::connect(swaySocket, reason);
        if (!probe) return fail(reason);
    }
    if (!claimSession(swaySocket)) {
        std::fprintf(stderr, "%s: already running in this sway session\n", kProgram);
        return 1;
    }
    // Before any thread or connection: the guard takes nothing of ours with it.
    if (!lumart::wayland::startClaimGuard(swaySocket))
        return fail("cannot start the process that releases the arrows after the agent");

    // The ending signals finish the saves first (ending_signals.h); the arrows' claims are the
    // guard's to release (claims.h).
    lumart::x11::takeEndingSignals();

    auto commands = lumart::wayland::SwayIpc::connect(swaySocket, reason);
    auto events = lumart::wayland::SwayIpc::connect(swaySocket, reason);
    if (!commands || !events) return fail(reason);
    const auto subscribed =
        events->request(lumart::wayland::IpcType::subscribe,
                        R"(["window","workspace","mode","binding","shutdown"])");
    if (!subscribed ||
        nlohmann::json::parse(*subscribed, nullptr, false).value("success", false) != true)
        return fail("sway refused the subscription to its window and binding events");
    auto wayland = lumart::wayland::WaylandClient::connect(reason);
    if (!wayland) return fail(reason);

    // Qt draws the tray's menu and the alert over the same Wayland display. Without its Wayland
    // plugin Qt would abort with words of its own; the agent says what is missing.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (!QFileInfo::exists(plugins + QStringLiteral("/platforms/libqwayland-generic.so")))
        return fail("needs Qt's Wayland plugin (Debian: qt6-wayland), which is not in " +
                    plugins.toStdString() + "/platforms");
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qtApplication(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("lumart-yon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumart Yön"));
    QApplication::setDesktopFileName(QStringLiteral("lumart-yon"));

    const auto folder = lumart::wayland::FilePreferences::defaultFolder();
    if (!folder)
        return fail("cannot find a folder for settings: neither XDG_CONFIG_HOME nor HOME is set");

    lumart::wayland::QtMainQueue mainQueue;
    lumart::wayland::SwayWindowServices windows(*commands,
                                                static_cast<lumart::ProcessID>(::getpid()));
    // Where no tray host draws the menu (swaybar), Qt shows it as a toplevel of its own, which
    // sway would tile across the workspace: it floats instead, as the alert does. The rule
    // names this process, so one left by an earlier run matches nothing.
    commands->request(lumart::wayland::IpcType::runCommand,
                      "for_window [pid=" + std::to_string(::getpid()) + "] floating enable");
    lumart::wayland::SwayInput input(
        *commands, windows, *wayland,
        [&mainQueue](std::function<void()> block) { mainQueue.async(std::move(block)); });
    lumart::wayland::AlwaysTrusted trust;
    lumart::wayland::AccessibleFocus accessible;
    lumart::wayland::SwayWorkspace workspace(windows, accessible);
    accessible.start(line.verbose, [&input] { input.askAgainWhichArrows(); });
    lumart::wayland::FilePreferences preferences(*folder);
    lumart::x11::flushWhenEnding(preferences);
    lumart::wayland::QtStatusMenu statusMenu;
    lumart::wayland::WaylandMessagePanel messagePanel(*wayland, windows);
    lumart::wayland::QtApplication application;
    application.setBeforeExit([&preferences, &input] {
        input.releaseClaims();
        preferences.flush();
    });
    StderrDecisionLog decisionLog;

    auto sessionEnded = [&preferences](const char* what) {
        std::fprintf(stderr, "%s: %s\n", kProgram, what);
        preferences.flush();
        std::fflush(nullptr);
        ::_exit(2);
    };
    QSocketNotifier eventsReadable(events->fd(), QSocketNotifier::Read);
    QObject::connect(&eventsReadable, &QSocketNotifier::activated, [&] {
        const auto message = events->read();
        if (!message || message->type == lumart::wayland::kIpcEventShutdown)
            sessionEnded("the sway session ended");
        if (message->type == lumart::wayland::kIpcEventBinding) {
            const auto event = nlohmann::json::parse(message->payload, nullptr, false);
            if (event.is_object() && event.contains("binding") && event["binding"].is_object())
                input.bindingRan(event["binding"].value("command", ""));
            return;
        }
        if (message->type == lumart::wayland::kIpcEventMode) {
            const auto event = nlohmann::json::parse(message->payload, nullptr, false);
            if (event.is_object()) input.modeChanged(event.value("change", "default"));
            return;
        }
        if (message->type == lumart::wayland::kIpcEventWorkspace) {
            const auto event = nlohmann::json::parse(message->payload, nullptr, false);
            if (event.is_object() && event.value("change", "") == "reload")
                input.configurationReloaded();
        }
        windows.refresh();
        input.layoutChanged();
    });
    QSocketNotifier waylandReadable(wayland->fd(), QSocketNotifier::Read);
    QObject::connect(&waylandReadable, &QSocketNotifier::activated, [&] {
        if (!wayland->dispatch()) sessionEnded("the Wayland compositor went away");
    });

    const int result = lumart::runApplication(
        lumart::Platform{input, windows, trust, workspace, mainQueue, preferences, statusMenu,
                         messagePanel, application, line.verbose ? &decisionLog : nullptr},
        app, delegate);
    input.releaseClaims();
    preferences.flush();
    std::fflush(nullptr);
    ::_exit(result);
}
