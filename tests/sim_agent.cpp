#include "sim_agent.h"

#include <gtest/gtest.h>

namespace lumart::testing {

Application* app = nullptr;
std::unique_ptr<AppDelegate> delegate;

namespace {

// A contract the sim sees broken fails the running test instead of aborting the program.
void failRunningTest(const std::string& message) { ADD_FAILURE() << "sim: " << message; }

const sim::ContractFailureHandler installed = sim::setContractFailureHandler(&failRunningTest);

}  // namespace

SimAgent::SimAgent() { desktop.trusted = true; }

SimAgent::~SimAgent() {
    delegate.reset();
    app = nullptr;
}

void SimAgent::addReader() {
    desktop.addApplication({kReaderPID, std::string(kReaderBundle), std::string(kReaderName)});
    desktop.addWindow(kReaderPID, kReaderFrame, 0, std::string(kReaderName));
    desktop.bringToFront(kReaderPID);
}

AppDelegate& SimAgent::launch() {
    runApplication(desktop.platform(), app, delegate);
    return *delegate;
}

AppDelegate& SimAgent::initOnly() {
    app = &desktop;
    delegate = std::make_unique<AppDelegate>(desktop.platform());
    return *delegate;
}

nlohmann::json storedTable(const sim::SimDesktop& desktop) {
    const auto bytes = desktop.storedData(kProfilesKey);
    if (!bytes) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
}

void expectMessageFor(sim::SimDesktop& desktop, const std::string& text, double seconds) {
    EXPECT_TRUE(desktop.panelVisible());
    EXPECT_EQ(desktop.panelText(), text);
    desktop.advance(seconds - 0.01);
    EXPECT_TRUE(desktop.panelVisible()) << "hidden before " << seconds << " s";
    EXPECT_EQ(desktop.panelText(), text);
    desktop.advance(0.02);
    EXPECT_FALSE(desktop.panelVisible()) << "still up after " << seconds << " s";
}

void expectArrowClicks(sim::SimDesktop& desktop, KeyCode key, Point where) {
    desktop.clearRecords();
    EXPECT_EQ(desktop.injectKeyDown(key), sim::Delivery::swallowed);
    desktop.drainMainQueue();
    ASSERT_EQ(desktop.postedEvents().size(), 2u);
    EXPECT_EQ(desktop.postedEvents()[0].type, kEventLeftMouseDown);
    EXPECT_EQ(desktop.postedEvents()[0].location, where);
    EXPECT_EQ(desktop.postedEvents()[1].type, kEventLeftMouseUp);
    EXPECT_EQ(desktop.postedEvents()[1].location, where);
}

void expectArrowPasses(sim::SimDesktop& desktop, KeyCode key) {
    desktop.clearRecords();
    EXPECT_EQ(desktop.injectKeyDown(key), sim::Delivery::passed);
    desktop.drainMainQueue();
    EXPECT_TRUE(desktop.postedEvents().empty());
}

}  // namespace lumart::testing
