#include "platform/wayland/event_tap.h"

#include <cstdio>
#include <string>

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
    SwayArrowWatch(SwayInput& input, InputHandler& handler)
        : input_(input),
          handler_(handler),
          overlay_(input.wayland_, [](unsigned char*, int, int, int) {
              // Fully transparent: the user sees the reader as ever and clicks its button.
          }) {
        input.wayland_.onPointerButton(
            [this](const SurfacePointerEvent& event) { overlayButton(event); });
    }
    ~SwayArrowWatch() override {
        overlay_.hide();
        input_.wayland_.onPointerButton(nullptr);
        apply(WantedArrows{});
        input_.watchEnded(this);
    }

    InputHandler& handler() { return handler_; }

    void setOn(bool on) override {
        on_ = on;
        apply(on_ ? wanted_ : WantedArrows{});
        if (!on_) overlay_.hide();
    }
    bool isOn() override { return on_ && alive_; }
    void watchLeftClicks(bool needed) override {
        leftClicks_ = needed;
        if (needed && on_) {
            if (!overlay_.shown()) {
                LayerSurfaceOptions options;
                options.nameSpace = "lumart-yon-teaching";
                options.fillOutput = true;
                overlay_.show(options);
                overlayOrigin_ = input_.windows_.desktop().focusedOutput.value_or(Rect{});
            }
        } else {
            overlay_.hide();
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
        // is lifted around the typed key, or sway would take it again.
        WantedArrows without = claimed_;
        (arrow == Arrow::left ? without.left : without.right) = false;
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

    void apply(WantedArrows target) {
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
    void overlayButton(const SurfacePointerEvent& event) {
        if (!overlay_.shown() || event.surface != overlay_.surface()) return;
        if (event.button != kButtonLeft) return;
        if (event.pressed) {
            pressedAt_ = Point{overlayOrigin_.x + event.x, overlayOrigin_.y + event.y};
            return;
        }
        if (!pressedAt_) return;
        const Point location = *pressedAt_;
        pressedAt_.reset();
        // The whole click was the overlay's; it hides, and the click goes on to the window that
        // the user clicked, once the core has seen it.
        input_.defer_([this, location] {
            overlay_.hide();
            input_.wayland_.roundtrip();
            if (leftClicks_) handler_.handleEvent(LeftMouseDown{location});
            input_.pointer_->click(location, layoutBox(input_.windows_.desktop().outputs));
            if (leftClicks_ && on_) watchLeftClicks(true);
        });
    }

    SwayInput& input_;
    InputHandler& handler_;
    LayerSurface overlay_;
    Rect overlayOrigin_;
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

void SwayInput::configurationReloaded() {
    if (watch_) watch_->claimsDropped();
}

void SwayInput::releaseClaims() {
    if (watch_) watch_->apply(WantedArrows{});
    commands_.request(IpcType::runCommand, releaseAll());
}

}  // namespace lumart::wayland
