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
    // Keyed as teaching keyed it.
    store.profiles.erase(validUtf8(std::move(*frontmost->bundleIdentifier)));
    if (store.save()) {
        hud.show("Bu uygulamanın tuş ayarları silindi", kRemovedSeconds);
    } else {
        // Gone for this run only: the stored table still holds it, and it comes back at the
        // next start.
        hud.show("Bu uygulamanın tuş ayarları silindi ama kaydedilemedi", kNotSavedSeconds);
    }
}

void AppDelegate::checkPermission() {
    if (ensurePermissionAndTap()) hud.show("Erişilebilirlik izni hazır", kPermissionReadySeconds);
}

void AppDelegate::quit() { platform_.application.terminate(); }

}  // namespace lumart
