// The HUD panel with its one label, and the main screen. Every construction call is logged in
// order, as "panel.setLevel(3)" and the like; geometry is in screen space.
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
        if (auto s = state_.lock(); s && s->panelLabel == this) s->panelLabel = nullptr;
    }
    void setTextColor(Color c) override {
        log("label.setTextColor(" + formatDouble(c.red) + "," + formatDouble(c.green) + "," +
            formatDouble(c.blue) + "," + formatDouble(c.alpha) + ")");
    }
    void setFont(double pointSize, FontWeight weight) override {
        static const char* const names[] = {"regular", "medium", "semibold", "bold"};
        log("label.setFont(" + formatDouble(pointSize) + "," + names[static_cast<int>(weight)] +
            ")");
    }
    void setAlignment(TextAlignment alignment) override {
        static const char* const names[] = {"left", "center", "right"};
        log(std::string("label.setAlignment(") + names[static_cast<int>(alignment)] + ")");
    }
    void setMaximumNumberOfLines(int lines) override {
        log("label.setMaximumNumberOfLines(" + std::to_string(lines) + ")");
    }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates) override {
        log("label.setTranslatesAutoresizingMaskIntoConstraints(" + formatBool(translates) + ")");
    }
    void setStringValue(std::string_view text) override {
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
        text_ = text;
    }
    std::string stringValue() const override { return text_; }

private:
    void log(std::string entry) {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            s->widgetLog.push_back(std::move(entry));
        }
    }

    std::string text_;
    std::weak_ptr<SimDesktop::State> state_;
};

class SimPanel final : public Panel {
public:
    SimPanel(Rect frame, std::weak_ptr<SimDesktop::State> state, bool hasContentView)
        : frame_(frame), state_(std::move(state)), hasContentView_(hasContentView) {}
    ~SimPanel() override {
        if (auto s = state_.lock(); s && s->panel == this) s->panel = nullptr;
    }
    void setLevel(int level) override {
        log("panel.setLevel(" + std::to_string(level) + ")");
        level_ = level;
    }
    void setCollectionBehavior(std::uint64_t behavior) override {
        log("panel.setCollectionBehavior(" + std::to_string(behavior) + ")");
    }
    void setOpaque(bool opaque) override { log("panel.setOpaque(" + formatBool(opaque) + ")"); }
    void setBackgroundColor(Color c) override {
        log("panel.setBackgroundColor(" + formatDouble(c.red) + "," + formatDouble(c.green) + "," +
            formatDouble(c.blue) + "," + formatDouble(c.alpha) + ")");
    }
    void setHasShadow(bool hasShadow) override {
        log("panel.setHasShadow(" + formatBool(hasShadow) + ")");
    }
    void setIgnoresMouseEvents(bool ignores) override {
        log("panel.setIgnoresMouseEvents(" + formatBool(ignores) + ")");
        ignoresMouseEvents_ = ignores;
    }
    void setHidesOnDeactivate(bool hides) override {
        log("panel.setHidesOnDeactivate(" + formatBool(hides) + ")");
    }
    bool hasContentView() const override { return hasContentView_; }
    void addSubview(Label& label) override {
        log("panel.addSubview(label)");
        if (auto s = state_.lock()) s->panelLabel = dynamic_cast<SimLabel*>(&label);
    }
    void activateLabelConstraints(Label&, double leading, double trailing,
                                  double centerY) override {
        log("panel.activateLabelConstraints(" + formatDouble(leading) + "," +
            formatDouble(trailing) + "," + formatDouble(centerY) + ")");
    }
    Rect frame() const override {
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
        return frame_;
    }
    void setFrameOrigin(Point origin) override {
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
        frame_.x = origin.x;
        frame_.y = origin.y;
    }
    void orderFrontRegardless() override {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            ++s->panelOrderFronts;
        }
        visible_ = true;
    }
    void orderOut() override {
        if (auto s = state_.lock()) ++s->desktop.counters.widgetCalls;
        visible_ = false;
    }

    bool visible() const { return visible_; }
    Rect currentFrame() const { return frame_; }
    int level() const { return level_; }
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }

private:
    void log(std::string entry) {
        if (auto s = state_.lock()) {
            ++s->desktop.counters.widgetCalls;
            s->widgetLog.push_back(std::move(entry));
        }
    }

    Rect frame_;
    std::weak_ptr<SimDesktop::State> state_;
    bool hasContentView_;
    bool visible_ = false;
    int level_ = 0;
    bool ignoresMouseEvents_ = false;
};

std::unique_ptr<Panel> SimDesktop::createPanel(Rect contentRect, std::uint64_t styleMask,
                                               int backing, bool defer) {
    ++counters.widgetCalls;
    state_->widgetLog.push_back(
        "createPanel(" + formatDouble(contentRect.x) + "," + formatDouble(contentRect.y) + "," +
        formatDouble(contentRect.width) + "," + formatDouble(contentRect.height) +
        ",style=" + std::to_string(styleMask) + ",backing=" + std::to_string(backing) +
        ",defer=" + formatBool(defer) + ")");
    auto panel = std::make_unique<SimPanel>(contentRect, state_, panelHasContentView);
    state_->panel = panel.get();
    return panel;
}

std::unique_ptr<Label> SimDesktop::createLabel(std::string_view text) {
    ++counters.widgetCalls;
    state_->widgetLog.push_back("createLabel(\"" + std::string(text) + "\")");
    return std::make_unique<SimLabel>(std::string(text), state_);
}

std::optional<Rect> SimDesktop::mainScreenVisibleFrame() {
    ++counters.widgetCalls;
    return mainScreen;
}

std::optional<SimWindow> panelWindow(const SimDesktop::State& state) {
    const SimPanel* panel = state.panel;
    if (!panel || !panel->visible()) return std::nullopt;
    const Rect frame = panel->currentFrame();
    SimWindow window =
        WindowInfo{state.desktop.ownPID, panel->level(),
                   Rect{frame.x, state.desktop.mainDisplayHeight - frame.y - frame.height,
                        frame.width, frame.height},
                   std::nullopt};
    window.letsClicksThrough = panel->ignoresMouseEvents();
    return window;
}

bool SimDesktop::hasPanel() const { return state_->panel != nullptr; }

bool SimDesktop::panelVisible() const { return state_->panel && state_->panel->visible(); }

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

const std::vector<std::string>& SimDesktop::widgetLog() const { return state_->widgetLog; }

int SimDesktop::panelOrderFronts() const { return state_->panelOrderFronts; }

}  // namespace lumart::sim
