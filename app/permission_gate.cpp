// The check the teach commands and the permission check pass before they rely on the tap. It
// is the only way a first tap gets installed after launch: nothing watches for trust being
// granted while there is no tap.
#include "app/app_delegate.h"
#include "app/message_durations.h"

namespace lumart {

namespace {

// The alert for what is missing. Accessibility alone keeps the alert the agent has always shown.
AlertContent permissionAlert(bool accessibility, bool inputMonitoring) {
    if (accessibility && inputMonitoring) {
        return AlertContent{"Erişilebilirlik ve Girdi İzleme izinleri gerekiyor",
                            "Sistem Ayarları → Gizlilik ve Güvenlik → Erişilebilirlik ve Girdi "
                            "İzleme bölümlerinde Lumart Yön'e izin verin. Ardından menüden "
                            "izinleri tekrar kontrol edin.",
                            {"Tamam"}};
    }
    if (inputMonitoring) {
        return AlertContent{"Girdi İzleme izni gerekiyor",
                            "Sistem Ayarları → Gizlilik ve Güvenlik → Girdi İzleme bölümünde "
                            "Lumart Yön'e izin verin. Ardından menüden izni tekrar kontrol edin.",
                            {"Tamam"}};
    }
    return AlertContent{
        "Erişilebilirlik izni gerekiyor",
        "Sistem Ayarları → Gizlilik ve Güvenlik → Erişilebilirlik bölümünde Lumart Yön'e izin "
        "verin. Ardından menüden izni tekrar kontrol edin.",
        {"Tamam"}};
}

}  // namespace

AppDelegate::MissingPermissions AppDelegate::missingPermissions() {
    Trust& trust = platform_.trust;
    MissingPermissions missing;
    // Posting is granted with Accessibility, and asked for under it.
    missing.accessibility = !trust.isProcessTrusted() || !trust.mayPostEvents(false);
    missing.inputMonitoring = !trust.mayListenToEvents(false);
    return missing;
}

bool AppDelegate::inputPermitted() {
    Trust& trust = platform_.trust;
    return trust.isProcessTrusted() && trust.mayPostEvents(false) && trust.mayListenToEvents(false);
}

bool AppDelegate::ensurePermissionAndTap() {
    const MissingPermissions missing = missingPermissions();
    if (!missing.any()) {
        // Trust may have come back since the last check: the tap need not wait for the next.
        if (eventTap)
            keepTapOn();
        else
            installEventTap();
        if (eventTap) return true;
        hud.show("Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın", kTapFailedSeconds);
        return false;
    }

    // Each missing permission is asked for with the system's own prompt, as the system expects.
    Trust& trust = platform_.trust;
    // The Accessibility prompt covers posting; a process trusted and still refused posting gets
    // the system's request for that alone.
    if (missing.accessibility && trust.isProcessTrustedWithOptions(true)) trust.mayPostEvents(true);
    if (missing.inputMonitoring) trust.mayListenToEvents(true);
    // Modal, in front of every window: returns when the user dismisses it.
    platform_.application.runModalAlert(
        permissionAlert(missing.accessibility, missing.inputMonitoring));
    return false;
}

}  // namespace lumart
