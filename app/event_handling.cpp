// The delegate's side of input translation: the one entry point for every event the watch hands
// on, while the system holds it, and the state its gates read (isEnabled, teachingAction, the
// store). The rules themselves live in input/.
//
// An arrow is answered with a value: passed, or swallowed and replaced by a click at a point,
// which the backend carries out in its own way. An arrow that fails a gate needing no state
// costs no call across the platform seam.
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "app/app_delegate.h"
#include "app/message_durations.h"
#include "input/key_translation.h"
#include "input/teaching_capture.h"
#include "input/window_targets.h"
#include "profiles/utf8.h"

namespace lumart {

namespace {

constexpr double kTrustCheckSeconds = 2.0;
// Long enough for an application to have taken the click, well short of any tooltip's delay.
constexpr double kPointerReturnSeconds = 0.2;
// An application still busy then is looked at again this often, for at most the bound: a reader
// stalled for longer gets the pointer back all the same.
constexpr double kPointerReturnRecheckSeconds = 0.05;
constexpr double kPointerReturnBoundSeconds = 2.0;

// The arrow a key-down is, whatever modifiers are held.
const char* arrowName(const ArrowKeyDown& key) {
    return key.arrow == Arrow::left ? "LEFT" : "RIGHT";
}

std::string coordinates(double x, double y) {
    char text[64];
    std::snprintf(text, sizeof text, "%g, %g", x, y);
    return text;
}

// "at (x, y), width, height wide and high": where a window was when an arrow was decided.
std::string frameText(const Rect& frame) {
    return "at (" + coordinates(frame.x, frame.y) + "), " + coordinates(frame.width, frame.height) +
           " wide and high";
}

// Said when an arrow or a teaching click meets a window the agent's clicks cannot reach.
std::string refusesInputText(const WindowTarget& target) {
    return target.appName + " yönetici olarak çalışıyor; Lumart Yön ona tıklayamaz";
}

}  // namespace

// Only arrows are told, and only when a log was asked for.
void AppDelegate::logArrow(const ArrowKeyDown& key, const std::string& what) {
    platform_.decisionLog->log(arrowName(key) + (" " + what));
}

Decision AppDelegate::handleEvent(const InputEvent& event) {
    if (const auto* key = std::get_if<ArrowKeyDown>(&event)) return translateKey(*key);
    if (const auto* click = std::get_if<LeftMouseDown>(&event)) {
        captureTaughtClick(*click);
    } else if (std::holds_alternative<WatchSwitchedOff>(event)) {
        switchTapBackOn();
    } else {
        tellTapWhichArrows();
    }
    return Decision::pass();
}

// The system switched the tap off (a slow answer, or secure input); switch it straight back on,
// every time, unless it is off because trust was revoked.
void AppDelegate::switchTapBackOn() {
    if (eventTap && !tapOffUntilTrusted_) eventTap->setOn(true);
}

Decision AppDelegate::translateKey(const ArrowKeyDown& key) {
    DecisionLog* const log = platform_.decisionLog;
    if (!isEnabled || teachingAction) {
        if (log) {
            logArrow(key, !isEnabled ? "passed: translation is switched off"
                                     : "passed: a teaching click is awaited");
        }
        return Decision::pass();
    }
    const auto action = requestedAction(key);
    if (!action) {
        if (log) logArrow(key, "passed: Shift, Control, Option or Command is held");
        return Decision::pass();
    }

    // The frontmost application decides which profile applies, as the status menu shows it;
    // its windows matter only once it has one.
    const auto frontmost = platform_.workspace.frontmostApplication();
    if (!frontmost) {
        if (log) logArrow(key, "passed: no application is in front");
        return Decision::pass();
    }
    if (!frontmost->bundleIdentifier) {
        if (log) logArrow(key, "passed: the frontmost application has no identifier");
        return Decision::pass();
    }
    const std::string identifier = validUtf8(*frontmost->bundleIdentifier);
    // The page's site is asked for only where one has a profile: an application without one
    // costs the look-up it always did.
    const ProfilesOfApplication profiles = store.profilesOf(identifier);
    const AppProfile* profile = profiles.application;
    if (profiles.hasSites) {
        const InFront inFront = pageProfile(profiles, frontmost->processIdentifier, identifier);
        profile = inFront.profile;
        if (!profile) {
            if (log) {
                logArrow(key, "passed: nothing is learned for " + identifier +
                                  (inFront.site ? " on " + *inFront.site : std::string()));
            }
            return Decision::pass();
        }
    }
    if (!profile) {
        if (log) logArrow(key, "passed: nothing is learned for " + identifier);
        return Decision::pass();
    }
    const auto& point = *action == LearnedAction::previous ? profile->previous : profile->next;
    if (!point) {
        if (log) {
            logArrow(key, std::string("passed: the ") +
                              (*action == LearnedAction::previous ? "previous" : "next") +
                              "-page button of " + identifier + " is not learned");
        }
        return Decision::pass();
    }
    // The arrow belongs to the field being typed in (a page-number box, a search field): it
    // moves the text cursor there. Asked only of an arrow that would otherwise click, from what
    // the backend keeps; unknown decides as if there were no field.
    if (platform_.workspace.textInputFocus(frontmost->processIdentifier) == TextInputFocus::yes) {
        if (log) logArrow(key, "passed: a text field has the focus in " + identifier);
        return Decision::pass();
    }

    const auto target = windowTargetOf(platform_.windows, *frontmost,
                                       platform_.workspace.currentProcessIdentifier());
    if (!target) {
        if (log) logArrow(key, "passed: the frontmost application has no window to click");
        return Decision::pass();
    }
    // A click would be dropped by the system: the arrow goes on, and the user learns why.
    if (target->refusesInput) {
        if (log) {
            logArrow(key, "passed: the window of " + target->bundleIdentifier +
                              " takes no input from the agent");
        }
        // Shown once the key has gone on: the hook that holds it stays short.
        platform_.mainQueue.async([weak = anchor_.weak(), text = refusesInputText(*target)] {
            if (auto self = weak.lock()) (*self)->hud.show(text, kRefusesInputSeconds);
        });
        return Decision::pass();
    }
    const auto click = clickPoint(*target, *point);
    if (!click) {
        if (log) {
            logArrow(key, "passed: the button taught for " + target->bundleIdentifier +
                              " falls outside its window " + frameText(target->frame));
        }
        return Decision::pass();
    }
    // The server would clamp the pointer to a screen's edge and click whatever lies there.
    if (!onAMonitor(platform_.windows.monitorAreas(), *click)) {
        if (log) {
            logArrow(key, "passed: the button taught for " + target->bundleIdentifier + " at (" +
                              coordinates(click->x, click->y) + ") is on no screen");
        }
        return Decision::pass();
    }
    if (log) {
        logArrow(key, "clicked (" + coordinates(click->x, click->y) + ") in the window of " +
                          target->bundleIdentifier + " " + frameText(target->frame));
    }
    // The key carries where the pointer was when it went down. While an earlier click's return
    // is pending (a held arrow repeats faster than that), the pointer is on the button and goes
    // back to where that earlier key found it.
    if (!pointerHome_) pointerHome_ = key.pointer;
    returnPointerSoon(*click, target->pid);
    return Decision::clickAt(*click);
}

// Left on the button, the pointer would raise its tooltip and take the wheel's turns to the
// toolbar, so it goes back where it was. Not before the application has taken the click: one
// that reads the button's state when it takes the release (Motif's buttons, xpdf's among them)
// would see the pointer gone and drop the click, and a busy or loaded machine can keep it from
// the click for longer than a moment. Each click of a held arrow puts the return off again.
void AppDelegate::returnPointerSoon(Point click, ProcessID clicked) {
    pointerClicked_ = click;
    pointerClickedPID_ = clicked;
    pointerReturnWaited_ = 0;
    schedulePointerReturn(kPointerReturnSeconds);
}

void AppDelegate::schedulePointerReturn(double seconds) {
    if (pointerReturn_) pointerReturn_->cancel();
    pointerReturnWaited_ += seconds;
    pointerReturn_ = platform_.mainQueue.scheduleAfter(seconds, [weak = anchor_.weak()] {
        if (auto self = weak.lock()) (*self)->returnPointerOnceTaken();
    });
}

void AppDelegate::returnPointerOnceTaken() {
    if (pointerReturnWaited_ < kPointerReturnBoundSeconds &&
        !platform_.workspace.isWaitingForInput(pointerClickedPID_)) {
        schedulePointerReturn(kPointerReturnRecheckSeconds);
        return;
    }
    returnPointer();
}

void AppDelegate::returnPointer() {
    if (!pointerHome_) return;
    const Point home = *pointerHome_;
    pointerHome_.reset();
    // A pointer the user has taken meanwhile stays where they put it. The OS may have rounded
    // the click's point to its pixels.
    const auto now = platform_.input.currentPointerLocation();
    if (now &&
        (std::fabs(now->x - pointerClicked_.x) > 1 || std::fabs(now->y - pointerClicked_.y) > 1)) {
        return;
    }
    platform_.input.movePointer(home);
}

// While a teaching is pending, the next click anywhere records where it fell in the clicked
// window. The click always goes on to the application, so the button being taught is pressed
// by that same click.
void AppDelegate::captureTaughtClick(const LeftMouseDown& click) {
    if (!teachingAction) return;
    const LearnedAction action = *teachingAction;
    const Point location = click.location;
    // This click ends the teaching, whether or not it falls in a window; which arrows are
    // wanted is told once the outcome is known.
    teachingAction.reset();
    tellTapAboutLeftClicks();

    // Credited to the window the click lands on, of whatever layer; a panel or dock there
    // makes a miss rather than a teaching of the window beneath it.
    const auto hit = windowTargetAt(platform_.windows, platform_.workspace, location);
    if (!hit) {
        tellTapWhichArrows();
        hud.show("Pencere bulunamadı; yeniden deneyin", kMissedSeconds);
        return;
    }
    // Its buttons could never be clicked for it: nothing is stored.
    if (hit->refusesInput) {
        tellTapWhichArrows();
        hud.show(refusesInputText(*hit), kRefusesInputSeconds);
        return;
    }

    // A click in a browser's page teaches that page's site alone.
    const std::optional<std::string> site = knownSite(platform_.workspace.pageSite(hit->pid));
    const SaveOutcome outcome =
        store.saveChange(profileKey(hit->bundleIdentifier, site), [&](ProfileTable& table) {
            putTaughtClick(table, *hit, action, location, site);
        });
    tellTapWhichArrows();

    const std::string arrow = action == LearnedAction::previous ? "←" : "→";
    const std::string name = nameWithSite(hit->appName, site);
    if (outcome.saved) {
        showSaveOutcome(name + " için " + arrow + " kaydedildi", kSavedSeconds, outcome);
    } else {
        // The point works until the agent quits, but the user must not believe it is kept.
        showSaveOutcome(name + " için " + arrow + " öğrenildi ama kaydedilemedi", kNotSavedSeconds,
                        outcome);
    }
}

// Once made the tap stays for the rest of the run, unless the system stops honouring it and a
// new one takes its place (keepTapOn).
void AppDelegate::installEventTap() {
    if (!inputPermitted()) return;
    if (eventTap) return;
    // Nothing when the OS refuses the watch: eventTap stays absent, the permission gate reports
    // it, and the next call tries afresh.
    eventTap = platform_.input.watchArrows(*this);
    if (!eventTap) return;
    runLoopSource = true;
    tellTapWhetherTeaching();
    watchTrust();
}

void AppDelegate::watchTrust() {
    // One check pending at a time, also when a new tap starts the watch again.
    if (trustWatch_) trustWatch_->cancel();
    trustWatch_ = platform_.mainQueue.scheduleAfter(kTrustCheckSeconds, [weak = anchor_.weak()] {
        if (auto self = weak.lock()) (*self)->checkTrustOfTap();
    });
}

void AppDelegate::checkTrustOfTap() {
    if (!eventTap) return;
    if (!inputPermitted()) {
        if (!tapOffUntilTrusted_) eventTap->setOn(false);
        tapOffUntilTrusted_ = true;
    } else {
        keepTapOn();
    }
    if (eventTap) watchTrust();  // a tap that could not be made again is watched once it is
}

void AppDelegate::keepTapOn() {
    tapOffUntilTrusted_ = false;
    if (eventTap->isOn()) return;
    eventTap->setOn(true);
    if (eventTap->isOn()) return;
    // A tap made before the permission was taken away may stay off whatever it is told: the
    // system no longer honours it. A new one brings the arrows back without a restart.
    runLoopSource = false;
    eventTap.reset();
    tapNeedsMouseDowns_ = false;
    tapWantsArrows_.reset();
    installEventTap();
}

void AppDelegate::tellTapWhetherTeaching() {
    tellTapAboutLeftClicks();
    tellTapWhichArrows();
}

void AppDelegate::tellTapAboutLeftClicks() {
    const bool needed = teachingAction.has_value();
    if (!eventTap || needed == tapNeedsMouseDowns_) return;
    eventTap->watchLeftClicks(needed);
    tapNeedsMouseDowns_ = needed;
}

void AppDelegate::tellTapWhichArrows() {
    if (!eventTap) return;
    const WantedArrows wanted = wantedArrows();
    if (tapWantsArrows_ == wanted) return;
    eventTap->wantArrows(wanted);
    tapWantsArrows_ = wanted;
}

// The arrows translateKey would answer with a click in the frontmost application, as far as
// the switch, a pending teaching, the stored profile and a focused text field tell; whether its
// window is there to click is left to each key.
WantedArrows AppDelegate::wantedArrows() {
    if (!isEnabled || teachingAction) return {};
    const auto frontmost = platform_.workspace.frontmostApplication();
    if (!frontmost || !frontmost->bundleIdentifier) return {};
    const AppProfile* const profile =
        profileInFront(frontmost->processIdentifier, validUtf8(*frontmost->bundleIdentifier), false)
            .profile;
    if (!profile) return {};
    const WantedArrows taught{profile->previous.has_value(), profile->next.has_value()};
    // A desktop that binds keys lets the arrows go straight to the field being typed in.
    if (taught != WantedArrows{} &&
        platform_.workspace.textInputFocus(frontmost->processIdentifier) == TextInputFocus::yes) {
        return {};
    }
    return taught;
}

// The site's profile when the application has one for the page it shows, else its own. The
// page is asked about only where a site has a profile (or when `askSite`): an application with
// none costs no call.
AppDelegate::InFront AppDelegate::profileInFront(ProcessID pid, std::string_view identifier,
                                                 bool askSite) {
    const ProfilesOfApplication profiles = store.profilesOf(identifier);
    if (!profiles.hasSites && !askSite) return InFront{profiles.application, std::nullopt};
    return pageProfile(profiles, pid, identifier);
}

AppDelegate::InFront AppDelegate::pageProfile(const ProfilesOfApplication& profiles, ProcessID pid,
                                              std::string_view identifier) {
    InFront inFront{profiles.application, knownSite(platform_.workspace.pageSite(pid))};
    if (inFront.site && profiles.hasSites) {
        if (const AppProfile* site = store.entry(profileKey(identifier, inFront.site))) {
            inFront.profile = site;
        }
    }
    return inFront;
}

std::optional<std::string> knownSite(std::optional<std::string> site) {
    if (!site || site->empty()) return std::nullopt;
    return validUtf8(std::move(*site));
}

std::string nameWithSite(const std::string& name, const std::optional<std::string>& site) {
    return site ? name + " (" + *site + ")" : name;
}

std::vector<WindowTarget> AppDelegate::windowTargets() {
    return lumart::windowTargets(platform_.windows, platform_.workspace);
}

std::optional<WindowTarget> AppDelegate::frontmostWindowTarget() {
    return lumart::frontmostWindowTarget(platform_.windows, platform_.workspace);
}

}  // namespace lumart
