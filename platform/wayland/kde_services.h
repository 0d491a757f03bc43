// The backend's services on KDE Plasma (KWin), over the agent's KWin scripts (kde_kwin.h), KWin's
// fake input (kde_fake_input.h) and the agent's own Wayland connection for the layer shell:
//
//   - the focused window and the screen, as the focus script last told them; the window list is
//     the last window that had the focus, alone (KWin tells the agent no other);
//   - the watch over the arrows: the shortcuts hold the bare arrows the core wants for the
//     focused window and tell each press; the answer is a click through the fake input or, when
//     the core passes the arrow after all, the shortcut's key taken away for a moment and the
//     arrow typed again through the fake input. While a teaching click is awaited, a see-through
//     layer surface over the screen takes the click, hides, and the click is played again through
//     the fake input once the core has seen it.
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/wayland/sway_tree.h"
#include "platform/x11/desktop_entries.h"

namespace lumart::wayland {

class AccessibleFocus;
class KWinBridge;
class KdeFakeInput;
class KdeArrowWatch;
class WaylandClient;

class KdeWindowServices final : public WindowServices {
public:
    // `ownPid`: while one of the agent's own windows (the alert) has the focus, the window
    // focused before it stays the focused one.
    explicit KdeWindowServices(ProcessID ownPid) : ownPid_(ownPid) {}

    std::optional<std::vector<WindowInfo>> windowsFrontToBack() override;
    std::optional<std::vector<Rect>> monitorAreas() override;

    // What the focus script told; true when the focused window is another one than before.
    bool told(std::string_view json);
    // The layout in sway's shape, as the message panel reads it.
    const SwayDesktop& desktop() const { return desktop_; }

private:
    ProcessID ownPid_;
    std::string focusedId_;
    SwayDesktop desktop_;
};

class KdeWorkspace final : public Workspace {
public:
    KdeWorkspace(KdeWindowServices& windows, const AccessibleFocus& accessible);

    std::optional<RunningApplication> frontmostApplication() override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) override;
    ProcessID currentProcessIdentifier() override { return ownPid_; }
    bool isWaitingForInput(ProcessID pid) override;
    // From what the accessibility bus's listening thread last heard, with no call.
    TextInputFocus textInputFocus(ProcessID pid) override;
    std::optional<std::string> pageSite(ProcessID pid) override;

private:
    RunningApplication applicationFor(ProcessID pid, const std::string& appId);

    KdeWindowServices& windows_;
    const AccessibleFocus& accessible_;
    x11::DesktopEntries entries_;
    ProcessID ownPid_;
};

class KdeInput final : public Input {
public:
    // `defer` runs a block on the main thread after the current event has been handled.
    KdeInput(KWinBridge& kwin, KdeFakeInput& fake, WaylandClient& wayland,
             KdeWindowServices& windows, std::function<void(std::function<void()>)> defer);
    ~KdeInput() override;

    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    // KWin tells no client where the pointer is.
    std::optional<Point> currentPointerLocation() override { return std::nullopt; }
    void movePointer(Point point) override;

    // A press of a held arrow, as the arrows' script told it.
    void arrowPressed(Arrow arrow);
    // The focus script told a focus or frame; `another` when the focused window changed.
    void focusTold(bool another);
    // The accessibility bus told of another text-field focus or page site: the core says again
    // which arrows the shortcuts get.
    void askAgainWhichArrows();
    // Every key taken away, before the agent ends (the guard would, a moment later).
    void releaseClaims();

    void watchEnded(KdeArrowWatch* watch);

private:
    friend class KdeArrowWatch;
    KWinBridge& kwin_;
    KdeFakeInput& fake_;
    WaylandClient& wayland_;
    KdeWindowServices& windows_;
    std::function<void(std::function<void()>)> defer_;
    KdeArrowWatch* watch_ = nullptr;
};

}  // namespace lumart::wayland
