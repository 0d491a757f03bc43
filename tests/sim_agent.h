// The agent on the simulated desktop, started the way a backend's entry point starts it.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/app_delegate.h"
#include "platform/sim/sim_desktop.h"

namespace lumart::testing {

// The entry point's globals, as each backend keeps them.
extern Application* app;
extern std::unique_ptr<AppDelegate> delegate;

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

    // Adds the reader application, its window, and brings it to the front.
    void addReader();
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
inline constexpr const char* kNextPrompt = "Şimdi Lumart'taki SONRAKİ sayfa düğmesine tıklayın";
inline constexpr const char* kPreviousPrompt = "Şimdi Lumart'taki ÖNCEKİ sayfa düğmesine tıklayın";
inline constexpr const char* kPermissionReady = "Erişilebilirlik izni hazır";

// The preferences key of the stored profile table.
inline constexpr const char* kProfilesKey = "LumartYon.profiles.v1";

// The stored table as JSON, or a discarded value when nothing (or no JSON) is stored.
nlohmann::json storedTable(const sim::SimDesktop& desktop);

// What a user sees, asserted with gtest's EXPECT/ASSERT:
// the HUD shows `text` now, still just before `seconds` have passed, and is gone just after;
void expectMessageFor(sim::SimDesktop& desktop, const std::string& text, double seconds);
// the arrow is swallowed and replaced by one click, down then up, at `where`;
void expectArrowClicks(sim::SimDesktop& desktop, KeyCode key, Point where);
// the arrow passes on and nothing is clicked.
void expectArrowPasses(sim::SimDesktop& desktop, KeyCode key);

}  // namespace lumart::testing
