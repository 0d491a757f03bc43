// The check the teach commands and the permission check pass before they rely on the tap. It
// is the only way a first tap gets installed after launch: nothing watches for trust being
// granted while there is no tap.
#include "app/app_delegate.h"
#include "app/message_durations.h"

namespace lumart {

bool AppDelegate::ensurePermissionAndTap() {
    if (platform_.accessibility.isProcessTrusted()) {
        // Trust may have come back since the last check: the tap need not wait for the next.
        if (eventTap)
            keepTapOn();
        else
            installEventTap();
        if (eventTap) return true;
        hud.show("Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın", kTapFailedSeconds);
        return false;
    }

    platform_.accessibility.isProcessTrustedWithOptions(true);
    // Modal, in front of every window: returns when the user dismisses it.
    platform_.application.runModalAlert(AlertContent{
        "Erişilebilirlik izni gerekiyor",
        "Sistem Ayarları → Gizlilik ve Güvenlik → Erişilebilirlik bölümünde Lumart Yön'e izin "
        "verin. Ardından menüden izni tekrar kontrol edin.",
        {"Tamam"}});
    return false;
}

}  // namespace lumart
