// The window list, the applications behind windows and the key grab against a real X server:
// a private Xvfb with openbox as the window manager, windows made by this test as any client
// makes them. Skipped where Xvfb or openbox is not installed.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/x11/tests/server/test_desktop.h"
#include "platform/x11/window_list.h"
#include "platform/x11/workspace.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {
namespace {

using namespace std::chrono_literals;
using testing::Client;
using testing::SuiteDesktop;
using testing::waitFor;

using ListOptions = X11WindowServices::ListOptions;
constexpr ListOptions kOnScreen = X11WindowServices::kOnScreen;
constexpr ListOptions kWholeList = X11WindowServices::kWholeList;
constexpr ListOptions kOnScreenWithDesktop{true, false};

class WindowListServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite_.start(); }
    static void TearDownTestSuite() { suite_.stop(); }
    // A skip or a failed assertion here keeps the test body from running, but gtest still calls
    // TearDown; made_ is empty then, so the null client is not touched.
    void SetUp() override {
        if (!suite_.desktop && suite_.missingPrograms) GTEST_SKIP() << suite_.reason;
        ASSERT_TRUE(suite_.desktop) << suite_.reason;
        std::string reason;
        display_ = X11Display::open(suite_.desktop->name.c_str(), reason);
        ASSERT_TRUE(display_) << reason;
        windows_ = std::make_unique<X11WindowServices>(*display_);
        workspace_ = std::make_unique<X11Workspace>(*windows_);
        // The client object exists even when XOpenDisplay failed, so its connection is checked
        // separately.
        ASSERT_TRUE(suite_.client->get());
    }
    // The client outlives the test, so windows left behind would show up in the next test's lists
    // and stacking order.
    void TearDown() override {
        for (Window w : made_)
            suite_.client->destroy(w);
    }

    Window make(const Client::Spec& spec) {
        const Window window = suite_.client->make(spec);
        made_.push_back(window);
        return window;
    }
    // The entry of the window with that class, once the window manager lists it.
    std::optional<WindowInfo> find(const std::string& wmClass, ListOptions options) {
        const auto list = windows_->windows(options);
        if (!list) return std::nullopt;
        for (const auto& info : *list) {
            if (info.ownerName == wmClass) return info;
        }
        return std::nullopt;
    }
    std::optional<WindowInfo> waitListed(const std::string& wmClass,
                                         ListOptions options = kWholeList) {
        std::optional<WindowInfo> info;
        waitFor([&] { return (info = find(wmClass, options)).has_value(); });
        return info;
    }
    std::vector<std::string> classesFrontToBack() {
        std::vector<std::string> classes;
        if (auto list = windows_->windowsFrontToBack()) {
            for (const auto& info : *list)
                classes.push_back(info.ownerName.value_or("?"));
        }
        return classes;
    }

    static SuiteDesktop suite_;
    // Members are destroyed in reverse order: the workspace goes before the services it was built
    // on, and those before their connection.
    std::unique_ptr<X11Display> display_;
    std::unique_ptr<X11WindowServices> windows_;
    std::unique_ptr<X11Workspace> workspace_;
    std::vector<Window> made_;
};

SuiteDesktop WindowListServerTest::suite_;

// Types and states are bare suffixes; Client::make adds the prefix, so "DOCK" becomes
// _NET_WM_WINDOW_TYPE_DOCK.
struct LayerCase {
    const char* wmClass;
    std::vector<const char*> types;
    std::vector<const char*> states;
    bool layerZero;
};

TEST_F(WindowListServerTest, OrdinaryAndDialogWindowsAreLayerZeroEverythingElseIsNot) {
    // By layerOf, DIALOG ends the type search and falls through to 0, ABOVE without a type gives
    // 3, UTILITY, TOOLBAR and MENU give 19, and DOCK gives 20.
    const LayerCase cases[] = {
        {"LayerNormal", {}, {}, true},
        {"LayerNormalTyped", {"NORMAL"}, {}, true},
        {"LayerDialog", {"DIALOG"}, {}, true},
        {"LayerAbove", {}, {"ABOVE"}, false},
        {"LayerUtility", {"UTILITY"}, {}, false},
        {"LayerToolbar", {"TOOLBAR"}, {}, false},
        {"LayerDock", {"DOCK"}, {}, false},
        {"LayerMenu", {"MENU"}, {}, false},
    };
    for (const auto& c : cases)
        make({c.wmClass, 100, 100, 400, 300, c.types, c.states, {}});
    for (const auto& c : cases) {
        const auto info = waitListed(c.wmClass);
        ASSERT_TRUE(info) << c.wmClass;
        ASSERT_TRUE(info->layer) << c.wmClass;
        EXPECT_EQ(*info->layer == 0, c.layerZero) << c.wmClass << " layer " << *info->layer;
        // The client sets no _NET_WM_PID, yet the owner must be this process, which holds the
        // client's connection.
        EXPECT_EQ(info->ownerPID, static_cast<ProcessID>(::getpid())) << c.wmClass;
    }
}

TEST_F(WindowListServerTest, TheFrameIsTheClientAreaInRootCoordinatesAndFollowsAMove) {
    const Window window = make({"Framed", 120, 140, 420, 310, {}, {}, {}});
    // Each answer is the client area where the server has it at that moment; the window
    // manager places (and after the request below, moves) the window in its own time.
    auto matches = [&](double width, double height) {
        // The list is read on both sides of the position query; if the two bounds differ, the
        // window moved in between and the sample is rejected.
        const auto info = find("Framed", kOnScreen);
        const auto [x, y] = suite_.client->rootPosition(window);
        const auto again = find("Framed", kOnScreen);
        return info && again && info->bounds == again->bounds &&
               info->bounds == (Rect{double(x), double(y), width, height});
    };
    EXPECT_TRUE(waitFor([&] { return matches(420, 310); }));

    XMoveResizeWindow(suite_.client->get(), window, 300, 200, 500, 350);
    XSync(suite_.client->get(), False);
    EXPECT_TRUE(waitFor([&] { return matches(500, 350); }));
    // The manager settles the final place, so x is only required to be well past the 120 first
    // asked for, not exactly 300.
    EXPECT_GT(suite_.client->rootPosition(window).first, 200) << "moved";
}

TEST_F(WindowListServerTest, MinimisedWindowsAndOtherDesktopsAreOffScreen) {
    const Window minimised = make({"Minimised", 100, 100, 400, 300, {}, {}, {}});
    const Window elsewhere = make({"Elsewhere", 100, 100, 400, 300, {}, {}, {}});
    make({"Here", 100, 100, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("Minimised", kOnScreen));
    ASSERT_TRUE(waitListed("Elsewhere", kOnScreen));
    XIconifyWindow(suite_.client->get(), minimised, DefaultScreen(suite_.client->get()));
    suite_.client->setDesktop(elsewhere, 1);
    XSync(suite_.client->get(), False);
    EXPECT_TRUE(waitFor([&] { return !find("Minimised", kOnScreen); }));
    EXPECT_TRUE(waitFor([&] { return !find("Elsewhere", kOnScreen); }));
    EXPECT_TRUE(find("Here", kOnScreen));
    // The whole list still has them.
    EXPECT_TRUE(find("Minimised", kWholeList));
    EXPECT_TRUE(find("Elsewhere", kWholeList));
}

TEST_F(WindowListServerTest, DesktopWindowsAreLeftOutOnlyWhenAsked) {
    make({"Backdrop", 0, 0, 1024, 768, {"DESKTOP"}, {}, {}});
    ASSERT_TRUE(waitListed("Backdrop", kOnScreenWithDesktop));
    EXPECT_FALSE(find("Backdrop", kOnScreen));
    // The core's list is that one.
    const auto list = windows_->windowsFrontToBack();
    ASSERT_TRUE(list);
    EXPECT_TRUE(std::none_of(list->begin(), list->end(),
                             [](const WindowInfo& info) { return info.ownerName == "Backdrop"; }));
}

TEST_F(WindowListServerTest, FrontToBackFollowsActivationAndTheFrontmostApplicationIsTheActive) {
    const Window back = make({"Back", 100, 100, 400, 300, {}, {}, {}});
    const Window front = make({"Front", 150, 150, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("Back", kOnScreen));
    ASSERT_TRUE(waitListed("Front", kOnScreen));
    // Puts Front on top first, so that activating Back later is a real change of order.
    suite_.client->activate(front);
    ASSERT_TRUE(waitFor([&] {
        const auto order = classesFrontToBack();
        const auto b = std::find(order.begin(), order.end(), "Back");
        const auto f = std::find(order.begin(), order.end(), "Front");
        // A smaller iterator is nearer the front; both are checked against end() because either
        // window may be missing from a reading.
        return f != order.end() && b != order.end() && f < b;
    }));
    ASSERT_TRUE(waitFor([&] {
        const auto app = workspace_->frontmostApplication();
        return app && app->bundleIdentifier == "Front";
    }));

    suite_.client->activate(back);
    ASSERT_TRUE(waitFor([&] {
        const auto order = classesFrontToBack();
        const auto b = std::find(order.begin(), order.end(), "Back");
        const auto f = std::find(order.begin(), order.end(), "Front");
        return f != order.end() && b != order.end() && b < f;
    }));
    // The manager raises the window and names it active in two steps, in its own order.
    std::optional<RunningApplication> app;
    // Keeps the reading that met the condition, so the checks below look at that same answer.
    ASSERT_TRUE(waitFor([&] {
        app = workspace_->frontmostApplication();
        return app && app->bundleIdentifier == "Back";
    }));
    EXPECT_EQ(app->bundleIdentifier, "Back");
    EXPECT_EQ(app->processIdentifier, static_cast<ProcessID>(::getpid()));
    // No desktop entry names the class: the class is the name.
    EXPECT_EQ(app->localizedName, "Back");
}

TEST_F(WindowListServerTest, ARunningApplicationIsKnownByItsWindowsClass) {
    make({"OwnClass", 100, 100, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("OwnClass", kOnScreen));
    const auto app = workspace_->runningApplication(static_cast<ProcessID>(::getpid()));
    ASSERT_TRUE(app);
    // Several windows of this process: the front one's class.
    EXPECT_TRUE(app->bundleIdentifier.has_value());
    // 0x7ffffff0 is far above the highest pid Linux hands out, 4194304.
    EXPECT_EQ(workspace_->runningApplication(0x7ffffff0), std::nullopt) << "no such process";
}

TEST_F(WindowListServerTest, AWindowThatIsGoneDropsOutAtOnce) {
    const Window window = make({"Gone", 100, 100, 400, 300, {}, {}, {}});
    ASSERT_TRUE(waitListed("Gone", kOnScreen));
    // destroy() syncs, so the server has already sent the DestroyNotify to the watching
    // connection; ensureMirror finds it waiting and reads the list afresh.
    suite_.client->destroy(window);
    // Otherwise TearDown would destroy the same id again and raise BadWindow.
    made_.erase(std::find(made_.begin(), made_.end(), window));
    // No waiting: the next query after the server destroyed it does not list it.
    EXPECT_FALSE(find("Gone", kOnScreen));
}

// A browser's page named by its title where the accessibility bus names none: the stable part
// of the active window's title, kept until the window says its title changed, which the hook
// hears of.
TEST_F(WindowListServerTest, ABrowsersSiteIsTheStablePartOfItsActiveWindowsTitle) {
    Client& client = *suite_.client;
    const Window browser = make({"Chromium", 100, 100, 400, 300, {}, {}, {}});
    const Window other = make({"Other", 150, 150, 400, 300, {}, {}, {}});
    const auto setTitle = [&](Window window, const std::string& title) {
        XChangeProperty(client.get(), window, client.atom("_NET_WM_NAME"),
                        client.atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        XSync(client.get(), False);
    };
    setTitle(browser, "Bölüm 3 - Çizgi Roman - Chromium");
    setTitle(other, "Bölüm 3 - Çizgi Roman - Chromium");
    ASSERT_TRUE(waitListed("Chromium", kOnScreen));
    ASSERT_TRUE(waitListed("Other", kOnScreen));
    int told = 0;
    windows_->onActiveTitleChanged([&told] { ++told; });
    const auto pid = static_cast<ProcessID>(::getpid());

    client.activate(browser);
    ASSERT_TRUE(waitFor([&] { return workspace_->pageSite(pid) == "Çizgi Roman"; }));
    setTitle(browser, "Bölüm 4 - Çizgi Roman - Chromium");
    setTitle(browser, "Giriş | Başka Site - Chromium");
    EXPECT_TRUE(waitFor([&] {
        display_->processPendingEvents();
        return told > 0 && workspace_->pageSite(pid) == "Başka Site";
    })) << told
        << " " << workspace_->pageSite(pid).value_or("no site");

    // Another application's window in front: its title is no browser's, whatever it reads.
    client.activate(other);
    EXPECT_TRUE(waitFor([&] {
        display_->processPendingEvents();
        return workspace_->frontmostApplication() &&
               workspace_->frontmostApplication()->bundleIdentifier == "Other";
    }));
    EXPECT_EQ(workspace_->pageSite(pid), std::nullopt);
}

}  // namespace
}  // namespace lumart::x11
