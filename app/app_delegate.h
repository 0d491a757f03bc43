// The application delegate: the single owner of the agent's mutable state, and the operations
// of input translation and of the menu-bar shell.
//
// Created by the entry point before the event loop starts and kept in the global `delegate` for
// the whole run. Everything here runs on the main thread: the events the arrow watch hands on
// (or on the thread that holds the core for the main thread while it sleeps, see InputHandler),
// menu actions and queued blocks. Blocks queued on the main queue hold the delegate weakly.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hud/hud_controller.h"
#include "hud/weak_anchor.h"
#include "input/window_target.h"
#include "platform/platform.h"
#include "profiles/learned_action.h"
#include "profiles/profile_store.h"

namespace lumart {

class AppDelegate final : public InputHandler, public ApplicationDelegate, public MenuEvents {
    Platform platform_;

public:
    // Loads the profiles and builds the HUD and the three menu entries that change at run time.
    explicit AppDelegate(Platform platform);
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Launch: status item and menu, the system's prompts for what is missing, tap.
    void applicationDidFinishLaunching() override;
    // Brings the status line (which says so while secure input is on), the toggle title and the
    // remove entry up to date, and gives the menu to draw.
    MenuModel menuWillOpen() override;
    void menuPicked(MenuAction action) override;
    // The ten entries of the status menu as they stand.
    MenuModel menuModel() const;

    // Menu commands.
    void learnNext();
    void learnPrevious();
    void toggleEnabled();
    void removeCurrentProfile();
    void checkPermission();
    void quit();

    // True when the system grants what the watch needs and the tap is installed (installing it
    // if need be); otherwise the system has been asked for what is missing and the user told
    // which setting it is.
    bool ensurePermissionAndTap();
    // Installs the one tap, if the system grants what it needs and none exists yet.
    void installEventTap();
    // What becomes of an event the watch hands on: passed, or swallowed and replaced by a click.
    Decision handleEvent(const InputEvent& event) override;

    // Eligible on-screen windows of other applications, front to back; asked afresh each call.
    std::vector<WindowTarget> windowTargets();
    // The frontmost application's frontmost eligible window.
    std::optional<WindowTarget> frontmostWindowTarget();

    // State, in the order it is initialised.
    ProfileStore store;
    HUDController hud;
    // The backend's status menu once it shows the agent's icon; absent before launch.
    StatusMenu* statusItem = nullptr;
    // The watch over the arrows once the OS gave one; it stays for the rest of the run, unless
    // the OS stops honouring it and a new one takes its place.
    std::unique_ptr<ArrowWatch> eventTap;
    // Whether the main thread is served the watch's events: made in one step with the watch,
    // so true exactly while eventTap is present.
    bool runLoopSource = false;
    std::optional<LearnedAction> teachingAction;
    bool isEnabled = true;
    MenuEntry statusMenuItem;
    MenuEntry toggleMenuItem;
    MenuEntry removeMenuItem;

private:
    // What the watch and its clicks need that the system has not granted, by the setting of
    // System Settings the user grants it under: Accessibility (watching and posting input),
    // Input Monitoring (listening to keys). Asks nothing of the user.
    struct MissingPermissions {
        bool accessibility = false;
        bool inputMonitoring = false;
        bool any() const { return accessibility || inputMonitoring; }
    };
    MissingPermissions missingPermissions();
    // Whether nothing is missing; stops at the first refusal.
    bool inputPermitted();
    // The branches of handleEvent.
    Decision translateKey(const ArrowKeyDown& key);
    void captureTaughtClick(const LeftMouseDown& click);
    void switchTapBackOn();
    // One line of the decision log for an arrow key-down; needs the log to be there.
    void logArrow(const ArrowKeyDown& key, const std::string& what);
    void learn(LearnedAction action);
    // Shows what a save of one change did: `text` for `seconds`, with the name of a kept copy of
    // an unreadable stored table when there is one.
    void showSaveOutcome(std::string text, double seconds, const SaveOutcome& outcome);
    // Schedules the next trust check of the tap, 2 seconds from now.
    void watchTrust();
    void checkTrustOfTap();
    // With trust: switches the tap back on if it is off, and replaces it by a new one if the
    // system no longer honours it.
    void keepTapOn();
    // Tells the tap whether a teaching click is awaited, when that has changed, and which arrows
    // the core wants now.
    void tellTapWhetherTeaching();
    void tellTapAboutLeftClicks();
    // Tells the tap which arrows would turn pages in the frontmost application now, when that
    // has changed.
    void tellTapWhichArrows();
    WantedArrows wantedArrows();
    // The profile that applies in the frontmost application now (nullptr: none), and the site
    // of its page when that was asked.
    struct InFront {
        const AppProfile* profile = nullptr;
        std::optional<std::string> site;
    };
    InFront profileInFront(ProcessID pid, std::string_view identifier, bool askSite);
    // The same once the table was looked at: asks the backend for the page's site.
    InFront pageProfile(const ProfilesOfApplication& profiles, ProcessID pid,
                        std::string_view identifier);
    // After a translated arrow's click: the pointer goes back to pointerHome_ a moment later,
    // once the clicked application has taken the click (or has had long enough to).
    void returnPointerSoon(Point click, ProcessID clicked);
    void schedulePointerReturn(double seconds);
    void returnPointerOnceTaken();
    void returnPointer();

    // An active tap whose process has lost the Accessibility permission can stall the whole
    // desktop's input: while the tap exists, trust is checked every 2 seconds, and while it is
    // gone the tap stays switched off (a tap-disabled notice does not switch it back on). With
    // trust the check keeps the tap on, making a new one if need be.
    std::unique_ptr<WorkItem> trustWatch_;
    bool tapOffUntilTrusted_ = false;
    // What the tap was last told about left-mouse-downs (a new tap starts with them not needed)
    // and about the arrows (nothing before the first telling).
    bool tapNeedsMouseDowns_ = false;
    std::optional<WantedArrows> tapWantsArrows_;
    // Where the pointer was when the first of the arrows now being answered went down; present
    // from that key until the pointer has been put back there.
    std::optional<Point> pointerHome_;
    Point pointerClicked_;             // where the latest of those clicks put it
    ProcessID pointerClickedPID_ = 0;  // the application that click went to
    double pointerReturnWaited_ = 0;   // seconds since that click the return has waited
    std::unique_ptr<WorkItem> pointerReturn_;

    WeakAnchor<AppDelegate> anchor_{this};
};

// A site the backend told, as the core keys and shows it: nothing for an empty one.
std::optional<std::string> knownSite(std::optional<std::string> site);
// An application's name as the user reads it for a site's profile: "Chromium (example.com)".
std::string nameWithSite(const std::string& name, const std::optional<std::string>& site);

// The start-up every backend's entry point runs, filling its globals `app` and `delegate`: keep
// the application, create the delegate, make it the application's delegate, run the event
// loop. Gives 0 if the loop ever returns.
int runApplication(Platform platform, Application*& app, std::unique_ptr<AppDelegate>& delegate);

}  // namespace lumart
