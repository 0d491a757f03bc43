// Events, the tap and trust: the one place injected input meets the tap callback, the synthetic
// clicks the core posts, and the Accessibility permission the window server asks before it
// makes a tap.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_state.h"

namespace lumart::sim {

namespace {

std::string eventTypeText(EventType type) { return std::to_string(type); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Handles.

class SimTap final : public EventTapHandle {
public:
    // The index is the tap's position in the desktop's `taps` list. Records are marked released
    // rather than erased here, so an index keeps naming the same record after other taps go away.
    SimTap(std::weak_ptr<SimDesktop::State> state, std::size_t index)
        : state_(std::move(state)), index_(index) {}
    ~SimTap() override {
        // The handle holds only a weak reference, so it may outlive its desktop. In that case the
        // lock gives null and there is no record left to mark.
        if (auto state = state_.lock()) state->taps[index_].released = true;
    }
    std::size_t index() const { return index_; }
    // A handle whose desktop is gone locks to null, which never equals the address of a live
    // state, so it counts as foreign.
    bool madeBy(const SimDesktop::State& state) const { return state_.lock().get() == &state; }

private:
    std::weak_ptr<SimDesktop::State> state_;
    std::size_t index_;
};

class SimRunLoopSource final : public RunLoopSourceHandle {
public:
    SimRunLoopSource(const SimDesktop::State& state, std::size_t tapIndex)
        : owner(&state), tapIndex(tapIndex) {}
    // The owner is compared by address to tell which desktop made the source; it is not
    // dereferenced here.
    const SimDesktop::State* owner;
    std::size_t tapIndex;
};

class SimEventSource final : public EventSourceHandle {
public:
    SimEventSource(const SimDesktop::State& owner, EventSourceState state, int serial)
        : owner(&owner), state(state), serial(serial) {}
    const SimDesktop::State* owner;
    EventSourceState state;
    int serial;
};

class SimMouseEvent final : public SyntheticEvent {
public:
    explicit SimMouseEvent(const SimDesktop::State& owner) : owner(&owner) {}
    const SimDesktop::State* owner;
    PostedEvent event;
};

namespace {

// The tap behind a handle of this desktop, or nullptr (and a contract failure) for a handle it
// did not make.
SimTap* ownTap(EventTapHandle& handle, const SimDesktop::State& state, const char* call) {
    // The cast gives null for another handle class, and `madeBy` catches a tap of the right class
    // from another desktop. Callers must handle the null return, since the failure is reported but
    // not thrown from here.
    auto* tap = dynamic_cast<SimTap*>(&handle);
    if (!tap || !tap->madeBy(state)) {
        reportContractFailure(std::string(call) + " was given a tap this desktop did not make");
        return nullptr;
    }
    return tap;
}

// Checks what a tap callback gave back: the event it was given, or nullptr.
Delivery judge(const Event* result, const Event* given, EventType type) {
    // Identity is tested before null because `invokeTapCallback` may pass a null event: null given
    // and null returned then counts as passed, not swallowed.
    if (result == given) return Delivery::passed;
    if (result == nullptr) return Delivery::swallowed;
    reportContractFailure("the tap callback gave back an event it was not given (event type " +
                          eventTypeText(type) + ")");
    return Delivery::swallowed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Input, the way the OS delivers it.

TapRecord* SimDesktop::liveTap() {
    // Picks the oldest unreleased tap, even a disabled one. With two live taps, input goes to the
    // first alone until its handle is destroyed.
    for (auto& tap : state_->taps) {
        if (!tap.released) return &tap;
    }
    return nullptr;
}

bool SimDesktop::tapExists() const {
    return std::any_of(state_->taps.begin(), state_->taps.end(),
                       [](const TapRecord& t) { return !t.released; });
}

// Unlike `deliver`, this looks at the enabled flag alone: a tap whose source was not added to the
// main run loop still counts as enabled.
bool SimDesktop::tapEnabled() const {
    return std::any_of(state_->taps.begin(), state_->taps.end(),
                       [](const TapRecord& t) { return !t.released && t.enabled; });
}

const std::vector<TapRecord>& SimDesktop::taps() const { return state_->taps; }

const std::vector<std::string>& SimDesktop::eventServicesLog() const {
    return state_->eventServicesLog;
}

const std::vector<DeliveredEvent>& SimDesktop::deliveries() const { return state_->deliveries; }

const std::vector<PostedEvent>& SimDesktop::postedEvents() const { return state_->posted; }

Point SimDesktop::pointerLocation() const { return state_->pointer; }

// The call the core makes, so it is logged. `pointerLocation` reads the same value without leaving
// an entry in the log.
std::optional<Point> SimDesktop::currentPointerLocation() {
    state_->eventServicesLog.push_back("currentPointerLocation");
    return state_->pointer;
}

// Empties the recorded lists only. Taps, the pointer, the counters and the source serials carry on
// unchanged.
void SimDesktop::clearRecords() {
    state_->deliveries.clear();
    state_->posted.clear();
    state_->eventServicesLog.clear();
    state_->windowListRequests.clear();
}

Delivery SimDesktop::deliver(const Event& event, bool synthetic) {
    // The pointer moves before the tap is asked, so it ends at the event's location even if the
    // callback swallows the event.
    if (event.type == kEventLeftMouseDown || event.type == kEventLeftMouseUp ||
        event.type == kEventMouseMoved || event.type == kEventLeftMouseDragged) {
        state_->pointer = event.location;
    }
    Delivery delivery = Delivery::notDelivered;
    TapRecord* tap = liveTap();
    // Only left mouse downs can be withheld, and only from a live tap that has said it does not
    // need them. The event is still recorded, as not delivered.
    const bool withheld = event.type == kEventLeftMouseDown && tapWithholdsUnneededMouseDowns &&
                          tap && !tap->mouseDownsNeeded;
    // Each condition must hold for the callback to run. For example, a tap whose mask has only the
    // key-down bit leaves a left mouse down as `notDelivered`.
    if (tap && tap->enabled && tap->sourceOnMainRunLoop && !withheld &&
        (tap->mask & eventMaskBit(event.type))) {
        // The callback works on a copy, so its edits do not reach the recorded event. `judge` must
        // compare against the address of this copy, since that is the event the callback was
        // given.
        Event view = event;
        delivery = judge(tap->callback(nullptr, view.type, &view, tap->userInfo), &view, view.type);
    }
    // Recorded after the callback returns. If the callback itself posts an event at the HID
    // location, that nested event is delivered first and stands earlier in the list than the one
    // that caused it.
    state_->deliveries.push_back({event, delivery, synthetic});
    return delivery;
}

Delivery SimDesktop::injectKeyDown(KeyCode keyCode, EventFlags flags) {
    Event event;
    event.type = kEventKeyDown;
    event.flags = flags;
    event.keyCode = keyCode;
    // A key event carries the current pointer position; `deliver` does not move the pointer for
    // it.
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
    // Switched off before the callback runs, so a callback that answers the notice by enabling the
    // tap again has the last word. Clearing the flag afterwards would undo that.
    tap->enabled = false;
    // The notice reaches the callback whatever the mask and although the tap is now off.
    Event event;
    event.type = notice;
    event.location = state_->pointer;
    Delivery delivery = Delivery::notDelivered;
    // A tap whose source is not on the main run loop gets no notice, but it is disabled all the
    // same and the notice is recorded as not delivered.
    if (tap->sourceOnMainRunLoop) {
        Event view = event;
        delivery = judge(tap->callback(nullptr, notice, &view, tap->userInfo), &view, notice);
    }
    state_->deliveries.push_back({event, delivery, false});
    return delivery;
}

// After this, `setTapEnabled(true)` computes true && false, so the tap stays off and
// `isTapEnabled` keeps answering false.
void SimDesktop::stopHonouringTap() {
    if (TapRecord* tap = liveTap()) {
        tap->enabled = false;
        tap->honoured = false;
    }
}

// Calls the callback directly, without checking mask, enabled flag or run loop source, and records
// no delivery. The caller's own event is passed, not a copy, so edits are visible to the caller.
// With no live tap the event comes back untouched.
Event* SimDesktop::invokeTapCallback(EventType type, Event* event, void* userInfo) {
    TapRecord* tap = liveTap();
    if (!tap) return event;
    Event* result = tap->callback(nullptr, type, event, userInfo);
    // Called for its contract check; the verdict is dropped because the caller gets the raw
    // result.
    judge(result, event, type);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The event services.

std::unique_ptr<EventTapHandle> SimDesktop::createEventTap(EventTapLocation location,
                                                           EventTapPlacement placement,
                                                           EventTapOptions options, EventMask mask,
                                                           EventTapCallback callback,
                                                           void* userInfo) {
    // Counted and logged before the refusal below, so failed attempts show up too.
    ++counters.tapCreations;
    state_->eventServicesLog.push_back("createEventTap");
    // The window server refuses a tap to a process without the Accessibility permission.
    if (!tapCreationSucceeds || !trusted || callback == nullptr) return nullptr;
    TapRecord record;
    record.location = location;
    record.placement = placement;
    record.options = options;
    record.mask = mask;
    record.callback = callback;
    record.userInfo = userInfo;
    record.enabled = newTapsStartEnabled;
    state_->taps.push_back(record);
    // The record was just appended, so its index is size - 1: 0 for the first tap, 1 for the
    // second, even if the first has been released.
    return std::make_unique<SimTap>(state_, state_->taps.size() - 1);
}

void SimDesktop::setTapEnabled(EventTapHandle& handle, bool enabled) {
    ++counters.tapEnables;
    state_->eventServicesLog.push_back("setTapEnabled(" + formatBool(enabled) + ")");
    if (auto* tap = ownTap(handle, *state_, "setTapEnabled")) {
        TapRecord& record = state_->taps[tap->index()];
        record.enabled = enabled && record.honoured;
    }
}

bool SimDesktop::isTapEnabled(EventTapHandle& handle) {
    state_->eventServicesLog.push_back("isTapEnabled");
    auto* tap = ownTap(handle, *state_, "isTapEnabled");
    // A foreign handle is reported by `ownTap` and answered with false.
    return tap && state_->taps[tap->index()].enabled;
}

void SimDesktop::setTapNeedsMouseDowns(EventTapHandle& handle, bool needed) {
    state_->eventServicesLog.push_back("setTapNeedsMouseDowns(" + formatBool(needed) + ")");
    if (auto* tap = ownTap(handle, *state_, "setTapNeedsMouseDowns")) {
        // The flag has an effect in `deliver` only while `tapWithholdsUnneededMouseDowns` is set.
        state_->taps[tap->index()].mouseDownsNeeded = needed;
    }
}

std::unique_ptr<RunLoopSourceHandle> SimDesktop::createRunLoopSource(EventTapHandle& handle,
                                                                     long order) {
    ++counters.runLoopSourceCreations;
    state_->eventServicesLog.push_back("createRunLoopSource(order=" + std::to_string(order) + ")");
    auto* tap = ownTap(handle, *state_, "createRunLoopSource");
    if (!tap) return nullptr;
    // Stored before the simulated failure below, so the requested order can be read from the
    // record even when no source is returned.
    state_->taps[tap->index()].sourceOrder = order;
    if (!runLoopSourceCreationSucceeds) return nullptr;
    return std::make_unique<SimRunLoopSource>(*state_, tap->index());
}

void SimDesktop::addSourceToMainRunLoop(RunLoopSourceHandle& handle) {
    ++counters.runLoopSourceAdds;
    state_->eventServicesLog.push_back("addSourceToMainRunLoop");
    auto* source = dynamic_cast<SimRunLoopSource*>(&handle);
    if (!source || source->owner != state_.get()) {
        reportContractFailure(
            "addSourceToMainRunLoop was given a source this desktop did not make");
        return;
    }
    // `deliver` and `disableTap` both require this flag, so a created tap stays silent until its
    // source has been added.
    state_->taps[source->tapIndex].sourceOnMainRunLoop = true;
}

std::unique_ptr<EventSourceHandle> SimDesktop::createEventSource(EventSourceState state) {
    ++counters.eventSourceCreations;
    state_->eventServicesLog.push_back("createEventSource");
    if (!eventSourceCreationSucceeds) return nullptr;
    // The serial advances only on success, so sources made from the same state can still be told
    // apart.
    return std::make_unique<SimEventSource>(*state_, state, state_->nextSourceSerial++);
}

std::unique_ptr<SyntheticEvent> SimDesktop::createMouseEvent(EventSourceHandle* source,
                                                             EventType type, Point location,
                                                             MouseButton button) {
    ++counters.mouseEventCreations;
    state_->eventServicesLog.push_back("createMouseEvent(" + eventTypeText(type) + ")");
    // Casting a null source gives null, which is allowed: the event is then made without source
    // state or serial. Only a non-null source of another kind or desktop is refused.
    auto* own = dynamic_cast<SimEventSource*>(source);
    if (source && (!own || own->owner != state_.get())) {
        reportContractFailure("createMouseEvent was given a source this desktop did not make");
        return nullptr;
    }
    // The second test makes creation fail for a single event type while other types still succeed.
    if (!mouseEventCreationSucceeds || mouseEventCreationFailsFor == type) return nullptr;
    auto event = std::make_unique<SimMouseEvent>(*state_);
    event->event.type = type;
    event->event.location = location;
    event->event.button = button;
    if (own) {
        // State and serial are copied, so the event does not depend on the source handle staying
        // alive.
        event->event.sourceState = own->state;
        event->event.sourceSerial = own->serial;
    }
    return event;
}

void SimDesktop::postEvent(EventTapLocation location, SyntheticEvent& synthetic) {
    ++counters.eventPosts;
    auto* own = dynamic_cast<SimMouseEvent*>(&synthetic);
    // Logged before the ownership check, so a refused post appears too, with "?" when the event is
    // of another class and has no type to read.
    state_->eventServicesLog.push_back(
        "postEvent(" + (own ? eventTypeText(own->event.type) : std::string("?")) + ")");
    if (!own || own->owner != state_.get()) {
        reportContractFailure("postEvent was given an event this desktop did not make");
        return;
    }
    // A copy takes the tap location, so the caller's event is unchanged and can be posted again
    // elsewhere.
    PostedEvent posted = own->event;
    posted.tapLocation = location;
    // Appended before delivery, so a callback that runs during `deliver` already finds the post in
    // the list.
    state_->posted.push_back(posted);
    // An event posted at the HID location passes the session's taps like hardware input.
    Event event;
    event.type = posted.type;
    event.location = posted.location;
    if (location == EventTapLocation::hid) {
        deliver(event, true);
    } else {
        // Other locations bypass the tap and leave no delivery record, yet the pointer still
        // moves.
        state_->pointer = posted.location;
    }
}

// ---------------------------------------------------------------------------------------------
// Trust.

bool SimDesktop::isProcessTrusted() {
    ++counters.trustChecks;
    return trusted;
}

bool SimDesktop::isProcessTrustedWithOptions(bool prompt) {
    ++counters.trustPromptRequests;
    // A prompt is counted only when one is asked for and trust is missing. Showing it does not
    // change `trusted`, so the answer is the same with or without it.
    if (prompt && !trusted) ++state_->trustPromptsShown;
    return trusted;
}

int SimDesktop::trustPromptsShown() const { return state_->trustPromptsShown; }

}  // namespace lumart::sim
