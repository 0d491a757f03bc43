// The six commands of the status menu, each sent by its item with the delegate as target.
#include <string>

#include "app/app_delegate.h"
#include "app/message_durations.h"
#include "profiles/utf8.h"

namespace lumart {

void AppDelegate::learnNext() { learn(LearnedAction::next); }

void AppDelegate::learnPrevious() { learn(LearnedAction::previous); }

void AppDelegate::learn(LearnedAction action) {
    if (!ensurePermissionAndTap()) return;
    teachingAction = action;
    tellTapWhetherTeaching();
    // Stays up until the next message, normally the capture's answer to the next click.
    hud.show("Şimdi Lumart'taki " + std::string(rawValue(action)) + " sayfa düğmesine tıklayın",
             std::nullopt);
}

void AppDelegate::toggleEnabled() {
    const bool wasEnabled = isEnabled;
    isEnabled = !wasEnabled;
    teachingAction.reset();
    tellTapWhetherTeaching();
    hud.show(wasEnabled ? "Yön tuşları kapatıldı" : "Yön tuşları açıldı", kSwitchSeconds);
}

void AppDelegate::removeCurrentProfile() {
    const auto frontmost = platform_.workspace.frontmostApplication();
    if (!frontmost || !frontmost->bundleIdentifier) return;
    // Keyed as teaching keyed it: the profile the status line shows, a site's where it applies.
    const std::string identifier = validUtf8(std::move(*frontmost->bundleIdentifier));
    const AppProfile* const shown =
        profileInFront(frontmost->processIdentifier, identifier, false).profile;
    const std::string key = profileKey(identifier, shown ? shown->site : std::nullopt);
    const SaveOutcome outcome =
        store.saveChange(key, [&](ProfileTable& table) { table.erase(key); });
    tellTapWhichArrows();
    if (outcome.saved) {
        showSaveOutcome("Bu uygulamanın tuş ayarları silindi", kRemovedSeconds, outcome);
    } else {
        // Gone for this run only: the stored table still holds it, and it comes back at the
        // next start.
        showSaveOutcome("Bu uygulamanın tuş ayarları silindi ama kaydedilemedi", kNotSavedSeconds,
                        outcome);
    }
}

// A stored table that could not be read was kept under a name of its own before the save
// replaced it: the message says so on a second line, and stays longer. The name itself (a file
// name of some fifty characters) does not fit the panel; the backend gave it in full on
// standard error.
void AppDelegate::showSaveOutcome(std::string text, double seconds, const SaveOutcome& outcome) {
    if (outcome.unreadableKeptAs) {
        text += "\nOkunamayan eski ayarlar ayrı saklandı";
        seconds = kUnreadableKeptSeconds;
    }
    hud.show(text, seconds);
}

void AppDelegate::checkPermission() {
    if (ensurePermissionAndTap()) hud.show("Erişilebilirlik izni hazır", kPermissionReadySeconds);
}

void AppDelegate::quit() { platform_.application.terminate(); }

}  // namespace lumart
