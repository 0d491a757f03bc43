#include "platform/wayland/gnome_services.h"

#include <unistd.h>

#include "platform/wayland/accessible_focus.h"
#include "platform/x11/process_state.h"

namespace lumart::wayland {

// ---------------------------------------------------------------------------------------------
// Windows and monitors.

GnomeWindowServices::GnomeWindowServices(GnomeShell& shell, ProcessID ownPid)
    : shell_(shell), ownPid_(ownPid) {
    refresh();
}

bool GnomeWindowServices::refresh() {
    if (auto monitors = shell_.monitors()) monitors_ = std::move(*monitors);
    auto focused = shell_.focus();
    if (focused && focused->pid == ownPid_) return false;  // the agent's own: the last one stays
    const auto id = [](const std::optional<FocusedWindow>& w) {
        return w ? std::make_pair(w->pid, w->appId) : std::make_pair(ProcessID{0}, std::string());
    };
    const bool changed = id(focused) != id(focused_);
    focused_ = std::move(focused);
    return changed;
}

std::optional<std::vector<WindowInfo>> GnomeWindowServices::windowsFrontToBack() {
    if (held_) return converted(*held_);
    auto listed = shell_.windows();
    if (!listed) return std::nullopt;
    return converted(*listed);
}

std::vector<WindowInfo> GnomeWindowServices::converted(
    const std::vector<ShellWindow>& listed) const {
    std::vector<WindowInfo> windows;
    windows.reserve(listed.size());
    for (const auto& window : listed) {
        if (window.pid == ownPid_) continue;
        WindowInfo info;
        info.ownerPID = window.pid;
        info.layer = 0;
        info.bounds = window.frame;
        info.ownerName = window.appId;
        windows.push_back(std::move(info));
    }
    return windows;
}

std::optional<std::vector<Rect>> GnomeWindowServices::monitorAreas() {
    if (monitors_.monitors.empty()) return std::nullopt;
    return monitors_.monitors;
}

// ---------------------------------------------------------------------------------------------
// Running applications.

GnomeWorkspace::GnomeWorkspace(GnomeWindowServices& windows, const AccessibleFocus& accessible)
    : windows_(windows), accessible_(accessible), ownPid_(static_cast<ProcessID>(::getpid())) {}

RunningApplication GnomeWorkspace::applicationFor(ProcessID pid, const std::string& appId) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = appId;
    app.localizedName = entries_.nameFor(appId).value_or(appId);
    return app;
}

std::optional<RunningApplication> GnomeWorkspace::frontmostApplication() {
    const auto& focused = windows_.focused();
    if (!focused || !focused->pid) return std::nullopt;
    if (focused->appId.empty()) return RunningApplication{focused->pid, std::nullopt, std::nullopt};
    return applicationFor(focused->pid, focused->appId);
}

std::optional<RunningApplication> GnomeWorkspace::runningApplication(ProcessID pid) {
    if (pid <= 0) return std::nullopt;
    const auto& focused = windows_.focused();
    if (focused && focused->pid == pid && !focused->appId.empty())
        return applicationFor(pid, focused->appId);
    if (auto listed = windows_.windowsFrontToBack()) {
        for (const auto& window : *listed)
            if (window.ownerPID == pid && window.ownerName && !window.ownerName->empty())
                return applicationFor(pid, *window.ownerName);
    }
    if (x11::processExists(pid)) return RunningApplication{pid, std::nullopt, std::nullopt};
    return std::nullopt;
}

bool GnomeWorkspace::isWaitingForInput(ProcessID pid) { return x11::processWaitsForInput(pid); }

TextInputFocus GnomeWorkspace::textInputFocus(ProcessID pid) {
    return accessible_.textInputFocus(pid);
}

std::optional<std::string> GnomeWorkspace::pageSite(ProcessID pid) {
    return accessible_.pageSite(pid);
}

// ---------------------------------------------------------------------------------------------
// The watch over the arrows.

class GnomeArrowWatch final : public ArrowWatch {
public:
    GnomeArrowWatch(GnomeInput& input, InputHandler& handler) : input_(input), handler_(handler) {}
    ~GnomeArrowWatch() override {
        if (leftClicks_) input_.shell_.watchClicks(false);
        apply(WantedArrows{});
        input_.watchEnded(this);
    }

    InputHandler& handler() { return handler_; }

    void setOn(bool on) override {
        on_ = on;
        apply(on_ ? wanted_ : WantedArrows{});
        if (!on_ && leftClicks_) input_.shell_.watchClicks(false);
    }
    bool isOn() override { return on_; }
    void watchLeftClicks(bool needed) override {
        leftClicks_ = needed;
        input_.shell_.watchClicks(needed && on_);
    }
    void wantArrows(WantedArrows wanted) override {
        wanted_ = wanted;
        if (on_) apply(wanted_);
    }

    void arrowPressed(Arrow arrow, Point pointer) {
        if (!on_) return;
        const Decision decision = handler_.handleEvent(ArrowKeyDown{arrow, {}, pointer});
        if (decision.click) {
            input_.shell_.click(*decision.click);
            return;
        }
        // Passed after all: the extension lifts its grab, types the arrow and grabs it again.
        input_.shell_.typeArrow(arrow);
    }

    void clickTaken(Point location) {
        // The overlay has gone; the core sees the click, which then goes on to what the user
        // clicked.
        if (leftClicks_) handler_.handleEvent(LeftMouseDown{location});
        input_.shell_.click(location);
        if (leftClicks_ && on_) input_.shell_.watchClicks(true);
    }

    void reattached() {
        claimed_ = WantedArrows{};
        apply(on_ ? wanted_ : WantedArrows{});
        if (leftClicks_ && on_) input_.shell_.watchClicks(true);
    }

private:
    void apply(WantedArrows target) {
        if (target == claimed_) return;
        input_.shell_.setArrows(target);
        claimed_ = target;
    }

    GnomeInput& input_;
    InputHandler& handler_;
    WantedArrows wanted_;
    WantedArrows claimed_;
    bool on_ = true;
    bool leftClicks_ = false;
};

GnomeInput::GnomeInput(GnomeShell& shell, GnomeWindowServices& windows)
    : shell_(shell), windows_(windows) {
    // What an earlier agent left (none should be left: the extension drops an agent's state
    // when it leaves the bus).
    shell_.setArrows(WantedArrows{});
}

GnomeInput::~GnomeInput() = default;

std::unique_ptr<ArrowWatch> GnomeInput::watchArrows(InputHandler& handler) {
    auto watch = std::make_unique<GnomeArrowWatch>(*this, handler);
    watch_ = watch.get();
    return watch;
}

void GnomeInput::watchEnded(GnomeArrowWatch* watch) {
    if (watch_ == watch) watch_ = nullptr;
}

void GnomeInput::arrowPressed(Arrow arrow, Point pointer, std::vector<ShellWindow> frontToBack) {
    if (!watch_) return;
    windows_.holdWindows(std::move(frontToBack));
    watch_->arrowPressed(arrow, pointer);
    windows_.holdWindows(std::nullopt);
}

void GnomeInput::focusChanged() {
    if (!windows_.refresh() || !watch_) return;
    watch_->handler().handleEvent(FrontmostChanged{});
}

void GnomeInput::askAgainWhichArrows() {
    if (watch_) watch_->handler().handleEvent(FrontmostChanged{});
}

void GnomeInput::reattached() {
    windows_.refresh();
    if (watch_) watch_->reattached();
}

void GnomeInput::clickTaken(Point location) {
    if (watch_)
        watch_->clickTaken(location);
    else
        shell_.click(location);
}

// ---------------------------------------------------------------------------------------------
// The message panel and the menu.

GnomeMessagePanel::GnomeMessagePanel(GnomeShell& shell, GnomeWindowServices& windows)
    : shell_(shell), windows_(windows) {}

std::optional<Rect> GnomeMessagePanel::placementArea() {
    windows_.refresh();
    const auto& monitors = windows_.monitors();
    if (monitors.workAreas.empty()) return std::nullopt;
    const auto index = static_cast<std::size_t>(monitors.focused);
    return monitors.workAreas[index < monitors.workAreas.size() ? index : 0];
}

void GnomeMessagePanel::show(std::string_view text, std::optional<Rect> frame) {
    if (frame) lastFrame_ = frame;
    if (!lastFrame_) {
        const auto area = placementArea().value_or(Rect{0, 0, 1280, 800});
        lastFrame_ = Rect{rectMidX(area) - kMessagePanelWidth / 2,
                          rectMinY(area) + rectHeight(area) / 2 - kMessagePanelHeight / 2,
                          kMessagePanelWidth, kMessagePanelHeight};
    }
    shell_.showPanel(text, *lastFrame_);
}

void GnomeMessagePanel::hide() { shell_.hidePanel(); }

bool GnomeStatusMenu::show(std::string_view name, const MenuModel& model, MenuEvents& events) {
    name_ = name;
    events_ = &events;
    model_ = model;
    shell_.setMenu(name_, model_);
    return true;
}

void GnomeStatusMenu::reattached() {
    if (events_) shell_.setMenu(name_, model_);
}

void GnomeStatusMenu::opening() {
    if (!events_) return;
    model_ = events_->menuWillOpen();
    shell_.setMenu(name_, model_);
}

void GnomeStatusMenu::picked(std::string_view name) {
    if (!events_) return;
    const auto action = menuActionNamed(name);
    if (!action) return;
    // Only an entry the agent drew enabled: the extension is trusted with nothing more.
    for (const auto& entry : model_.entries)
        if (entry.action == action && entry.enabled) {
            events_->menuPicked(*action);
            return;
        }
}

}  // namespace lumart::wayland
