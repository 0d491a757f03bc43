#include "sim_agent.h"

#include <gtest/gtest.h>

namespace lumart::testing {

Application* app = nullptr;
std::unique_ptr<AppDelegate> delegate;

namespace {

// A contract the sim sees broken fails the running test instead of aborting the program.
void failRunningTest(const std::string& message) { ADD_FAILURE() << "sim: " << message; }

// The call runs as this variable is initialised, which puts the handler in place without each test
// asking for it; the variable itself is not read.
const sim::ContractFailureHandler installed = sim::setContractFailureHandler(&failRunningTest);

std::string pointText(const RelativePoint& point) {
    return R"({"x":)" + nlohmann::json(point.x).dump() + R"(,"y":)" +
           nlohmann::json(point.y).dump() + "}";
}

}  // namespace

SimAgent::SimAgent() { desktop.trusted = true; }

// The delegate was built on `desktop`'s platform, and members are destroyed only after this body,
// so it must go here, while the desktop still exists.
SimAgent::~SimAgent() {
    delegate.reset();
    app = nullptr;
}

AppDelegate& SimAgent::launchReader(std::optional<ProfilePoints> profile, Trust trust) {
    setUpReader(std::move(profile), trust);
    return launch();
}

// Trust given here overrides what the constructor set. Without a profile nothing is written, so a
// table stored earlier stays.
void SimAgent::setUpReader(std::optional<ProfilePoints> profile, Trust trust) {
    addReader();
    if (profile) storeTable(readerTable(*profile));
    desktop.trusted = trust == Trust::granted;
}

void SimAgent::addReader() {
    desktop.addApplication({kReaderPID, std::string(kReaderBundle), std::string(kReaderName)});
    desktop.addWindow(kReaderPID, kReaderFrame, 0, std::string(kReaderName));
    desktop.bringToFront(kReaderPID);
}

void SimAgent::storeTable(std::string_view table) { desktop.setStoredData(kProfilesKey, table); }

// The returned reference points into the global delegate and is dead once this SimAgent is
// destroyed.
AppDelegate& SimAgent::launch() {
    runApplication(desktop.platform(), app, delegate);
    return *delegate;
}

AppDelegate& SimAgent::initOnly() {
    app = &desktop;
    delegate = std::make_unique<AppDelegate>(desktop.platform());
    return *delegate;
}

// Yields a bare member without outer braces, so it parses only inside profileTable's text. Names
// go in unescaped: a quote or backslash in one would break the JSON. An absent point leaves its
// member out instead of writing null.
std::string profileEntry(std::string_view bundleIdentifier, std::string_view appName,
                         const ProfilePoints& points) {
    std::string text = "\"" + std::string(bundleIdentifier) + "\":{\"bundleIdentifier\":\"" +
                       std::string(bundleIdentifier) + "\",\"appName\":\"" + std::string(appName) +
                       "\"";
    if (points.previous) text += ",\"previous\":" + pointText(*points.previous);
    if (points.next) text += ",\"next\":" + pointText(*points.next);
    return text + "}";
}

// No entries give "{}". Entries with the same key are both written, not merged.
std::string profileTable(const std::vector<std::string>& entries) {
    std::string text = "{";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) text += ",";
        text += entries[i];
    }
    return text + "}";
}

std::string readerTable(const ProfilePoints& points) {
    return profileTable({profileEntry(SimAgent::kReaderBundle, SimAgent::kReaderName, points)});
}

nlohmann::json fractionsOf(const nlohmann::json& point) {
    if (!point.is_object()) return point;
    nlohmann::json fractions = nlohmann::json::object();
    for (const char* name : {"x", "y"}) {
        // Indexing a const JSON object by a missing key is undefined, hence the check; a missing
        // fraction stays missing in the result.
        if (point.contains(name)) fractions[name] = point[name];
    }
    return fractions;
}

nlohmann::json storedTable(const sim::SimDesktop& desktop) {
    const auto bytes = desktop.storedData(kProfilesKey);
    if (!bytes) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
}

void expectMessageFor(sim::SimDesktop& desktop, const std::string& text, double seconds) {
    EXPECT_TRUE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelText(), text);
    // For 3 seconds this looks at 2.999 and then at 3.001, so the message must have appeared at
    // the current simulated time.
    desktop.advance(seconds - 0.001);
    EXPECT_TRUE(desktop.panelVisible()) << "hidden before " << seconds << " s";
    EXPECT_EQ(desktop.panelText(), text);
    desktop.advance(0.002);
    EXPECT_FALSE(desktop.panelVisible()) << "still up after " << seconds << " s";
}

void expectOneClickAt(sim::SimDesktop& desktop, Point where) {
    // Nothing is posted yet: the pointer is where it was when the key went down.
    const Point pointerAtKey = desktop.pointerLocation();
    desktop.drainMainQueue();
    const auto posted = desktop.postedEvents();
    desktop.clearRecords();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].type, kEventLeftMouseDown);
    EXPECT_EQ(posted[1].type, kEventLeftMouseUp);
    for (const auto& event : posted) {
        EXPECT_EQ(event.location, where);
        EXPECT_EQ(event.button, MouseButton::left);
    }
    // A moment later the pointer goes back, and nothing else happens.
    desktop.advance(kPointerReturnSeconds);
    const auto back = desktop.postedEvents();
    desktop.clearRecords();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, kEventMouseMoved);
    EXPECT_EQ(back[0].location, pointerAtKey);
    EXPECT_EQ(desktop.pointerLocation(), pointerAtKey);
}

void expectNothingPosted(sim::SimDesktop& desktop) {
    // A click still waiting in the main queue would otherwise be missed.
    desktop.drainMainQueue();
    EXPECT_TRUE(desktop.postedEvents().empty());
    desktop.clearRecords();
}

void expectArrowClicks(sim::SimDesktop& desktop, KeyCode key, Point where, EventFlags flags) {
    desktop.clearRecords();
    EXPECT_EQ(desktop.injectKeyDown(key, flags), sim::Delivery::swallowed);
    expectOneClickAt(desktop, where);
}

void expectArrowPasses(sim::SimDesktop& desktop, KeyCode key, EventFlags flags) {
    desktop.clearRecords();
    EXPECT_EQ(desktop.injectKeyDown(key, flags), sim::Delivery::passed);
    expectNothingPosted(desktop);
}

// Compares with counts taken just before the click, so earlier messages and saves don't matter.
// The write counter also catches a save that stores identical bytes.
void expectClickIsJustAClick(sim::SimDesktop& desktop, Point where) {
    const int fronts = desktop.panelOrderFronts();
    const int writes = desktop.counters.preferenceWrites;
    const auto stored = desktop.storedData(kProfilesKey);
    EXPECT_EQ(desktop.injectLeftMouseDown(where), sim::Delivery::passed);
    EXPECT_EQ(desktop.panelOrderFronts(), fronts);
    EXPECT_EQ(desktop.counters.preferenceWrites, writes);
    EXPECT_EQ(desktop.storedData(kProfilesKey), stored);
}

}  // namespace lumart::testing
