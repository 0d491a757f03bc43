#include "platform/wayland/kde_services.h"

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/wayland/accessible_focus.h"
#include "platform/wayland/kde_fake_input.h"
#include "platform/wayland/kde_kwin.h"
#include "platform/wayland/layer_surface.h"
#include "platform/wayland/wayland_client.h"
#include "platform/x11/process_state.h"

namespace lumart::wayland {

namespace {

constexpr std::uint32_t kButtonLeft = 0x110;
constexpr std::uint32_t kKeyLeft = 105;  // evdev KEY_LEFT
constexpr std::uint32_t kKeyRight = 106;

std::optional<Rect> rectOf(const nlohmann::json& value) {
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    for (const auto& number : value)
        if (!number.is_number()) return std::nullopt;
    return Rect{value[0].get<double>(), value[1].get<double>(), value[2].get<double>(),
                value[3].get<double>()};
}

}  // namespace

bool KdeWindowServices::told(std::string_view json) {
    const auto focus = nlohmann::json::parse(json, nullptr, false);
    if (!focus.is_object()) return false;
    if (const auto screen = rectOf(focus.value("screen", nlohmann::json()))) {
        desktop_.outputs = {*screen};
        desktop_.focusedOutput = *screen;
        desktop_.focusedWorkspaceArea = *screen;
    }
    const auto frame = rectOf(focus.value("frame", nlohmann::json()));
    const auto pid = focus.value("pid", nlohmann::json());
    if (!frame || !pid.is_number_integer()) {
        // No window has the focus. KWin says so for a moment before it activates another
        // window, the agent's own overlay included when the teaching click falls on it: the
        // window list keeps the window that had the focus, which that click is credited to.
        const bool another = !focusedId_.empty();
        focusedId_.clear();
        desktop_.focused.reset();
        return another;
    }
    const auto ownerPid = static_cast<ProcessID>(pid.get<std::int64_t>());
    // The agent's own alert leaves the reader the focused window.
    if (ownerPid == ownPid_) return false;
    SwayWindow window;
    window.pid = ownerPid;
    const auto text = [&focus](const char* key) {
        const auto value = focus.value(key, nlohmann::json());
        return value.is_string() ? value.get<std::string>() : std::string();
    };
    window.appId = text("resourceClass");
    window.frame = *frame;
    const std::string id = text("id");
    const bool another = id != focusedId_ || !desktop_.focused;
    focusedId_ = id;
    desktop_.focused = window;
    desktop_.frontToBack = {window};
    return another;
}

std::optional<std::vector<WindowInfo>> KdeWindowServices::windowsFrontToBack() {
    std::vector<WindowInfo> windows;
    for (const auto& window : desktop_.frontToBack) {
        WindowInfo info;
        info.ownerPID = window.pid;
        info.layer = 0;
        info.bounds = window.frame;
        info.ownerName = window.appId;
        windows.push_back(std::move(info));
    }
    return windows;
}

std::optional<std::vector<Rect>> KdeWindowServices::monitorAreas() {
    if (desktop_.outputs.empty()) return std::nullopt;
    return desktop_.outputs;
}

KdeWorkspace::KdeWorkspace(KdeWindowServices& windows, const AccessibleFocus& accessible)
    : windows_(windows), accessible_(accessible), ownPid_(static_cast<ProcessID>(::getpid())) {}

TextInputFocus KdeWorkspace::textInputFocus(ProcessID pid) {
    return accessible_.textInputFocus(pid);
}

std::optional<std::string> KdeWorkspace::pageSite(ProcessID pid) {
    return accessible_.pageSite(pid);
}

RunningApplication KdeWorkspace::applicationFor(ProcessID pid, const std::string& appId) {
    RunningApplication app;
    app.processIdentifier = pid;
    app.bundleIdentifier = appId;
    app.localizedName = entries_.nameFor(appId).value_or(appId);
    return app;
}

std::optional<RunningApplication> KdeWorkspace::frontmostApplication() {
    const auto& focused = windows_.desktop().focused;
    if (!focused || !focused->pid) return std::nullopt;
    if (!focused->appId || focused->appId->empty())
        return RunningApplication{*focused->pid, std::nullopt, std::nullopt};
    return applicationFor(*focused->pid, *focused->appId);
}

std::optional<RunningApplication> KdeWorkspace::runningApplication(ProcessID pid) {
    if (pid <= 0) return std::nullopt;
    for (const auto& window : windows_.desktop().frontToBack)
        if (window.pid == pid && window.appId && !window.appId->empty())
            return applicationFor(pid, *window.appId);
    if (x11::processExists(pid)) return RunningApplication{pid, std::nullopt, std::nullopt};
    return std::nullopt;
}

bool KdeWorkspace::isWaitingForInput(ProcessID pid) { return x11::processWaitsForInput(pid); }

class KdeArrowWatch final : public ArrowWatch {
public:
    KdeArrowWatch(KdeInput& input, InputHandler& handler) : input_(input), handler_(handler) {
        input.wayland_.onPointerButton(
            [this](const SurfacePointerEvent& event) { overlayButton(event); });
    }
    ~KdeArrowWatch() override {
        hideOverlay();
        input_.wayland_.onPointerButton(nullptr);
        apply(WantedArrows{});
        input_.watchEnded(this);
    }

    InputHandler& handler() { return handler_; }

    void setOn(bool on) override {
        on_ = on;
        apply(on_ ? wanted_ : WantedArrows{});
        if (!on_) hideOverlay();
    }
    bool isOn() override { return on_; }
    void watchLeftClicks(bool needed) override {
        leftClicks_ = needed;
        if (needed && on_)
            showOverlay();
        else
            hideOverlay();
    }
    void wantArrows(WantedArrows wanted) override {
        wanted_ = wanted;
        if (on_) apply(wanted_);
    }

    void arrowPressed(Arrow arrow) {
        if (!on_) return;
        const Decision decision = handler_.handleEvent(ArrowKeyDown{arrow, {}, std::nullopt});
        if (decision.click) {
            input_.fake_.click(*decision.click);
            return;
        }
        // Passed after all: the arrow goes to the focused window as if never held. Its key is
        // taken from the shortcut around the typed key, or KWin would hand it back here.
        const bool held = arrow == Arrow::left ? claimed_.left : claimed_.right;
        if (held) input_.kwin_.setClaimed(arrow, false);
        input_.fake_.tap(arrow == Arrow::left ? kKeyLeft : kKeyRight);
        input_.fake_.roundtrip();  // KWin has handled the key before the shortcut takes it again
        if (held) input_.kwin_.setClaimed(arrow, true);
    }

    void apply(WantedArrows target) {
        if (target.left != claimed_.left) input_.kwin_.setClaimed(Arrow::left, target.left);
        if (target.right != claimed_.right) input_.kwin_.setClaimed(Arrow::right, target.right);
        claimed_ = target;
    }

private:
    void showOverlay() {
        if (overlay_ && overlay_->shown()) return;
        // Fully transparent: the user sees the reader as ever and clicks its button.
        overlay_ =
            std::make_unique<LayerSurface>(input_.wayland_, [](unsigned char*, int, int, int) {});
        LayerSurfaceOptions options;
        options.nameSpace = "lumart-yon-teaching";
        options.fillOutput = true;
        origin_ = input_.windows_.desktop().focusedOutput.value_or(Rect{});
        if (!overlay_->show(options)) {
            std::fprintf(stderr, "lumart-yon-wayland: KWin offers no layer shell; the teaching "
                                 "click cannot be seen\n");
            overlay_.reset();
        }
    }

    void hideOverlay() {
        overlay_.reset();  // the surface hides as it goes
        pressedAt_.reset();
    }

    void overlayButton(const SurfacePointerEvent& event) {
        if (!overlay_ || !overlay_->shown() || overlay_->surface() != event.surface ||
            event.button != kButtonLeft)
            return;
        if (event.pressed) {
            pressedAt_ = Point{origin_.x + event.x, origin_.y + event.y};
            return;
        }
        if (!pressedAt_) return;
        const Point location = *pressedAt_;
        pressedAt_.reset();
        // The whole click was the overlay's; it hides, and the click goes on to the window that
        // the user clicked, once the core has seen it.
        input_.defer_([this, location] {
            hideOverlay();
            input_.wayland_.roundtrip();
            if (leftClicks_) handler_.handleEvent(LeftMouseDown{location});
            input_.fake_.click(location);
            if (leftClicks_ && on_) showOverlay();
        });
    }

    KdeInput& input_;
    InputHandler& handler_;
    std::unique_ptr<LayerSurface> overlay_;
    Rect origin_;
    std::optional<Point> pressedAt_;
    WantedArrows wanted_;
    WantedArrows claimed_;
    bool on_ = true;
    bool leftClicks_ = false;
};

KdeInput::KdeInput(KWinBridge& kwin, KdeFakeInput& fake, WaylandClient& wayland,
                   KdeWindowServices& windows, std::function<void(std::function<void()>)> defer)
    : kwin_(kwin), fake_(fake), wayland_(wayland), windows_(windows), defer_(std::move(defer)) {}

KdeInput::~KdeInput() = default;

std::unique_ptr<ArrowWatch> KdeInput::watchArrows(InputHandler& handler) {
    auto watch = std::make_unique<KdeArrowWatch>(*this, handler);
    watch_ = watch.get();
    return watch;
}

void KdeInput::watchEnded(KdeArrowWatch* watch) {
    if (watch_ == watch) watch_ = nullptr;
}

void KdeInput::movePointer(Point point) { fake_.moveTo(point); }

void KdeInput::arrowPressed(Arrow arrow) {
    if (watch_) watch_->arrowPressed(arrow);
}

void KdeInput::focusTold(bool another) {
    if (another && watch_) watch_->handler().handleEvent(FrontmostChanged{});
}

void KdeInput::askAgainWhichArrows() {
    if (watch_) watch_->handler().handleEvent(FrontmostChanged{});
}

void KdeInput::releaseClaims() {
    if (watch_) watch_->apply(WantedArrows{});
}

}  // namespace lumart::wayland
