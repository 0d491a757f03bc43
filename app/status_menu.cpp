// Launch and the status menu: the square status item, its ten entries, and the refresh that
// runs each time the menu opens, before it is drawn.
#include <cstdlib>
#include <string>

#include "app/app_delegate.h"
#include "profiles/utf8.h"

namespace lumart {

void AppDelegate::applicationDidFinishLaunching() {
    platform_.application.setActivationPolicy(ActivationPolicy::accessory);

    statusItem = platform_.statusBar.statusItemWithLength(kSquareStatusItemLength);
    if (!statusItem) std::abort();  // the status bar always gives an item; a broken OS otherwise
    if (auto* button = statusItem->button()) {
        button->setImage(platform_.statusBar.systemSymbolImage("book.pages", "Lumart Yön"));
        // Without an image the button would be blank, so text stands in for the symbol.
        if (!button->image()) button->setTitle("L↔");
    }

    auto menu = platform_.statusBar.createMenu();
    menu->setDelegate(this);
    // This item only shows text: it was created without an action.
    statusMenuItem->setEnabled(false);
    menu->addItem(statusMenuItem);
    menu->addItem(platform_.statusBar.separatorItem());
    menu->addItemWithTitle("Sonraki sayfa düğmesini öğret…", MenuAction::learnNext, "");
    menu->addItemWithTitle("Önceki sayfa düğmesini öğret…", MenuAction::learnPrevious, "");
    menu->addItem(platform_.statusBar.separatorItem());
    menu->addItem(toggleMenuItem);
    menu->addItem(removeMenuItem);
    menu->addItem(platform_.statusBar.separatorItem());
    menu->addItemWithTitle("Erişilebilirlik iznini kontrol et", MenuAction::checkPermission, "");
    menu->addItemWithTitle("Lumart Yön'den çık", MenuAction::quit, "q");
    statusItem->setMenu(menu);
    // Runs after the last item is added, so that it also reaches the toggle and remove items made
    // in the constructor. The status line has no action and gets no target.
    for (const auto& item : menu->itemArray()) {
        if (item->action()) item->setTarget(this);
    }

    // The answer is not used: installEventTap asks for trust itself and, without it, returns with
    // no tap, leaving the installation to ensurePermissionAndTap.
    platform_.accessibility.isProcessTrustedWithOptions(true);
    installEventTap();
}

void AppDelegate::menuWillOpen(Menu&) {
    std::string name = "Açık uygulama";
    std::optional<AppProfile> profile;
    if (auto frontmost = platform_.workspace.frontmostApplication()) {
        // Keyed as teaching keyed it.
        profile = store.profile(validUtf8(frontmost->bundleIdentifier.value_or("")));
        // Without a localized name the general "Açık uygulama" stays.
        if (frontmost->localizedName) name = validUtf8(std::move(*frontmost->localizedName));
    } else {
        profile = store.profile("");
    }

    if (profile) {
        // A profile may hold just one of the two points: with only `next` learned, "Okur" reads
        // "Okur: ← eksik, → hazır".
        statusMenuItem->setTitle(name + ": " + (profile->previous ? "← hazır" : "← eksik") + ", " +
                                 (profile->next ? "→ hazır" : "→ eksik"));
        // One learned point is enough, since removal erases the whole entry.
        removeMenuItem->setEnabled(true);
    } else {
        statusMenuItem->setTitle(name + ": henüz tanıtılmadı");
        removeMenuItem->setEnabled(false);
    }
    // The title names what a click will do, not the present state. toggleEnabled leaves the title
    // alone, so it is brought up to date here.
    toggleMenuItem->setTitle(isEnabled ? "Yön tuşlarını kapat" : "Yön tuşlarını aç");
}

}  // namespace lumart
