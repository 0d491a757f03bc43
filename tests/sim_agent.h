// The agent on the simulated desktop, started the way a backend's entry point starts it, and
// the few things every scenario suite says the same way: the usual scene, the stored table's
// text, the texts the user reads, and what a user sees of a click.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_delegate.h"
#include "app/message_durations.h"
#include "platform/sim/sim_desktop.h"

namespace lumart::testing {

// What the suites type and click is said in a Mac's codes, as the simulated desktop takes them.
using namespace sim::quartz;

// The entry point's globals, as each backend keeps them.
extern Application* app;
extern std::unique_ptr<AppDelegate> delegate;

// The points of one stored profile, as fractions of its window's frame; either may be absent.
struct ProfilePoints {
    std::optional<RelativePoint> previous;
    std::optional<RelativePoint> next;
};

enum class Trust { granted, refused };

// A desktop with a reader application (pid 501, "com.example.reader", "Okur") whose one window
// sits at (100, 200), 800 x 600, frontmost; the agent is trusted unless a test says otherwise.
class SimAgent {
public:
    static constexpr ProcessID kReaderPID = 501;
    static constexpr const char* kReaderBundle = "com.example.reader";
    static constexpr const char* kReaderName = "Okur";
    static constexpr Rect kReaderFrame{100, 200, 800, 600};

    SimAgent();
    ~SimAgent();

    // The usual scene in one call: the reader in front, its profile stored when one is given,
    // trust granted or refused, the agent launched.
    AppDelegate& launchReader(std::optional<ProfilePoints> profile = std::nullopt,
                              Trust trust = Trust::granted);
    // The same scene short of launching, for a test that changes the desktop first.
    void setUpReader(std::optional<ProfilePoints> profile = std::nullopt,
                     Trust trust = Trust::granted);

    // Adds the reader application, its window, and brings it to the front.
    void addReader();
    // Stores `table` as the profile table.
    void storeTable(std::string_view table);
    // Runs the start-up: entry point, initialisation, finished launching.
    AppDelegate& launch();
    // Creates the delegate without launching (no status item, no tap).
    AppDelegate& initOnly();

    sim::SimDesktop desktop;
};

// The menu's fixed titles and the texts its commands show, byte for byte.
inline constexpr const char* kTeachNext = "Sonraki sayfa düğmesini öğret…";
inline constexpr const char* kTeachPrevious = "Önceki sayfa düğmesini öğret…";
inline constexpr const char* kSwitchOff = "Yön tuşlarını kapat";
inline constexpr const char* kSwitchOn = "Yön tuşlarını aç";
inline constexpr const char* kRemove = "Bu uygulamanın ayarını sil";
inline constexpr const char* kCheckPermission = "Erişilebilirlik iznini kontrol et";
inline constexpr const char* kQuit = "Lumart Yön'den çık";
inline constexpr const char* kStatusLoading = "Hazırlanıyor…";
inline constexpr const char* kNextPrompt = "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın";
inline constexpr const char* kPreviousPrompt = "Şimdi Lumart'taki ÖNCEKİ sayfa düğmesine tıklayın";
inline constexpr const char* kPermissionReady = "Erişilebilirlik izni hazır";
inline constexpr const char* kReaderSavedNext = "Okur için → kaydedildi";
inline constexpr const char* kReaderSavedPrevious = "Okur için ← kaydedildi";
inline constexpr const char* kMissed = "Pencere bulunamadı; yeniden deneyin";
inline constexpr const char* kReaderRefusesInput =
    "Okur yönetici olarak çalışıyor; Lumart Yön ona tıklayamaz";
inline constexpr const char* kSwitchedOff = "Yön tuşları kapatıldı";
inline constexpr const char* kSwitchedOn = "Yön tuşları açıldı";
inline constexpr const char* kRemoved = "Bu uygulamanın tuş ayarları silindi";
inline constexpr const char* kRemovedNotSaved =
    "Bu uygulamanın tuş ayarları silindi ama kaydedilemedi";
inline constexpr const char* kReaderNotSavedNext = "Okur için → öğrenildi ama kaydedilemedi";
inline constexpr const char* kTapFailed = "Tuş dinleyicisi başlatılamadı; uygulamayı kapatıp açın";
inline constexpr const char* kAlertMessage = "Erişilebilirlik izni gerekiyor";
inline constexpr const char* kAlertInformative =
    "Sistem Ayarları → Gizlilik ve Güvenlik → Erişilebilirlik bölümünde Lumart Yön'e izin "
    "verin. Ardından menüden izni tekrar kontrol edin.";
inline constexpr const char* kInputMonitoringAlertMessage = "Girdi İzleme izni gerekiyor";
inline constexpr const char* kInputMonitoringAlertInformative =
    "Sistem Ayarları → Gizlilik ve Güvenlik → Girdi İzleme bölümünde Lumart Yön'e izin verin. "
    "Ardından menüden izni tekrar kontrol edin.";
inline constexpr const char* kBothPermissionsAlertMessage =
    "Erişilebilirlik ve Girdi İzleme izinleri gerekiyor";
inline constexpr const char* kBothPermissionsAlertInformative =
    "Sistem Ayarları → Gizlilik ve Güvenlik → Erişilebilirlik ve Girdi İzleme bölümlerinde "
    "Lumart Yön'e izin verin. Ardından menüden izinleri tekrar kontrol edin.";
inline constexpr const char* kSecureInputStatus =
    "Güvenli klavye girişi açık; yön tuşları çalışmıyor";

// How long after a translated arrow's click the pointer goes back where it was.
inline constexpr double kPointerReturnSeconds = 0.2;

// The preferences key of the stored profile table.
inline constexpr const char* kProfilesKey = "LumartYon.profiles.v1";

// One entry of the stored table in the compact form the store writes:
// "key":{"bundleIdentifier":"key","appName":"name","previous":{"x":..,"y":..},"next":{..}}.
std::string profileEntry(std::string_view bundleIdentifier, std::string_view appName,
                         const ProfilePoints& points);
// The stored table of the entries, in their order.
std::string profileTable(const std::vector<std::string>& entries);
// The stored table with the reader's one profile.
std::string readerTable(const ProfilePoints& points);

// The stored table as JSON, or a discarded value when nothing (or no JSON) is stored.
nlohmann::json storedTable(const sim::SimDesktop& desktop);
// A stored point object's "x" and "y" alone, without what it keeps of where it was taught.
nlohmann::json fractionsOf(const nlohmann::json& point);

// What a user sees, asserted with gtest's EXPECT/ASSERT:
// the HUD shows `text` now, still just before `seconds` have passed, and is gone just after;
void expectMessageFor(sim::SimDesktop& desktop, const std::string& text, double seconds);
// once the main queue has run, exactly one click, down then up, with the left button, at
// `where` was posted since the records were last cleared (they are cleared
// again after);
void expectOneClickAt(sim::SimDesktop& desktop, Point where);
// once the main queue has run, nothing was posted since the records were last cleared (they are
// cleared again after);
void expectNothingPosted(sim::SimDesktop& desktop);
// the arrow is swallowed and replaced by one click at `where`;
void expectArrowClicks(sim::SimDesktop& desktop, KeyCode key, Point where, EventFlags flags = 0);
// the arrow passes on and nothing is clicked;
void expectArrowPasses(sim::SimDesktop& desktop, KeyCode key, EventFlags flags = 0);
// a click at `where` is just a click: it passes, nothing is shown, nothing is written.
void expectClickIsJustAClick(sim::SimDesktop& desktop, Point where);

}  // namespace lumart::testing
