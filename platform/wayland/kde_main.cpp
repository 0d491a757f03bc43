#include "platform/wayland/kde_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// GLib's headers first: they name a member `signals`, which Qt makes a keyword.
#include <gio/gio.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSocketNotifier>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/wayland/accessible_focus.h"
#include "platform/wayland/application.h"
#include "platform/wayland/kde_fake_input.h"
#include "platform/wayland/kde_kwin.h"
#include "platform/wayland/kde_services.h"
#include "platform/wayland/message_panel.h"
#include "platform/wayland/preferences.h"
#include "platform/wayland/status_menu.h"
#include "platform/wayland/trust.h"
#include "platform/wayland/wayland_client.h"
#include "platform/x11/ending_signals.h"

namespace lumart::wayland {

namespace {

constexpr const char* kProgram = "lumart-yon-wayland";

int fail(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    return 2;
}

class StderrDecisionLog final : public DecisionLog {
public:
    void log(std::string_view line) override {
        std::fprintf(stderr, "%s: %.*s\n", kProgram, static_cast<int>(line.size()), line.data());
    }
};

// One agent for each session, as on sway: a lock file in the runtime folder, held for the
// agent's life and by its guard (which inherits it) until the guard has released the arrows, so
// a guard never releases the arrows of an agent started after its own.
enum class Session { ours, taken, unknown };
Session claimSession() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return Session::unknown;
    const std::string path = std::string(runtime) + "/lumart-yon-kde.lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0) return Session::unknown;
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? Session::ours : Session::taken;
}

[[noreturn]] void sessionEnded(FilePreferences& preferences, const char* what) {
    std::fprintf(stderr, "%s: %s\n", kProgram, what);
    preferences.flush();
    std::fflush(nullptr);
    ::_exit(2);
}

}  // namespace

int runKdeAgent(bool verbose, char* argv0, const std::function<int(const Platform&)>& run) {
    if (claimSession() == Session::taken) {
        std::fprintf(stderr, "%s: already running in this KDE Plasma session\n", kProgram);
        return 1;
    }
    // Before any thread or connection: the guard takes nothing of ours with it.
    if (!startKdeClaimGuard())
        return fail("cannot start the process that releases the arrows after the agent");
    // The ending signals finish the saves first (ending_signals.h); the arrows are the guard's
    // to release.
    x11::takeEndingSignals();

    std::string reason;
    auto kwin = KWinBridge::connect(reason);
    if (!kwin) return fail(reason);
    if (!kwin->ownName()) {
        std::fprintf(stderr, "%s: already running in this KDE Plasma session\n", kProgram);
        return 1;
    }
    auto fake = KdeFakeInput::connect(reason);
    if (!fake) return fail(reason);
    auto wayland = WaylandClient::connect(reason, false);
    if (!wayland) return fail(reason);

    // Qt draws the alert as a Wayland window and speaks StatusNotifierItem for the tray.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (!QFileInfo::exists(plugins + QStringLiteral("/platforms/libqwayland-generic.so")))
        return fail("needs Qt's Wayland plugin (Debian: qt6-wayland), which is not in " +
                    plugins.toStdString() + "/platforms");
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    int qtArgc = 1;
    char* qtArgv[] = {argv0, nullptr};
    QApplication qtApplication(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("lumart-yon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Lumart Yön"));
    QApplication::setDesktopFileName(QStringLiteral("lumart-yon"));

    const auto settings = FilePreferences::defaultFolder();
    if (!settings)
        return fail("cannot find a folder for settings: neither XDG_CONFIG_HOME nor HOME is set");

    QtMainQueue mainQueue;
    KdeWindowServices windows(static_cast<ProcessID>(::getpid()));
    KdeInput input(*kwin, *fake, *wayland, windows, [&mainQueue](std::function<void()> block) {
        mainQueue.async(std::move(block));
    });
    AlwaysTrusted trust;
    AccessibleFocus accessible;
    KdeWorkspace workspace(windows, accessible);
    accessible.start(verbose, [&input] { input.askAgainWhichArrows(); });
    FilePreferences preferences(*settings);
    x11::flushWhenEnding(preferences);
    QtStatusMenu statusMenu;
    WaylandMessagePanel messagePanel(
        *wayland, [&windows]() -> const SwayDesktop& { return windows.desktop(); });
    QtApplication application;
    application.setBeforeExit([&preferences, &input] {
        input.releaseClaims();
        preferences.flush();
    });
    StderrDecisionLog decisionLog;

    KWinBridge::Handlers handlers;
    handlers.focused = [&](std::string_view json) { input.focusTold(windows.told(json)); };
    handlers.arrow = [&](Arrow arrow) { input.arrowPressed(arrow); };
    handlers.kwinGone = [&preferences] { sessionEnded(preferences, "KWin went away"); };
    if (!kwin->listen(std::move(handlers), reason)) return fail(reason);
    if (!kwin->loadScripts(reason)) return fail(reason);

    QSocketNotifier waylandReadable(wayland->fd(), QSocketNotifier::Read);
    QObject::connect(&waylandReadable, &QSocketNotifier::activated, [&] {
        if (!wayland->dispatch()) sessionEnded(preferences, "the Wayland compositor went away");
    });

    const int result =
        run(Platform{input, windows, trust, workspace, mainQueue, preferences, statusMenu,
                     messagePanel, application, verbose ? &decisionLog : nullptr});
    input.releaseClaims();
    preferences.flush();
    std::fflush(nullptr);
    ::_exit(result);
}

}  // namespace lumart::wayland
