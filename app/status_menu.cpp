// Launch and the status menu: the square status item, its ten entries, and the refresh that
// runs each time the menu opens, before it is drawn.
#include <cstdlib>
#include <string>

#include "app/app_delegate.h"
#include "profiles/utf8.h"

namespace lumart {

namespace {

MenuEntry separator() { return MenuEntry{"", std::nullopt, true, true, ""}; }

MenuEntry command(const char* title, MenuAction action, const char* keyEquivalent = "") {
    return MenuEntry{title, action, true, false, keyEquivalent};
}

}  // namespace

void AppDelegate::applicationDidFinishLaunching() {
    // The status bar always takes the icon; a broken OS otherwise.
    if (!platform_.statusMenu.show("Lumart Yön", menuModel(), *this)) std::abort();
    statusItem = &platform_.statusMenu;

    // The system's own prompts for what is missing, before the first tap is tried.
    Trust& trust = platform_.trust;
    if (trust.isProcessTrustedWithOptions(true)) trust.mayPostEvents(true);
    trust.mayListenToEvents(true);
    installEventTap();
}

MenuModel AppDelegate::menuModel() const {
    return MenuModel{{
        statusMenuItem,
        separator(),
        command("Sonraki sayfa düğmesini öğret…", MenuAction::learnNext),
        command("Önceki sayfa düğmesini öğret…", MenuAction::learnPrevious),
        separator(),
        toggleMenuItem,
        removeMenuItem,
        separator(),
        command("Erişilebilirlik iznini kontrol et", MenuAction::checkPermission),
        command("Lumart Yön'den çık", MenuAction::quit, "q"),
    }};
}

MenuModel AppDelegate::menuWillOpen() {
    std::string name = "Açık uygulama";
    const AppProfile* profile = nullptr;
    if (auto frontmost = platform_.workspace.frontmostApplication()) {
        // Keyed as teaching keyed it: the page's site is named where a teaching would be for
        // it, or where its own profile applies.
        const InFront inFront =
            profileInFront(frontmost->processIdentifier,
                           validUtf8(frontmost->bundleIdentifier.value_or("")), true);
        profile = inFront.profile;
        if (frontmost->localizedName) name = validUtf8(std::move(*frontmost->localizedName));
        if (!profile || profile->site) name = nameWithSite(name, inFront.site);
    } else {
        profile = store.entry("");
    }

    if (profile) {
        statusMenuItem.title = name + ": " + (profile->previous ? "← hazır" : "← eksik") + ", " +
                               (profile->next ? "→ hazır" : "→ eksik");
        removeMenuItem.enabled = true;
    } else {
        statusMenuItem.title = name + ": henüz tanıtılmadı";
        removeMenuItem.enabled = false;
    }
    // While another program has secure input on, no key reaches the watch: the status line says
    // why the arrows do nothing instead of how the application stands.
    if (platform_.trust.isSecureInputOn())
        statusMenuItem.title = "Güvenli klavye girişi açık; yön tuşları çalışmıyor";
    toggleMenuItem.title = isEnabled ? "Yön tuşlarını kapat" : "Yön tuşlarını aç";
    return menuModel();
}

}  // namespace lumart
