// The agent's own connection against a real X server: an error nobody trapped is said once per
// kind on stderr, by name, and the run goes on; a trapped one is the trapper's alone.
#include <string>

// Before Xlib, whose macros (None, Bool...) would clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "platform/x11/tests/server/test_desktop.h"
#include "platform/x11/x11_display.h"

namespace lumart::x11 {
namespace {

using testing::SuiteDesktop;

class X11DisplayServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { suite_.start(); }
    static void TearDownTestSuite() { suite_.stop(); }
    void SetUp() override {
        if (!suite_.desktop && suite_.missingPrograms) GTEST_SKIP() << suite_.reason;
        ASSERT_TRUE(suite_.desktop) << suite_.reason;
        std::string reason;
        display_ = X11Display::open(suite_.desktop->name.c_str(), reason);
        ASSERT_TRUE(display_) << reason;
    }

    static SuiteDesktop suite_;
    std::unique_ptr<X11Display> display_;
};

SuiteDesktop X11DisplayServerTest::suite_;

// No client owns this id: every request naming it fails.
constexpr Window kNoSuchWindow = 0x1fffff;

TEST_F(X11DisplayServerTest, AnUnexpectedErrorIsSaidOncePerKindByNameAndTheRunGoesOn) {
    Display* xlib = display_->xlib();
    const std::string prefix =
        "lumart-yon: unexpected X error on display " + display_->name() + ": ";
    struct Step {
        const char* name;
        void (*requests)(Display*);
        std::string said;  // what stderr says after the step, "" for nothing
    };
    const Step steps[] = {
        {"a window that is not there", [](Display* d) { XMapWindow(d, kNoSuchWindow); },
         prefix + "BadWindow (invalid Window parameter) (error 3) from X_MapWindow\n"},
        {"the same again, twice",
         [](Display* d) {
             XMapWindow(d, kNoSuchWindow);
             XMapWindow(d, kNoSuchWindow);
         },
         ""},
        {"the same error from another request", [](Display* d) { XUnmapWindow(d, kNoSuchWindow); },
         prefix + "BadWindow (invalid Window parameter) (error 3) from X_UnmapWindow\n"},
        {"another error", [](Display* d) { XFreePixmap(d, kNoSuchWindow); },
         prefix + "BadPixmap (invalid Pixmap parameter) (error 4) from X_FreePixmap\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ::testing::internal::CaptureStderr();
        step.requests(xlib);
        XSync(xlib, False);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), step.said);
    }

    // A trapped error is the trapper's, and is not said.
    ::testing::internal::CaptureStderr();
    const int trapped = display_->trapErrors([&] { XDestroyWindow(xlib, kNoSuchWindow); });
    EXPECT_EQ(trapped, BadWindow);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // The connection still works.
    EXPECT_NE(XInternAtom(xlib, "WM_NAME", True), 0u);
}

}  // namespace
}  // namespace lumart::x11
