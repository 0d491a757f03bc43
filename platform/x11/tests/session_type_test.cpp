// Which agent the session's autostart entries leave running, from the environment a session
// manager sets.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/x11/session_type.h"

namespace lumart::x11 {
namespace {

class SessionTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_[index(name)] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (const char* name : kNames)
            set(name, saved_[index(name)]);
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static constexpr const char* kNames[] = {"XDG_SESSION_TYPE", "WAYLAND_DISPLAY", "SWAYSOCK",
                                             "XDG_CURRENT_DESKTOP"};
    static std::size_t index(const char* name) {
        for (std::size_t i = 0; i < std::size(kNames); ++i)
            if (std::string(kNames[i]) == name) return i;
        return 0;
    }
    std::optional<std::string> saved_[std::size(kNames)];
};

TEST_F(SessionTypeTest, TheWaylandAgentKeepsOnlyTheSessionsItServes) {
    struct Case {
        const char* what;
        std::optional<std::string> type, display, sway, desktop;
        bool wayland, served;
    };
    const Case cases[] = {
        {"X11 session", "x11", std::nullopt, std::nullopt, "GNOME", false, false},
        {"X11 session with a stray WAYLAND_DISPLAY", "x11", "wayland-0", std::nullopt, "GNOME",
         false, false},
        {"console compositor, no session type", std::nullopt, "wayland-0", "/run/sway.sock",
         std::nullopt, true, true},
        {"nothing at all", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, false},
        {"sway by its socket", "wayland", "wayland-1", "/run/sway.sock", std::nullopt, true, true},
        {"sway by its desktop name", "wayland", "wayland-1", std::nullopt, "sway", true, true},
        {"GNOME", "wayland", "wayland-0", std::nullopt, "GNOME", true, true},
        {"Ubuntu's GNOME", "wayland", "wayland-0", std::nullopt, "ubuntu:GNOME", true, true},
        {"KDE Plasma", "wayland", "wayland-0", std::nullopt, "KDE", true, true},
        {"Hyprland: the X11 agent stays for Xwayland", "wayland", "wayland-0", std::nullopt,
         "Hyprland", true, false},
        {"a name that only contains GNOME", "wayland", "wayland-0", std::nullopt, "GNOME-Flashback",
         true, false},
        {"an empty socket variable", "wayland", "wayland-0", "", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        set("XDG_SESSION_TYPE", c.type);
        set("WAYLAND_DISPLAY", c.display);
        set("SWAYSOCK", c.sway);
        set("XDG_CURRENT_DESKTOP", c.desktop);
        EXPECT_EQ(waylandSession(), c.wayland) << c.what;
        EXPECT_EQ(waylandAgentServesSession(), c.served) << c.what;
    }
}

}  // namespace
}  // namespace lumart::x11
