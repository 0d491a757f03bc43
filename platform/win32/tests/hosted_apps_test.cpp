// Which process a window's profile is keyed by: a store app by the app inside its frame, a
// desktop program by its own.
#include "platform/win32/hosted_apps.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lumart::win32 {
namespace {

// Made-up windows: handles are only keys here, never passed to Windows.
HWND handle(int id) { return reinterpret_cast<HWND>(static_cast<INT_PTR>(id)); }

struct FakeWindow {
    FakeWindow(std::wstring className_, DWORD process_, std::vector<int> children_ = {})
        : className(std::move(className_)), process(process_), children(std::move(children_)) {}
    std::wstring className;
    DWORD process = 0;
    std::vector<int> children;
};

class FakeWindowFacts final : public WindowFacts {
public:
    explicit FakeWindowFacts(std::map<int, FakeWindow> windows) : windows_(std::move(windows)) {}
    std::wstring classOf(HWND window) override {
        ++classQueries;
        return windows_.at(id(window)).className;
    }
    DWORD processOf(HWND window) override { return windows_.at(id(window)).process; }
    std::vector<HWND> childrenOf(HWND window) override {
        std::vector<HWND> children;
        for (int child : windows_.at(id(window)).children)
            children.push_back(handle(child));
        return children;
    }
    int classQueries = 0;

private:
    static int id(HWND window) { return static_cast<int>(reinterpret_cast<INT_PTR>(window)); }
    std::map<int, FakeWindow> windows_;
};

constexpr DWORD kFrameHost = 700;  // ApplicationFrameHost.exe, shared by every store app
constexpr DWORD kPhotos = 801;
constexpr DWORD kReader = 501;

TEST(Win32HostedApps, AStoreAppIsKnownByTheAppInsideItsFrameAndADesktopProgramByItself) {
    struct Case {
        const char* what;
        std::map<int, FakeWindow> windows;
        std::optional<DWORD> process;
    };
    const Case cases[] = {
        {"a desktop program",
         {{1, {L"SUMATRA_PDF_FRAME", kReader, {2}}}, {2, {L"Edit", kReader}}},
         kReader},
        {"a desktop program with a child of the CoreWindow class",
         {{1, {L"Reader", kReader, {2}}}, {2, {kStoreCoreWindowClass, kPhotos}}},
         kReader},
        {"a store app in its frame",
         {{1, {kStoreFrameClass, kFrameHost, {2, 3}}},
          {2, {L"ApplicationFrameTitleBarWindow", kFrameHost}},
          {3, {kStoreCoreWindowClass, kPhotos}}},
         kPhotos},
        {"a frame whose app is suspended (its CoreWindow gone)",
         {{1, {kStoreFrameClass, kFrameHost, {2}}},
          {2, {L"ApplicationFrameTitleBarWindow", kFrameHost}}},
         std::nullopt},
        {"a frame whose CoreWindow is the host's own",
         {{1, {kStoreFrameClass, kFrameHost, {2}}}, {2, {kStoreCoreWindowClass, kFrameHost}}},
         std::nullopt},
        {"a window whose process is gone", {{1, {L"Reader", 0}}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindowFacts facts(c.windows);
        EXPECT_EQ(applicationProcessOf(handle(1), facts), c.process);
    }
}

TEST(Win32HostedApps, TwoStoreAppsInTheSameHostGetProfilesOfTheirOwn) {
    FakeWindowFacts facts({{1, {kStoreFrameClass, kFrameHost, {3}}},
                           {2, {kStoreFrameClass, kFrameHost, {4}}},
                           {3, {kStoreCoreWindowClass, kPhotos}},
                           {4, {kStoreCoreWindowClass, kPhotos + 1}}});
    EXPECT_EQ(applicationProcessOf(handle(1), facts), kPhotos);
    EXPECT_EQ(applicationProcessOf(handle(2), facts), kPhotos + 1);
}

TEST(Win32HostedApps, AClassNameTheCallerHasIsNotAskedAgain) {
    FakeWindowFacts facts({{1, {L"Reader", kReader}}});
    EXPECT_EQ(applicationProcessOf(handle(1), facts, std::wstring(L"Reader")), kReader);
    EXPECT_EQ(facts.classQueries, 0);
}

}  // namespace
}  // namespace lumart::win32
