#include "platform/wayland/gnome_main.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

// GLib's headers first: they name a member `signals`, which Qt makes a keyword.
#include <gio/gio.h>

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <unistd.h>

#include "platform/wayland/accessible_focus.h"
#include "platform/wayland/application.h"
#include "platform/wayland/gnome_services.h"
#include "platform/wayland/gnome_shell.h"
#include "platform/wayland/preferences.h"
#include "platform/wayland/trust.h"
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

// What to tell a user whose Shell has not loaded the extension enabled. The agent never
// enables it on its own: an extension runs inside the Shell with the Shell's rights, and
// which ones run is the user's choice, made with GNOME's own tools.
std::string notEnabled(GnomeShell::ExtensionState state, const std::string& folder,
                       const std::string& error) {
    const std::string enable = std::string("gnome-extensions enable ") + kExtensionUuid;
    switch (state) {
        case GnomeShell::ExtensionState::unknown:
            return std::string("the GNOME Shell extension ") + kExtensionUuid +
                   " is installed in " + folder +
                   " but not loaded yet: log out and back in (GNOME on Wayland loads a new "
                   "extension only at login), then run `" +
                   enable + "` and start lumart-yon-wayland again";
        case GnomeShell::ExtensionState::failed:
            return std::string("the GNOME Shell extension ") + kExtensionUuid +
                   " failed in the Shell: " + (error.empty() ? "no reason given" : error) +
                   "; see `journalctl --user -b | grep -i lumart`";
        case GnomeShell::ExtensionState::outdated:
            return std::string("the GNOME Shell extension ") + kExtensionUuid +
                   " does not support this GNOME Shell's version (it is made for GNOME Shell "
                   "43)";
        default:
            return std::string("the GNOME Shell extension ") + kExtensionUuid +
                   " is not enabled: run `" + enable + "` and start lumart-yon-wayland again";
    }
}

}  // namespace

int runGnomeAgent(bool verbose, char* argv0, const std::function<int(const Platform&)>& run) {
    std::string reason;
    auto shell = GnomeShell::connect(reason);
    if (!shell) return fail(reason);
    const auto folder = extensionFolder();
    if (!folder)
        return fail("cannot find where GNOME Shell extensions go: neither XDG_DATA_HOME nor "
                    "HOME is set");
    if (!installExtension(*folder, reason)) return fail(reason);
    std::string error;
    const auto state = shell->extensionState(error);
    if (state != GnomeShell::ExtensionState::enabled)
        return fail(notEnabled(state, *folder, error));
    if (!shell->ownAgentName()) {
        std::fprintf(stderr, "%s: already running in this GNOME session\n", kProgram);
        return 1;
    }
    switch (shell->attach(reason)) {
        case GnomeShell::Attached::yes:
            break;
        case GnomeShell::Attached::busy:
            std::fprintf(stderr, "%s: already running in this GNOME session\n", kProgram);
            return 1;
        case GnomeShell::Attached::otherProtocol:
            return fail("the GNOME Shell runs an older copy of the extension (" + reason +
                        "): log out and back in to load the one just installed");
        case GnomeShell::Attached::refused:
            return fail("the GNOME Shell extension refused the agent: " + reason);
    }

    // The ending signals finish the saves first (ending_signals.h); the extension releases the
    // arrows itself once this process's bus connection is gone.
    x11::takeEndingSignals();

    // Qt draws the alert as a Wayland window.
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
    GnomeWindowServices windows(*shell, static_cast<ProcessID>(::getpid()));
    GnomeInput input(*shell, windows);
    AlwaysTrusted trust;
    AccessibleFocus accessible;
    GnomeWorkspace workspace(windows, accessible);
    accessible.start(verbose, [&input] { input.askAgainWhichArrows(); });
    FilePreferences preferences(*settings);
    x11::flushWhenEnding(preferences);
    GnomeStatusMenu statusMenu(*shell);
    GnomeMessagePanel messagePanel(*shell, windows);
    QtApplication application;
    application.setBeforeExit([&preferences] { preferences.flush(); });
    StderrDecisionLog decisionLog;

    shell->listen(
        [&](std::string_view name, GVariant* parameters) {
            // An extension of another version may send other shapes: those are not read.
            const auto shaped = [parameters](const char* type) {
                return parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(type));
            };
            if (name == "ArrowPressed" && shaped("(s(dd)a(si(dddd)))")) {
                const gchar* arrow = nullptr;
                Point pointer;
                GVariant* list = nullptr;
                g_variant_get(parameters, "(&s(dd)@a(si(dddd)))", &arrow, &pointer.x, &pointer.y,
                              &list);
                const std::string_view which(arrow);
                if (which == "left" || which == "right")
                    input.arrowPressed(which == "left" ? Arrow::left : Arrow::right, pointer,
                                       GnomeShell::windowsOf(list));
                g_variant_unref(list);
            } else if (name == "FocusChanged") {
                input.focusChanged();
            } else if (name == "ClickTaken" && shaped("((dd))")) {
                Point location;
                g_variant_get(parameters, "((dd))", &location.x, &location.y);
                input.clickTaken(location);
            } else if (name == "Released") {
                // The Shell switches user extensions off while the screen is locked.
                std::fprintf(stderr,
                             "%s: the GNOME Shell extension %s was switched off; the arrows "
                             "pass until it is on again\n",
                             kProgram, kExtensionUuid);
            } else if (name == "Ready") {
                std::string why;
                const auto attached = shell->attach(why);
                if (attached != GnomeShell::Attached::yes) {
                    std::fprintf(stderr,
                                 "%s: cannot attach to the GNOME Shell extension again: %s\n",
                                 kProgram, why.c_str());
                    preferences.flush();
                    std::fflush(nullptr);
                    ::_exit(2);
                }
                input.reattached();
                statusMenu.reattached();
            } else if (name == "MenuOpening") {
                statusMenu.opening();
            } else if (name == "MenuPicked" && shaped("(s)")) {
                const gchar* action = nullptr;
                g_variant_get(parameters, "(&s)", &action);
                statusMenu.picked(action);
            }
        },
        [&preferences] {
            std::fprintf(stderr, "%s: GNOME Shell went away\n", kProgram);
            preferences.flush();
            std::fflush(nullptr);
            ::_exit(2);
        });

    const int result =
        run(Platform{input, windows, trust, workspace, mainQueue, preferences, statusMenu,
                     messagePanel, application, verbose ? &decisionLog : nullptr});
    preferences.flush();
    std::fflush(nullptr);
    ::_exit(result);
}

}  // namespace lumart::wayland
