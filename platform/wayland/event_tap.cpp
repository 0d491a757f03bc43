#include "platform/wayland/event_tap.h"

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/wayland/claims.h"
#include "platform/wayland/clicks.h"
#include "platform/wayland/layer_surface.h"
#include "platform/wayland/sway_ipc.h"
#include "platform/wayland/wayland_client.h"
#include "platform/wayland/window_list.h"

namespace lumart::wayland {

namespace {

constexpr std::uint32_t kButtonLeft = 0x110;

}  // namespace

class SwayArrowWatch final : public ArrowWatch {
public:
    SwayArrowWatch(SwayInput& input, InputHandler& handler) : input_(input), handler_(handler) {
        input.wayland_.onPointerButton(
            [this](const SurfacePointerEvent& event) { overlayButton(event); });
    }
    ~SwayArrowWatch() override {
        hideOverlays();
        input_.wayland_.onPointerButton(nullptr);
        apply(WantedArrows{});
        input_.watchEnded(this);
    }

    InputHandler& handler() { return handler_; }

    void setOn(bool on) override {
        on_ = on;
        apply(on_ ? wanted_ : WantedArrows{});
        if (!on_) hideOverlays();
    }
    bool isOn() override { return on_ && alive_; }
    void watchLeftClicks(bool needed) override {
        leftClicks_ = needed;
        if (needed && on_) {
            if (overlays_.empty()) showOverlays();
        } else {
            hideOverlays();
        }
    }
    void wantArrows(WantedArrows wanted) override {
        wanted_ = wanted;
        if (on_) apply(wanted_);
    }

    void arrowPressed(Arrow arrow) {
        if (!on_) return;
        const Decision decision = handler_.handleEvent(ArrowKeyDown{arrow, {}, std::nullopt});
        if (decision.click) {
            input_.pointer_->click(*decision.click, layoutBox(input_.windows_.desktop().outputs));
            return;
        }
        // Passed after all: the arrow goes to the focused window as if never claimed. The claim
        // is lifted around the typed key, or sway would take it again; lifted whatever the
        // agent thought it held, since the binding has just run (a typed key that sway took
        // again would come back here, again and again).
        WantedArrows without = claimed_;
        (arrow == Arrow::left ? without.left : without.right) = false;
        WantedArrows held = without;
        (arrow == Arrow::left ? held.left : held.right) = true;
        claimed_ = held;
        apply(without);
        input_.keyboard_->tap(arrow == Arrow::left ? kKeyLeft : kKeyRight);
        input_.wayland_.roundtrip();  // sway has handled the key before it is claimed again
        apply(on_ ? wanted_ : WantedArrows{});
    }

    // sway has dropped every binding made over IPC (a reload of its configuration).
    void claimsDropped() {
        claimed_ = WantedArrows{};
        apply(on_ ? wanted_ : WantedArrows{});
    }

    // Outside the default mode nothing is claimed or released: sway applies bindsym and
    // unbindsym to the mode it is in, so the change waits for the default mode's return.
    void modeChanged() {
        if (input_.inDefaultMode_) apply(on_ ? wanted_ : WantedArrows{});
    }

    void apply(WantedArrows target) {
        if (!input_.inDefaultMode_) return;
        const std::string commands = claimChange(claimed_, target);
        if (commands.empty()) return;
        const auto reply = input_.commands_.request(IpcType::runCommand, commands);
        if (!reply) {
            alive_ = false;
            return;
        }
        // An unbind of a key nobody binds fails harmlessly; a bind that fails is no claim.
        claimed_ = target;
        if (!commandsSucceeded(*reply) && (target.left || target.right))
            std::fprintf(stderr, "lumart-yon: sway refused a claim of the arrows: %s\n",
                         reply->c_str());
    }

private:
    // One overlay on each output, so that the click may fall on any of them; where the
    // compositor does not name its outputs, one on the focused output.
    struct Overlay {
        std::unique_ptr<LayerSurface> surface;
        Rect origin;
    };

    void showOverlays() {
        const SwayDesktop& desktop = input_.windows_.desktop();
        auto show = [this](wl_output* output, Rect origin) {
            // Fully transparent: the user sees the reader as ever and clicks its button.
            auto surface = std::make_unique<LayerSurface>(input_.wayland_,
                                                          [](unsigned char*, int, int, int) {});
            LayerSurfaceOptions options;
            options.nameSpace = "lumart-yon-teaching";
            options.fillOutput = true;
            options.output = output;
            if (surface->show(options)) overlays_.push_back(Overlay{std::move(surface), origin});
        };
        for (const auto& output : desktop.namedOutputs) {
            if (wl_output* named = input_.wayland_.outputNamed(output.name))
                show(named, output.area);
        }
        if (overlays_.empty()) show(nullptr, desktop.focusedOutput.value_or(Rect{}));
    }

    void hideOverlays() {
        overlays_.clear();  // each surface hides as it goes
        pressedAt_.reset();
    }

    void overlayButton(const SurfacePointerEvent& event) {
        const Overlay* under = nullptr;
        for (const auto& overlay : overlays_)
            if (overlay.surface->shown() && overlay.surface->surface() == event.surface)
                under = &overlay;
        if (!under || event.button != kButtonLeft) return;
        if (event.pressed) {
            pressedAt_ = Point{under->origin.x + event.x, under->origin.y + event.y};
            return;
        }
        if (!pressedAt_) return;
        const Point location = *pressedAt_;
        pressedAt_.reset();
        // The whole click was the overlay's; it hides, and the click goes on to the window that
        // the user clicked, once the core has seen it.
        input_.defer_([this, location] {
            hideOverlays();
            input_.wayland_.roundtrip();
            if (leftClicks_) handler_.handleEvent(LeftMouseDown{location});
            input_.pointer_->click(location, layoutBox(input_.windows_.desktop().outputs));
            if (leftClicks_ && on_) watchLeftClicks(true);
        });
    }

    SwayInput& input_;
    InputHandler& handler_;
    std::vector<Overlay> overlays_;
    std::optional<Point> pressedAt_;
    WantedArrows wanted_;
    WantedArrows claimed_;
    bool on_ = true;
    bool alive_ = true;
    bool leftClicks_ = false;
};

SwayInput::SwayInput(SwayIpc& commands, SwayWindowServices& windows, WaylandClient& wayland,
                     std::function<void(std::function<void()>)> defer)
    : commands_(commands),
      windows_(windows),
      wayland_(wayland),
      defer_(std::move(defer)),
      pointer_(std::make_unique<VirtualPointer>(wayland)),
      keyboard_(std::make_unique<VirtualKeyboard>(wayland)) {
    // What an earlier run left claimed goes first.
    commands_.request(IpcType::runCommand, releaseAll());
    if (const auto state = commands_.request(IpcType::getBindingState, "")) {
        const auto mode = nlohmann::json::parse(*state, nullptr, false);
        if (mode.is_object()) inDefaultMode_ = mode.value("name", "default") == "default";
    }
    if (const auto& focused = windows_.desktop().focused) focusedId_ = focused->id;
}

SwayInput::~SwayInput() = default;

std::unique_ptr<ArrowWatch> SwayInput::watchArrows(InputHandler& handler) {
    auto watch = std::make_unique<SwayArrowWatch>(*this, handler);
    watch_ = watch.get();
    return watch;
}

void SwayInput::watchEnded(SwayArrowWatch* watch) {
    if (watch_ == watch) watch_ = nullptr;
}

void SwayInput::movePointer(Point point) {
    pointer_->moveTo(point, layoutBox(windows_.desktop().outputs));
}

void SwayInput::bindingRan(std::string_view command) {
    const auto arrow = arrowOfCommand(command);
    if (arrow && watch_) watch_->arrowPressed(*arrow);
}

void SwayInput::layoutChanged() {
    std::optional<std::int64_t> focused;
    if (const auto& window = windows_.desktop().focused) focused = window->id;
    if (focused == focusedId_) return;
    focusedId_ = focused;
    if (!watch_) return;
    watch_->handler().handleEvent(FrontmostChanged{});
}

void SwayInput::askAgainWhichArrows() {
    if (watch_) watch_->handler().handleEvent(FrontmostChanged{});
}

void SwayInput::modeChanged(std::string_view mode) {
    inDefaultMode_ = mode == "default";
    if (watch_) watch_->modeChanged();
}

void SwayInput::configurationReloaded() {
    if (watch_) watch_->claimsDropped();
}

void SwayInput::releaseClaims() {
    if (watch_) watch_->apply(WantedArrows{});
    commands_.request(IpcType::runCommand, releaseAll());
}

}  // namespace lumart::wayland
