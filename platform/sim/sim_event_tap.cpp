// The watch over the arrows: the one place injected input meets the core, and where a swallowed
// arrow's click is queued.
//
// Injected input arrives the way a Mac's tap sees it (a key code and a flag word in the Quartz
// layout); the sim turns it into the core's values at this boundary, once, as a backend does.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

using namespace quartz;

namespace {

// The modifiers the user holds, read from the flag word; Caps Lock, numeric pad, help, fn and
// non-coalesced are not among them.
Modifiers modifiersOf(EventFlags flags) {
    return Modifiers{(flags & kFlagShift) != 0, (flags & kFlagControl) != 0,
                     (flags & kFlagAlternate) != 0, (flags & kFlagCommand) != 0};
}

std::string wantedText(WantedArrows wanted) {
    return "wantArrows(" + std::string(wanted.left ? "left" : "") +
           (wanted.left && wanted.right ? "," : "") + (wanted.right ? "right" : "") + ")";
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The watch.

class SimWatch final : public ArrowWatch {
public:
    SimWatch(std::weak_ptr<SimDesktop::State> state, std::size_t index)
        : state_(std::move(state)), index_(index) {}
    ~SimWatch() override {
        if (auto state = state_.lock()) state->taps[index_].released = true;
    }

    void setOn(bool on) override {
        auto state = state_.lock();
        if (!state) return;
        ++state->desktop.counters.tapEnables;
        state->inputLog.push_back("setOn(" + formatBool(on) + ")");
        TapRecord& record = state->taps[index_];
        record.enabled = on && record.honoured;
    }

    bool isOn() override {
        auto state = state_.lock();
        if (!state) return false;
        state->inputLog.push_back("isOn");
        return state->taps[index_].enabled;
    }

    void watchLeftClicks(bool needed) override {
        auto state = state_.lock();
        if (!state) return;
        state->inputLog.push_back("watchLeftClicks(" + formatBool(needed) + ")");
        state->taps[index_].mouseDownsNeeded = needed;
    }

    void wantArrows(WantedArrows wanted) override {
        auto state = state_.lock();
        if (!state) return;
        state->inputLog.push_back(wantedText(wanted));
        state->taps[index_].wantedArrows = wanted;
    }

private:
    std::weak_ptr<SimDesktop::State> state_;
    std::size_t index_;
};

// ---------------------------------------------------------------------------------------------
// Input, the way the OS delivers it.

TapRecord* SimDesktop::liveTap() {
    for (auto& tap : state_->taps) {
        if (!tap.released) return &tap;
    }
    return nullptr;
}

bool SimDesktop::tapExists() const {
    return std::any_of(state_->taps.begin(), state_->taps.end(),
                       [](const TapRecord& t) { return !t.released; });
}

bool SimDesktop::tapEnabled() const {
    return std::any_of(state_->taps.begin(), state_->taps.end(),
                       [](const TapRecord& t) { return !t.released && t.enabled; });
}

const std::vector<TapRecord>& SimDesktop::taps() const { return state_->taps; }

const std::vector<std::string>& SimDesktop::inputLog() const { return state_->inputLog; }

const std::vector<DeliveredEvent>& SimDesktop::deliveries() const { return state_->deliveries; }

void SimDesktop::clearRecords() {
    state_->deliveries.clear();
    state_->posted.clear();
    state_->inputLog.clear();
}

Delivery SimDesktop::deliver(const Event& event, bool synthetic) {
    if (event.type == kEventLeftMouseDown || event.type == kEventLeftMouseUp ||
        event.type == kEventMouseMoved || event.type == kEventLeftMouseDragged) {
        state_->pointer = event.location;
    }
    Delivery delivery = Delivery::notDelivered;
    TapRecord* tap = liveTap();
    if (tap && tap->enabled) {
        if (event.type == kEventKeyDown) {
            delivery = deliverKeyDown(*tap, event);
        } else if (event.type == kEventLeftMouseDown &&
                   !(tapWithholdsUnneededMouseDowns && !tap->mouseDownsNeeded)) {
            // A teaching click always goes on to whatever lies beneath.
            tap->handler->handleEvent(LeftMouseDown{event.location});
            delivery = Delivery::passed;
        }
    }
    state_->deliveries.push_back({event, delivery, synthetic});
    return delivery;
}

Delivery SimDesktop::deliverKeyDown(TapRecord& tap, const Event& event) {
    // Keys that are not arrows pass without a word to the core.
    if (event.keyCode != kKeyLeftArrow && event.keyCode != kKeyRightArrow) {
        return Delivery::passed;
    }
    const Arrow arrow = event.keyCode == kKeyLeftArrow ? Arrow::left : Arrow::right;
    const Modifiers modifiers = modifiersOf(event.flags);
    // A compositor that binds keys takes only the bare arrows it was told of; every other one
    // goes straight to the application.
    if (bindsArrowsBeforeTheyArrive) {
        const WantedArrows wanted = tap.wantedArrows.value_or(WantedArrows{});
        if (modifiers.any() || !(arrow == Arrow::left ? wanted.left : wanted.right)) {
            return Delivery::notDelivered;
        }
    }
    const Decision decision =
        tap.handler->handleEvent(ArrowKeyDown{arrow, modifiers, event.location});
    if (!decision.swallows()) return Delivery::passed;
    // The click follows once the key-down has been swallowed, as on a Mac, from the main queue.
    state_->queue.push_back([weak = std::weak_ptr<State>(state_), click = *decision.click] {
        if (auto state = weak.lock()) {
            state->desktop.post(kEventLeftMouseDown, click);
            state->desktop.post(kEventLeftMouseUp, click);
        }
    });
    return Delivery::swallowed;
}

Delivery SimDesktop::injectKeyDown(KeyCode keyCode, EventFlags flags) {
    Event event;
    event.type = kEventKeyDown;
    event.flags = flags;
    event.keyCode = keyCode;
    event.location = state_->pointer;
    return deliver(event, false);
}

Delivery SimDesktop::injectLeftMouseDown(Point location) {
    Event event;
    event.type = kEventLeftMouseDown;
    event.location = location;
    return deliver(event, false);
}

Delivery SimDesktop::injectEvent(const Event& event) { return deliver(event, false); }

Delivery SimDesktop::disableTap(EventType notice) {
    TapRecord* tap = liveTap();
    if (!tap) return Delivery::notDelivered;
    tap->enabled = false;
    // The notice reaches the core although the watch is now off.
    Event event;
    event.type = notice;
    event.location = state_->pointer;
    tap->handler->handleEvent(WatchSwitchedOff{});
    state_->deliveries.push_back({event, Delivery::passed, false});
    return Delivery::passed;
}

void SimDesktop::stopHonouringTap() {
    if (TapRecord* tap = liveTap()) {
        tap->enabled = false;
        tap->honoured = false;
    }
}

void SimDesktop::tellFrontmostChanged() {
    if (!bindsArrowsBeforeTheyArrive) return;
    if (TapRecord* tap = liveTap()) tap->handler->handleEvent(FrontmostChanged{});
}

// ---------------------------------------------------------------------------------------------
// The input services.

std::unique_ptr<ArrowWatch> SimDesktop::watchArrows(InputHandler& handler) {
    ++counters.tapCreations;
    state_->inputLog.push_back("watchArrows");
    // The window server refuses a tap to a process without the Accessibility or the Input
    // Monitoring permission.
    if (!tapCreationSucceeds || !trusted || !mayListen) return nullptr;
    TapRecord record;
    record.handler = &handler;
    record.enabled = true;
    state_->taps.push_back(record);
    return std::make_unique<SimWatch>(state_, state_->taps.size() - 1);
}

}  // namespace lumart::sim
