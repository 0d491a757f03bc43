// The HUD panel with its one label, and the main screen. Each keeps what its setters made it
// (PanelLook); geometry is in screen space.
#include <memory>
#include <string>
#include <utility>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

class SimLabel final : public Label {
public:
    SimLabel(std::string text, std::weak_ptr<SimDesktop::State> state)
        : text_(std::move(text)), state_(std::move(state)) {}
    ~SimLabel() override {
        // Clears the desktop's pointer only if it still names this label; a label added later
        // keeps its place.
        if (auto s = state_.lock(); s && s->panelLabel == this) s->panelLabel = nullptr;
    }
    void setTextColor(Color c) override { set(look_.textColor, c); }
    void setFont(double pointSize, FontWeight weight) override {
        set(look_.fontSize, pointSize);
        // Written directly rather than through `set`, so one `setFont` counts as one widget call,
        // not two.
        look_.fontWeight = weight;
    }
    void setAlignment(TextAlignment alignment) override { set(look_.alignment, alignment); }
    void setMaximumNumberOfLines(int lines) override { set(look_.maximumLines, lines); }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) override {
        count();
        // Catches the conflict when the mask is turned on after the constraints;
        // `activateLabelConstraints` catches the opposite order. The value is stored even after a
        // report.
        if (translates && look_.constraints) {
            reportContractFailure(
                "the label translates its autoresizing mask again while its constraints are "
                "active: they conflict");
        }
        look_.translatesAutoresizingMask = translates;
    }
    void setStringValue(std::string_view text) override {
        count();
        text_ = text;
    }
    std::string stringValue() const override { return text_; }

    LabelLook& look() { return look_; }

private:
    // Counts the call and fills the optional, so a field left empty means its setter has not run,
    // as distinct from one set to a default value.
    template <typename T, typename V>
    void set(std::optional<T>& field, V value) {
        count();
        field = value;
    }
    void count() {
        // Once the desktop is gone there is no counter to raise, and the setter still stores its
        // value.
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
    }

    std::string text_;
    LabelLook look_;
    std::weak_ptr<SimDesktop::State> state_;
};

class SimPanel final : public Panel {
public:
    SimPanel(PanelLook look, std::weak_ptr<SimDesktop::State> state, bool hasContentView)
        : look_(std::move(look)),
          frame_(look_.contentRect),
          state_(std::move(state)),
          hasContentView_(hasContentView) {}
    ~SimPanel() override {
        if (auto s = state_.lock(); s && s->panel == this) s->panel = nullptr;
    }
    void setLevel(int level) override { set(look_.level, level); }
    void setCollectionBehavior(std::uint64_t behavior) override {
        set(look_.collectionBehavior, behavior);
    }
    void setOpaque(bool opaque) override { set(look_.opaque, opaque); }
    void setBackgroundColor(Color c) override { set(look_.background, c); }
    void setHasShadow(bool hasShadow) override { set(look_.hasShadow, hasShadow); }
    void setIgnoresMouseEvents(bool ignores) override { set(look_.ignoresMouseEvents, ignores); }
    void setHidesOnDeactivate(bool hides) override { set(look_.hidesOnDeactivate, hides); }
    bool hasContentView() const override { return hasContentView_; }
    void addSubview(Label& label) override {
        count();
        // The desktop keeps a plain pointer and does not own the label. Adding another label
        // replaces it, and a label of another class leaves the pointer null.
        if (auto s = state_.lock()) s->panelLabel = dynamic_cast<SimLabel*>(&label);
    }
    void activateLabelConstraints(Label& label, double leading, double trailing,
                                  double centerY) override {
        count();
        auto s = state_.lock();
        auto* ours = dynamic_cast<SimLabel*>(&label);
        // `addSubview` must come first with this same label; otherwise the call is reported and no
        // constraints are stored.
        if (!s || !ours || s->panelLabel != ours) {
            reportContractFailure("label constraints activated before the label is in the panel");
            return;
        }
        // This conflict is reported but does not stop the call, so the constraints below are still
        // recorded.
        if (ours->look().translatesAutoresizingMask) {
            reportContractFailure(
                "label constraints activated while the label still translates its autoresizing "
                "mask: they conflict");
        }
        ours->look().constraints = LabelLook::Constraints{leading, trailing, centerY};
    }
    // Counts as a widget call. The simulator's own queries use `currentFrame`, so inspecting the
    // panel does not disturb the counter.
    Rect frame() const override {
        count();
        return frame_;
    }
    void setFrameOrigin(Point origin) override {
        count();
        // Only the origin moves. Width and height stay, and `look_.contentRect` keeps the
        // rectangle the panel was created with.
        frame_.x = origin.x;
        frame_.y = origin.y;
    }
    void orderFrontRegardless() override {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            // Raised on each call, even if the panel is already visible, so repeated requests can
            // be counted.
            ++s->panelOrderFronts;
        }
        visible_ = true;
    }
    void orderOut() override {
        count();
        visible_ = false;
    }

    bool visible() const { return visible_; }
    Rect currentFrame() const { return frame_; }
    const PanelLook& look() const { return look_; }

private:
    template <typename T, typename V>
    void set(std::optional<T>& field, V value) {
        count();
        field = value;
    }
    void count() const {
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
    }

    // Must stay declared before `frame_`: members are initialised in declaration order, and
    // `frame_` is read from `look_.contentRect` after the constructor argument has been moved into
    // `look_`.
    PanelLook look_;
    Rect frame_;
    std::weak_ptr<SimDesktop::State> state_;
    bool hasContentView_;
    bool visible_ = false;
};

std::unique_ptr<Panel> SimDesktop::createPanel(Rect contentRect, std::uint64_t styleMask,
                                               int backing, bool defer) {
    ++counters.widgetCalls;
    PanelLook look;
    look.contentRect = contentRect;
    look.styleMask = styleMask;
    look.backing = backing;
    look.deferred = defer;
    auto panel = std::make_unique<SimPanel>(std::move(look), state_, panelHasContentView);
    // The caller owns the panel and the state keeps a plain pointer, which the panel's destructor
    // clears. Creating a second panel makes that one the current panel.
    state_->panel = panel.get();
    return panel;
}

std::unique_ptr<Label> SimDesktop::createLabel(std::string_view text) {
    ++counters.widgetCalls;
    return std::make_unique<SimLabel>(std::string(text), state_);
}

std::optional<Rect> SimDesktop::mainScreenVisibleFrame() {
    ++counters.widgetCalls;
    return mainScreen;
}

// Gives the panel as a window list entry, or nothing while it is absent or hidden. The y axis is
// flipped from bottom-left to top-left origin: with a display height of 900, a panel at y 100 and
// 50 high gets 900 - 100 - 50 = 750. A level that was not set reads as 0.
std::optional<SimWindow> panelWindow(const SimDesktop::State& state) {
    const SimPanel* panel = state.panel;
    if (!panel || !panel->visible()) return std::nullopt;
    const Rect frame = panel->currentFrame();
    SimWindow window =
        WindowInfo{state.desktop.ownPID, panel->look().level.value_or(0),
                   Rect{frame.x, state.desktop.mainDisplayHeight - frame.y - frame.height,
                        frame.width, frame.height},
                   std::nullopt};
    window.letsClicksThrough = panel->look().ignoresMouseEvents.value_or(false);
    return window;
}

bool SimDesktop::hasPanel() const { return state_->panel != nullptr; }

bool SimDesktop::panelVisible() const { return state_->panel && state_->panel->visible(); }

// Empty both when no label is in the panel and when the label's text is empty.
std::string SimDesktop::panelText() const {
    return state_->panelLabel ? state_->panelLabel->stringValue() : std::string();
}

Point SimDesktop::panelOrigin() const {
    if (!state_->panel) return {};
    const Rect frame = state_->panel->currentFrame();
    return {frame.x, frame.y};
}

Rect SimDesktop::panelFrame() const {
    return state_->panel ? state_->panel->currentFrame() : Rect{};
}

// Returns a copy joined from two places, since the label keeps its own look. Later setter calls do
// not show in it, and without a label the `label` field stays as the panel's look has it.
std::optional<PanelLook> SimDesktop::panelLook() const {
    if (!state_->panel) return std::nullopt;
    PanelLook look = state_->panel->look();
    if (state_->panelLabel) look.label = state_->panelLabel->look();
    return look;
}

int SimDesktop::panelOrderFronts() const { return state_->panelOrderFronts; }

}  // namespace lumart::sim
