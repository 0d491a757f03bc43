#include "app/app_delegate.h"

namespace lumart {

AppDelegate::AppDelegate(Platform platform)
    : platform_(platform),
      store(platform.preferences),
      hud(platform.messagePanel, platform.mainQueue),
      statusMenuItem{"Hazırlanıyor…", std::nullopt, false, false, ""},
      toggleMenuItem{"Yön tuşlarını kapat", MenuAction::toggleEnabled, true, false, ""},
      removeMenuItem{"Bu uygulamanın ayarını sil", MenuAction::removeCurrentProfile, true, false,
                     ""} {}

void AppDelegate::menuPicked(MenuAction action) {
    switch (action) {
        case MenuAction::learnNext:
            return learnNext();
        case MenuAction::learnPrevious:
            return learnPrevious();
        case MenuAction::toggleEnabled:
            return toggleEnabled();
        case MenuAction::removeCurrentProfile:
            return removeCurrentProfile();
        case MenuAction::checkPermission:
            return checkPermission();
        case MenuAction::quit:
            return quit();
    }
}

}  // namespace lumart

namespace lumart {

int runApplication(Platform platform, Application*& app, std::unique_ptr<AppDelegate>& delegate) {
    app = &platform.application;
    delegate = std::make_unique<AppDelegate>(platform);
    // The application gets a plain pointer; `delegate` keeps the ownership and has to outlive
    // run().
    app->setDelegate(delegate.get());
    app->run();
    return 0;
}

}  // namespace lumart
