// The watch over the arrows on sway. sway decides which keys are bound before a client sees
// them, so the agent claims only the bare arrows the core wants for the focused window (a
// binding to a no-op command, claims.h) and hears each press of a claimed arrow as a binding
// event. Its answer is carried out through the resident virtual pointer (the click) or, when the
// core passes a claimed arrow after all, by releasing the claim for a moment and typing the
// arrow again through the virtual keyboard. While a teaching click is awaited, a see-through
// overlay on each output takes the user's click, hides, and the click is played again through
// the virtual pointer onto what lies beneath.
//
// Everything here runs on the main thread: the binding and window events arrive on the event
// connection, which the main loop reads; sway's answers to commands come on the command
// connection in turn.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/platform.h"

namespace lumart::wayland {

class SwayIpc;
class SwayWindowServices;
class WaylandClient;
class VirtualPointer;
class VirtualKeyboard;
class LayerSurface;
class SwayArrowWatch;

class SwayInput final : public Input {
public:
    // `defer` runs a block on the main thread after the current event has been handled (the
    // overlay's click is handed to the core from there, not from inside a Wayland dispatch).
    SwayInput(SwayIpc& commands, SwayWindowServices& windows, WaylandClient& wayland,
              std::function<void(std::function<void()>)> defer);
    ~SwayInput() override;

    std::unique_ptr<ArrowWatch> watchArrows(InputHandler& handler) override;
    // sway tells no client where the pointer is; nothing.
    std::optional<Point> currentPointerLocation() override { return std::nullopt; }
    void movePointer(Point point) override;

    // From the event connection: a binding ran this command.
    void bindingRan(std::string_view command);
    // From the event connection: the focus, a window or a workspace changed (the tree has been
    // read again). The core hears FrontmostChanged when the focused window is another.
    void layoutChanged();
    // The accessibility bus's answer for a text field's focus or a browser's page changed: the
    // core says again which arrows it wants, and the claims follow (a focused text field wants
    // none, so the bindings are lifted until the focus leaves it).
    void askAgainWhichArrows();
    // From the event connection: sway read its configuration again, which drops the bindings
    // made over IPC; the claims are made again.
    void configurationReloaded();
    // From the event connection: sway's binding mode is now `mode`.
    void modeChanged(std::string_view mode);
    // The claims are released now, before the agent ends (the guard would, a moment later).
    void releaseClaims();

    // The watch's ends, for it alone.
    void watchEnded(SwayArrowWatch* watch);

private:
    friend class SwayArrowWatch;
    SwayIpc& commands_;
    SwayWindowServices& windows_;
    WaylandClient& wayland_;
    std::function<void(std::function<void()>)> defer_;
    std::unique_ptr<VirtualPointer> pointer_;
    std::unique_ptr<VirtualKeyboard> keyboard_;
    SwayArrowWatch* watch_ = nullptr;
    std::optional<std::int64_t> focusedId_;
    bool inDefaultMode_ = true;
};

}  // namespace lumart::wayland
