// The backend's services on GNOME, each over the agent's Shell extension (gnome_shell.h):
//
//   - the window list and the monitors, asked of the Shell; the focused window and the monitors
//     kept from the last focus change, so an arrow is decided without waiting on the Shell for
//     them;
//   - the watch over the arrows: the extension grabs the bare arrows the core wants for the
//     focused window and signals each press; the answer is a click through the Shell's virtual
//     pointer or, when the core passes the arrow after all, the arrow typed again by the
//     extension. While a teaching click is awaited, the extension's see-through actor takes the
//     click, and it is played again through the pointer once the core has seen it;
//   - the message panel and the status menu, drawn by the extension from what the agent sends.
//
// Main thread only; the extension's signals reach handleSignal() from GLib's main context.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/wayland/gnome_shell.h"
#include "platform/x11/desktop_entries.h"

namespace lumart::wayland {

class AccessibleFocus;
class GnomeArrowWatch;

class GnomeWindowServices final : public WindowServices {
public:
    // `ownPid`: the agent's own windows (the alert) are left out, and while one of them has the
    // focus the window focused before it stays the focused one.
    GnomeWindowServices(GnomeShell& shell, ProcessID ownPid);

    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    std::optional<std::vector<Rect>> monitorAreas() override;

    // Asks the Shell again for the focused window and the monitors; true when the focused
    // window is another one than before.
    bool refresh();
    const std::optional<FocusedWindow>& focused() const { return focused_; }
    const ShellMonitors& monitors() const { return monitors_; }
    // While an arrow is decided: the windows as the Shell sent them with the press, answered
    // without asking again.
    void holdWindows(std::optional<std::vector<ShellWindow>> windows) {
        held_ = std::move(windows);
    }

private:
    std::vector<WindowInfo> converted(const std::vector<ShellWindow>& listed) const;

    GnomeShell& shell_;
    ProcessID ownPid_;
    std::optional<std::vector<ShellWindow>> held_;
    std::optional<FocusedWindow> focused_;
    ShellMonitors monitors_;
};

class GnomeWorkspace final : public Workspace {
public:
    GnomeWorkspace(GnomeWindowServices& windows, const AccessibleFocus& accessible);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override { return ownPid_; }
    bool isWaitingForInput(ProcessID pid) override;
    // The accessibility bus's answers, kept by its listener (accessible_focus.h), read without a
    // call.
    TextInputFocus textInputFocus(ProcessID pid) override;
    // The site the bus names. The window's title is not read for it (X11's fallback): where the
    // bus names no page, a browser's profiles apply as an application's.
    std::optional<std::string> pageSite(ProcessID pid) override;

private:
    RunningApplication applicationFor(ProcessID pid, const std::string& appId);

    GnomeWindowServices& windows_;
    const AccessibleFocus& accessible_;
    x11::DesktopEntries entries_;
    ProcessID ownPid_;
};

class GnomeInput final : public Input {
public:
    GnomeInput(GnomeShell& shell, GnomeWindowServices& windows);
    ~GnomeInput() override;

    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    std::optional<Point> currentPointerLocation() override { return shell_.pointer(); }
    void movePointer(Point point) override { shell_.movePointer(point); }

    // An arrow press, a focus change or a taken click, as the extension signalled it.
    void arrowPressed(Arrow arrow, Point pointer, std::vector<ShellWindow> frontToBack);
    void focusChanged();
    // The accessibility bus's answer for a text field's focus or a browser's page changed: the
    // core says again which arrows it wants, and the extension's grabs follow.
    void askAgainWhichArrows();
    void clickTaken(Point location);
    // The extension came back (switched on again, the screen unlocked): it holds nothing, so
    // the claims and the overlay are made again.
    void reattached();

    void watchEnded(GnomeArrowWatch* watch);

private:
    friend class GnomeArrowWatch;
    GnomeShell& shell_;
    GnomeWindowServices& windows_;
    GnomeArrowWatch* watch_ = nullptr;
};

class GnomeMessagePanel final : public MessagePanel {
public:
    explicit GnomeMessagePanel(GnomeShell& shell, GnomeWindowServices& windows);

    // The work area of the monitor that holds the focused window (the top bar left out).
    std::optional<Rect> placementArea() override;
    void show(std::string_view text, std::optional<Rect> frame) override;
    void hide() override;

private:
    GnomeShell& shell_;
    GnomeWindowServices& windows_;
    std::optional<Rect> lastFrame_;
};

// The menu is the extension's button in the top bar: its entries are the core's model, sent at
// show() and again each time the user opens it (the Shell draws the menu at once, from the
// entries it has, and redraws it when the fresh ones arrive a moment later).
class GnomeStatusMenu final : public StatusMenu {
public:
    explicit GnomeStatusMenu(GnomeShell& shell) : shell_(shell) {}

    bool show(std::string_view name, const MenuModel& model, MenuEvents& events) override;
    void opening();
    void picked(std::string_view action);
    // The extension came back with an empty menu: the entries go again.
    void reattached();

private:
    GnomeShell& shell_;
    std::string name_;
    MenuEvents* events_ = nullptr;
    MenuModel model_;
};

}  // namespace lumart::wayland
