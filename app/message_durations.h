// How long each of the agent's messages stays on the panel, in seconds. The prompt for a
// teaching click has no time of its own: it stays until the next message.
#pragma once

namespace lumart {

// "Yön tuşları kapatıldı" and "Yön tuşları açıldı".
inline constexpr double kSwitchSeconds = 1.5;
// "Erişilebilirlik izni hazır".
inline constexpr double kPermissionReadySeconds = 1.5;
// A taught button saved: "<app> için → kaydedildi".
inline constexpr double kSavedSeconds = 1.8;
// "Bu uygulamanın tuş ayarları silindi".
inline constexpr double kRemovedSeconds = 1.8;
// A teaching click that hit no window: "Pencere bulunamadı; yeniden deneyin".
inline constexpr double kMissedSeconds = 2.0;
// An arrow or a teaching click met a window that takes no input from the agent: "<app>
// yönetici olarak çalışıyor; Lumart Yön ona tıklayamaz".
inline constexpr double kRefusesInputSeconds = 3.0;
// "Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın".
inline constexpr double kTapFailedSeconds = 3.0;
// A change that the save failed to keep: "... öğrenildi ama kaydedilemedi" and "... silindi ama
// kaydedilemedi".
inline constexpr double kNotSavedSeconds = 3.0;
// Any of those with the second line "Okunamayan eski ayarlar ayrı saklandı": the stored table
// that could not be read was kept aside before the save replaced it.
inline constexpr double kUnreadableKeptSeconds = 8.0;

}  // namespace lumart
