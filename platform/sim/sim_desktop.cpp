#include "platform/sim/sim_desktop.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace lumart::sim {

int Counters::total() const {
    return windowListQueries + runningApplicationLookups + frontmostApplicationQueries +
           ownProcessIdentifierReads + trustChecks + trustPromptRequests + tapCreations +
           tapEnables + runLoopSourceCreations + runLoopSourceAdds + eventSourceCreations +
           mouseEventCreations + eventPosts + asyncBlocks + scheduledItems + workItemCancels +
           preferenceReads + preferenceWrites + widgetCalls;
}

namespace {

std::string formatDouble(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string formatBool(bool value) { return value ? "true" : "false"; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// State the handles share with the desktop. Handles hold it through a weak pointer so a handle
// that outlives the desktop (a test fixture torn down in another order) touches nothing.

struct ScheduledItem {
    double deadline = 0;
    long serial = 0;
    std::function<void()> block;
    bool cancelled = false;
    bool ran = false;
};

class SimMenuItem;
class SimMenu;
class SimPanel;
class SimLabel;

struct SimDesktop::State {
    SimDesktop* desktop = nullptr;
    std::vector<std::shared_ptr<ScheduledItem>> scheduled;
    long nextSerial = 0;
    std::shared_ptr<SimMenu> statusMenu;  // the menu attached to the status item
    bool hasStatusItem = false;
    double statusItemLength = 0;
    std::optional<SymbolImage> buttonImage;
    std::optional<std::string> buttonTitle;
    SimPanel* panel = nullptr;  // the most recently created panel still alive
    SimLabel* panelLabel = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Event handles.

class SimTap final : public EventTapHandle {
public:
    SimTap(std::weak_ptr<SimDesktop::State> state, std::size_t index)
        : state_(std::move(state)), index_(index) {}
    ~SimTap() override {
        if (auto state = state_.lock()) state->desktop->taps_[index_].released = true;
    }
    std::size_t index() const { return index_; }

private:
    std::weak_ptr<SimDesktop::State> state_;
    std::size_t index_;
};

class SimRunLoopSource final : public RunLoopSourceHandle {
public:
    explicit SimRunLoopSource(std::size_t tapIndex) : tapIndex(tapIndex) {}
    std::size_t tapIndex;
};

class SimEventSource final : public EventSourceHandle {
public:
    SimEventSource(EventSourceState state, int serial) : state(state), serial(serial) {}
    EventSourceState state;
    int serial;
};

class SimMouseEvent final : public SyntheticEvent {
public:
    PostedEvent event;
};

class SimWorkItem final : public WorkItem {
public:
    SimWorkItem(std::weak_ptr<ScheduledItem> item, std::weak_ptr<SimDesktop::State> state)
        : item_(std::move(item)), state_(std::move(state)) {}
    void cancel() override {
        if (auto state = state_.lock()) ++state->desktop->counters.workItemCancels;
        if (auto item = item_.lock()) item->cancelled = true;
    }

private:
    std::weak_ptr<ScheduledItem> item_;
    std::weak_ptr<SimDesktop::State> state_;
};

// ---------------------------------------------------------------------------------------------
// Widgets.

class SimMenuItem final : public MenuItem {
public:
    SimMenuItem(std::string title, std::optional<MenuAction> action, std::string key,
                bool separator, SimDesktop* desktop)
        : title_(std::move(title)),
          action_(action),
          key_(std::move(key)),
          separator_(separator),
          desktop_(desktop) {}
    std::string title() const override { return title_; }
    void setTitle(std::string_view title) override {
        count();
        title_ = title;
    }
    std::optional<MenuAction> action() const override { return action_; }
    std::string keyEquivalent() const override { return key_; }
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override {
        count();
        enabled_ = enabled;
    }
    MenuTarget* target() const override { return target_; }
    void setTarget(MenuTarget* target) override {
        count();
        target_ = target;
    }
    bool isSeparator() const override { return separator_; }

    MenuItemView view() const { return {title_, action_, key_, enabled_, target_, separator_}; }

private:
    void count() { ++desktop_->counters.widgetCalls; }

    std::string title_;
    std::optional<MenuAction> action_;
    std::string key_;
    bool separator_;
    bool enabled_ = true;
    MenuTarget* target_ = nullptr;
    SimDesktop* desktop_;
};

class SimMenu final : public Menu {
public:
    explicit SimMenu(SimDesktop* desktop) : desktop_(desktop) {}
    void setDelegate(MenuDelegate* delegate) override {
        ++desktop_->counters.widgetCalls;
        delegate_ = delegate;
    }
    void addItem(std::shared_ptr<MenuItem> item) override {
        ++desktop_->counters.widgetCalls;
        items_.push_back(std::move(item));
    }
    std::shared_ptr<MenuItem> addItemWithTitle(std::string_view title,
                                               std::optional<MenuAction> action,
                                               std::string_view keyEquivalent) override {
        ++desktop_->counters.widgetCalls;
        auto item = std::make_shared<SimMenuItem>(std::string(title), action,
                                                  std::string(keyEquivalent), false, desktop_);
        items_.push_back(item);
        return item;
    }
    std::vector<std::shared_ptr<MenuItem>> itemArray() const override {
        ++desktop_->counters.widgetCalls;
        return items_;
    }
    MenuDelegate* delegate() const { return delegate_; }
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }

private:
    SimDesktop* desktop_;
    MenuDelegate* delegate_ = nullptr;
    std::vector<std::shared_ptr<MenuItem>> items_;
};

class SimStatusButton final : public StatusBarButton {
public:
    explicit SimStatusButton(std::weak_ptr<SimDesktop::State> state) : state_(std::move(state)) {}
    void setImage(std::optional<SymbolImage> image) override {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            s->buttonImage = std::move(image);
        }
    }
    std::optional<SymbolImage> image() const override {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            return s->buttonImage;
        }
        return std::nullopt;
    }
    void setTitle(std::string_view title) override {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            s->buttonTitle = std::string(title);
        }
    }

private:
    std::weak_ptr<SimDesktop::State> state_;
};

class SimStatusItem final : public StatusItem {
public:
    SimStatusItem(std::weak_ptr<SimDesktop::State> state, bool hasButton)
        : state_(state), button_(state), hasButton_(hasButton) {}
    StatusBarButton* button() override {
        if (auto s = state_.lock()) ++s->desktop->counters.widgetCalls;
        return hasButton_ ? &button_ : nullptr;
    }
    void setMenu(std::shared_ptr<Menu> menu) override {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            s->statusMenu = std::dynamic_pointer_cast<SimMenu>(menu);
        }
    }

private:
    std::weak_ptr<SimDesktop::State> state_;
    SimStatusButton button_;
    bool hasButton_;
};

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
        if (auto s = state_.lock()) ++s->desktop->counters.widgetCalls;
        text_ = text;
    }
    std::string stringValue() const override { return text_; }

private:
    void log(std::string entry) {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            s->desktop->widgetLog_.push_back(std::move(entry));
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
    void setLevel(int level) override { log("panel.setLevel(" + std::to_string(level) + ")"); }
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
        if (auto s = state_.lock()) ++s->desktop->counters.widgetCalls;
        return frame_;
    }
    void setFrameOrigin(Point origin) override {
        if (auto s = state_.lock()) ++s->desktop->counters.widgetCalls;
        frame_.x = origin.x;
        frame_.y = origin.y;
    }
    void orderFrontRegardless() override {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            ++s->desktop->panelOrderFronts_;
        }
        visible_ = true;
    }
    void orderOut() override {
        if (auto s = state_.lock()) ++s->desktop->counters.widgetCalls;
        visible_ = false;
    }

    bool visible() const { return visible_; }
    Rect currentFrame() const { return frame_; }

private:
    void log(std::string entry) {
        if (auto s = state_.lock()) {
            ++s->desktop->counters.widgetCalls;
            s->desktop->widgetLog_.push_back(std::move(entry));
        }
    }

    Rect frame_;
    std::weak_ptr<SimDesktop::State> state_;
    bool hasContentView_;
    bool visible_ = false;
};

// ---------------------------------------------------------------------------------------------

SimDesktop::SimDesktop() : state_(std::make_shared<State>()) { state_->desktop = this; }

SimDesktop::~SimDesktop() = default;

Platform SimDesktop::platform() {
    return Platform{*this, *this, *this, *this, *this, *this, *this, *this, *this};
}

void SimDesktop::addApplication(RunningApplication app) { applications.push_back(std::move(app)); }

void SimDesktop::addWindow(ProcessID pid, Rect bounds, std::int64_t layer,
                           std::optional<std::string> ownerName) {
    windows.push_back(WindowInfo{pid, layer, bounds, std::move(ownerName)});
}

void SimDesktop::bringToFront(ProcessID pid) {
    frontmostPID = pid;
    // The application's windows come to the front, in their own order.
    std::stable_partition(windows.begin(), windows.end(),
                          [pid](const WindowInfo& w) { return w.ownerPID == pid; });
}

// --- input -----------------------------------------------------------------------------------

TapRecord* SimDesktop::liveTap() {
    for (auto& tap : taps_) {
        if (!tap.released) return &tap;
    }
    return nullptr;
}

bool SimDesktop::tapExists() const {
    return std::any_of(taps_.begin(), taps_.end(), [](const TapRecord& t) { return !t.released; });
}

bool SimDesktop::tapEnabled() const {
    return std::any_of(taps_.begin(), taps_.end(),
                       [](const TapRecord& t) { return !t.released && t.enabled; });
}

Delivery SimDesktop::deliver(const Event& event, bool synthetic) {
    if (event.type == kEventLeftMouseDown || event.type == kEventLeftMouseUp ||
        event.type == kEventMouseMoved || event.type == kEventLeftMouseDragged) {
        pointer_ = event.location;
    }
    Delivery delivery = Delivery::notDelivered;
    TapRecord* tap = liveTap();
    if (tap && tap->enabled && tap->sourceOnMainRunLoop && (tap->mask & eventMaskBit(event.type))) {
        Event view = event;
        Event* result = tap->callback(nullptr, view.type, &view, tap->userInfo);
        delivery = result == &view ? Delivery::passed : Delivery::swallowed;
        if (result != &view && result != nullptr) {
            std::fprintf(stderr, "sim: the tap callback gave back an event it was not given\n");
        }
    }
    deliveries_.push_back({event, delivery, synthetic});
    return delivery;
}

Delivery SimDesktop::injectKeyDown(KeyCode keyCode, EventFlags flags) {
    Event event;
    event.type = kEventKeyDown;
    event.flags = flags;
    event.keyCode = keyCode;
    event.location = pointer_;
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
    // The notice reaches the callback whatever the mask and although the tap is now off.
    Event event;
    event.type = notice;
    event.location = pointer_;
    Delivery delivery = Delivery::notDelivered;
    if (tap->sourceOnMainRunLoop) {
        Event view = event;
        Event* result = tap->callback(nullptr, notice, &view, tap->userInfo);
        delivery = result == &view ? Delivery::passed : Delivery::swallowed;
    }
    deliveries_.push_back({event, delivery, false});
    return delivery;
}

Event* SimDesktop::invokeTapCallback(EventType type, Event* event, void* userInfo) {
    TapRecord* tap = liveTap();
    if (!tap) return event;
    return tap->callback(nullptr, type, event, userInfo);
}

void SimDesktop::clearRecords() {
    deliveries_.clear();
    posted_.clear();
}

// --- main queue and clock ----------------------------------------------------------------------

void SimDesktop::drainMainQueue() {
    while (!queue_.empty()) {
        auto block = std::move(queue_.front());
        queue_.erase(queue_.begin());
        block();
    }
}

void SimDesktop::advance(double seconds) {
    const double end = now_ + seconds;
    drainMainQueue();
    for (;;) {
        std::shared_ptr<ScheduledItem> due;
        for (const auto& item : state_->scheduled) {
            if (item->ran || item->cancelled || item->deadline > end) continue;
            if (!due || item->deadline < due->deadline ||
                (item->deadline == due->deadline && item->serial < due->serial)) {
                due = item;
            }
        }
        if (!due) break;
        now_ = std::max(now_, due->deadline);
        due->ran = true;
        auto block = std::move(due->block);
        block();
        drainMainQueue();
    }
    now_ = end;
    std::erase_if(state_->scheduled, [](const auto& item) { return item->ran || item->cancelled; });
}

std::size_t SimDesktop::pendingScheduledItems() const {
    return static_cast<std::size_t>(
        std::count_if(state_->scheduled.begin(), state_->scheduled.end(),
                      [](const auto& item) { return !item->ran && !item->cancelled; }));
}

void SimDesktop::async(std::function<void()> block) {
    ++counters.asyncBlocks;
    queue_.push_back(std::move(block));
}

std::unique_ptr<WorkItem> SimDesktop::scheduleAfter(double seconds, std::function<void()> block) {
    ++counters.scheduledItems;
    auto item = std::make_shared<ScheduledItem>();
    item->deadline = now_ + seconds;
    item->serial = state_->nextSerial++;
    item->block = std::move(block);
    state_->scheduled.push_back(item);
    return std::make_unique<SimWorkItem>(item, state_);
}

// --- preferences ---------------------------------------------------------------------------

std::optional<std::string> SimDesktop::storedData(std::string_view key) const {
    auto it = preferences.find(key);
    if (it == preferences.end() || !it->second.isData) return std::nullopt;
    return it->second.bytes;
}

void SimDesktop::setStoredData(std::string_view key, std::string_view bytes) {
    preferences[std::string(key)] = PreferenceValue{true, std::string(bytes)};
}

std::optional<std::string> SimDesktop::dataForKey(std::string_view key) {
    ++counters.preferenceReads;
    if (preferenceReadsFail) return std::nullopt;
    return storedData(key);
}

bool SimDesktop::setData(std::string_view key, std::string_view bytes) {
    ++counters.preferenceWrites;
    if (preferenceWritesFail) return false;
    setStoredData(key, bytes);
    return true;
}

// --- the event services ------------------------------------------------------------------------

std::unique_ptr<EventTapHandle> SimDesktop::createEventTap(EventTapLocation location,
                                                           EventTapPlacement placement,
                                                           EventTapOptions options, EventMask mask,
                                                           EventTapCallback callback,
                                                           void* userInfo) {
    ++counters.tapCreations;
    // The window server refuses a tap to a process without the Accessibility permission.
    if (!tapCreationSucceeds || !trusted || callback == nullptr) return nullptr;
    TapRecord record;
    record.location = location;
    record.placement = placement;
    record.options = options;
    record.mask = mask;
    record.callback = callback;
    record.userInfo = userInfo;
    record.enabled = true;  // a new tap starts enabled, as Quartz's do
    taps_.push_back(record);
    return std::make_unique<SimTap>(state_, taps_.size() - 1);
}

void SimDesktop::setTapEnabled(EventTapHandle& tap, bool enabled) {
    ++counters.tapEnables;
    taps_[static_cast<SimTap&>(tap).index()].enabled = enabled;
}

std::unique_ptr<RunLoopSourceHandle> SimDesktop::createRunLoopSource(EventTapHandle& tap, long) {
    ++counters.runLoopSourceCreations;
    if (!runLoopSourceCreationSucceeds) return nullptr;
    return std::make_unique<SimRunLoopSource>(static_cast<SimTap&>(tap).index());
}

void SimDesktop::addSourceToMainRunLoop(RunLoopSourceHandle& source) {
    ++counters.runLoopSourceAdds;
    taps_[static_cast<SimRunLoopSource&>(source).tapIndex].sourceOnMainRunLoop = true;
}

std::unique_ptr<EventSourceHandle> SimDesktop::createEventSource(EventSourceState state) {
    ++counters.eventSourceCreations;
    if (!eventSourceCreationSucceeds) return nullptr;
    return std::make_unique<SimEventSource>(state, nextSourceSerial_++);
}

std::unique_ptr<SyntheticEvent> SimDesktop::createMouseEvent(EventSourceHandle* source,
                                                             EventType type, Point location,
                                                             MouseButton button) {
    ++counters.mouseEventCreations;
    if (!mouseEventCreationSucceeds || mouseEventCreationFailsFor == type) return nullptr;
    auto event = std::make_unique<SimMouseEvent>();
    event->event.type = type;
    event->event.location = location;
    event->event.button = button;
    if (auto* s = static_cast<SimEventSource*>(source)) {
        event->event.sourceState = s->state;
        event->event.sourceSerial = s->serial;
    }
    return event;
}

void SimDesktop::postEvent(EventTapLocation location, SyntheticEvent& synthetic) {
    ++counters.eventPosts;
    PostedEvent posted = static_cast<SimMouseEvent&>(synthetic).event;
    posted.tapLocation = location;
    posted_.push_back(posted);
    // An event posted at the HID location passes the session's taps like hardware input.
    Event event;
    event.type = posted.type;
    event.location = posted.location;
    if (location == EventTapLocation::hid) {
        deliver(event, true);
    } else {
        pointer_ = posted.location;
    }
}

// --- windows, trust, workspace -------------------------------------------------------------------

std::optional<std::vector<WindowInfo>> SimDesktop::copyWindowInfo(WindowListOptions, WindowID) {
    ++counters.windowListQueries;
    if (!windowListAvailable) return std::nullopt;
    return windows;
}

bool SimDesktop::isProcessTrusted() {
    ++counters.trustChecks;
    return trusted;
}

bool SimDesktop::isProcessTrustedWithOptions(bool prompt) {
    ++counters.trustPromptRequests;
    if (prompt && !trusted) ++trustPromptsShown_;
    return trusted;
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() {
    ++counters.frontmostApplicationQueries;
    if (!frontmostPID) return std::nullopt;
    for (const auto& app : applications) {
        if (app.processIdentifier == *frontmostPID) return app;
    }
    return std::nullopt;
}

std::optional<RunningApplication> SimDesktop::runningApplication(ProcessID pid) {
    ++counters.runningApplicationLookups;
    for (const auto& app : applications) {
        if (app.processIdentifier == pid) return app;
    }
    return std::nullopt;
}

ProcessID SimDesktop::currentProcessIdentifier() {
    ++counters.ownProcessIdentifierReads;
    return ownPID;
}

// --- status bar and menu -------------------------------------------------------------------------

std::unique_ptr<StatusItem> SimDesktop::statusItemWithLength(double length) {
    ++counters.widgetCalls;
    state_->hasStatusItem = true;
    state_->statusItemLength = length;
    return std::make_unique<SimStatusItem>(state_, statusItemHasButton);
}

std::optional<SymbolImage> SimDesktop::systemSymbolImage(std::string_view name,
                                                         std::string_view description) {
    ++counters.widgetCalls;
    if (!symbolImagesAvailable) return std::nullopt;
    return SymbolImage{std::string(name), std::string(description)};
}

std::shared_ptr<Menu> SimDesktop::createMenu() {
    ++counters.widgetCalls;
    return std::make_shared<SimMenu>(this);
}

std::shared_ptr<MenuItem> SimDesktop::createMenuItem(std::string_view title,
                                                     std::optional<MenuAction> action,
                                                     std::string_view keyEquivalent) {
    ++counters.widgetCalls;
    return std::make_shared<SimMenuItem>(std::string(title), action, std::string(keyEquivalent),
                                         false, this);
}

std::shared_ptr<MenuItem> SimDesktop::separatorItem() {
    ++counters.widgetCalls;
    return std::make_shared<SimMenuItem>("", std::nullopt, "", true, this);
}

bool SimDesktop::hasStatusItem() const { return state_->hasStatusItem; }

std::optional<SymbolImage> SimDesktop::statusButtonImage() const { return state_->buttonImage; }

std::optional<std::string> SimDesktop::statusButtonTitle() const { return state_->buttonTitle; }

std::optional<double> SimDesktop::statusItemLength() const {
    if (!state_->hasStatusItem) return std::nullopt;
    return state_->statusItemLength;
}

std::vector<MenuItemView> SimDesktop::menuItems() const {
    std::vector<MenuItemView> views;
    if (!state_->statusMenu) return views;
    for (const auto& item : state_->statusMenu->items()) {
        views.push_back(static_cast<const SimMenuItem&>(*item).view());
    }
    return views;
}

std::vector<MenuItemView> SimDesktop::openMenu() {
    if (!state_->statusMenu) return {};
    ++menuOpenings_;
    if (auto* delegate = state_->statusMenu->delegate())
        delegate->menuWillOpen(*state_->statusMenu);
    return menuItems();
}

bool SimDesktop::pickMenuItem(std::string_view title) {
    if (!state_->statusMenu) return false;
    openMenu();
    for (const auto& item : state_->statusMenu->items()) {
        const auto view = static_cast<const SimMenuItem&>(*item).view();
        if (view.separator || view.title != title) continue;
        if (!view.enabled || !view.action || !view.target) return false;
        view.target->performMenuAction(*view.action);
        return true;
    }
    return false;
}

// --- panel and screen ----------------------------------------------------------------------------

std::unique_ptr<Panel> SimDesktop::createPanel(Rect contentRect, std::uint64_t styleMask,
                                               int backing, bool defer) {
    ++counters.widgetCalls;
    widgetLog_.push_back("createPanel(" + formatDouble(contentRect.x) + "," +
                         formatDouble(contentRect.y) + "," + formatDouble(contentRect.width) + "," +
                         formatDouble(contentRect.height) + ",style=" + std::to_string(styleMask) +
                         ",backing=" + std::to_string(backing) + ",defer=" + formatBool(defer) +
                         ")");
    auto panel = std::make_unique<SimPanel>(contentRect, state_, panelHasContentView);
    state_->panel = panel.get();
    return panel;
}

std::unique_ptr<Label> SimDesktop::createLabel(std::string_view text) {
    ++counters.widgetCalls;
    widgetLog_.push_back("createLabel(\"" + std::string(text) + "\")");
    return std::make_unique<SimLabel>(std::string(text), state_);
}

std::optional<Rect> SimDesktop::mainScreenVisibleFrame() {
    ++counters.widgetCalls;
    return mainScreen;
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

// --- application -----------------------------------------------------------------------------------

void SimDesktop::setDelegate(ApplicationDelegate* delegate) { appDelegate_ = delegate; }

void SimDesktop::run() {
    // The sim's event loop is the test itself: running finishes launching and returns.
    if (!launched_ && appDelegate_) {
        launched_ = true;
        appDelegate_->applicationDidFinishLaunching();
    }
}

void SimDesktop::setActivationPolicy(ActivationPolicy policy) {
    ++counters.widgetCalls;
    activationPolicy_ = policy;
}

void SimDesktop::activateIgnoringOtherApps(bool) {
    ++counters.widgetCalls;
    ++activations_;
}

int SimDesktop::runModalAlert(const AlertContent& alert) {
    ++counters.widgetCalls;
    alerts_.push_back({alert, false});
    const std::size_t index = alerts_.size() - 1;
    if (onAlert) onAlert(alert);
    alerts_[index].dismissed = true;
    return 0;
}

void SimDesktop::terminate() {
    ++counters.widgetCalls;
    terminated_ = true;
}

}  // namespace lumart::sim
