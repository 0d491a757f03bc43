// The backend's small conversions: click coordinates, names of executables, menu texts, UTF-16
// and the sites of browsers' titles.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/clicks.h"
#include "platform/win32/page_sites.h"
#include "platform/win32/status_menu.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/workspace.h"

namespace lumart::win32 {
namespace {

// SendInput's absolute scale is 0...65535 over the virtual desktop; Windows maps a value back
// to floor(value * extent / 65536). Every pixel of each desktop must come back as itself.
TEST(Win32Clicks, EveryPixelOfTheVirtualDesktopMapsBackToItself) {
    struct Desktop {
        long origin;
        long extent;
    };
    const Desktop desktops[] = {{0, 1280}, {0, 800}, {0, 3840}, {-1920, 3840}, {0, 1}, {0, 7680}};
    for (const Desktop& d : desktops) {
        SCOPED_TRACE(d.extent);
        for (long pixel = d.origin; pixel < d.origin + d.extent; ++pixel) {
            const long value = normalisedCoordinate(pixel, d.origin, d.extent);
            ASSERT_GE(value, 0);
            ASSERT_LE(value, 65535);
            ASSERT_EQ(value * d.extent / 65536 + d.origin, pixel);
        }
        // Outside the desktop the point is pinned to its edges.
        EXPECT_EQ(normalisedCoordinate(d.origin - 5, d.origin, d.extent), 0);
        EXPECT_EQ(normalisedCoordinate(d.origin + d.extent + 5, d.origin, d.extent), 65535);
    }
}

TEST(Win32Workspace, AnApplicationIsKnownByItsExecutable) {
    struct Case {
        std::wstring image;
        std::string bundleIdentifier;
        std::string name;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\SumatraPDF\\SumatraPDF.exe", "sumatrapdf.exe", "SumatraPDF"},
        {L"C:\\windows\\system32\\notepad.exe", "notepad.exe", "notepad"},
        {L"D:/Tools/Reader.EXE", "reader.exe", "Reader"},
        {L"C:\\Okur\\Kitap Okuyucu.exe", "kitap okuyucu.exe", "Kitap Okuyucu"},
        {L"C:\\Okur\\IRMAK.exe", "irmak.exe", "IRMAK"},
        {L"C:\\Bin\\ÇİZER.exe", "çİzer.exe", "ÇİZER"},
        {L"C:\\Bin\\tool", "tool", "tool"},
        {L"C:\\Bin\\.exe", ".exe", ".exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier);
        const std::string bundle = toUtf8(bundleIdentifierForImage(c.image));
        // Lower-casing does not depend on the user's locale: under a Turkish locale "I" would
        // become the dotless "ı". The dotted capital İ has no invariant lower case of its own
        // and may stay or become "i".
        if (c.bundleIdentifier.find("İ") != std::string::npos) {
            EXPECT_TRUE(bundle == c.bundleIdentifier || bundle == "çizer.exe") << bundle;
        } else {
            EXPECT_EQ(bundle, c.bundleIdentifier);
        }
        EXPECT_EQ(toUtf8(displayNameForImage(c.image)), c.name);
    }
}

TEST(Win32StatusMenu, ItemTextsShowTheTitleAsWrittenAndTheQuitShortcut) {
    struct Case {
        std::string title;
        std::string key;
        std::wstring text;
    };
    const Case cases[] = {
        {"Lumart Yön'den çık", "q", L"Lumart Yön'den çık\tCtrl+Q"},
        {"Sonraki sayfa düğmesini öğret…", "", L"Sonraki sayfa düğmesini öğret…"},
        {"Okur & Kitap: ÖNCEKİ", "", L"Okur && Kitap: ÖNCEKİ"},
        {"x", "Q", L"x\tCtrl+Q"},
        {"x", "\u2318", L"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(menuItemText(c.title, c.key), c.text);
    }
}

TEST(Win32WideText, RoundTripsUtf8AndReplacesWhatIsNot) {
    const std::string texts[] = {"", "Lumart Yön", "Önceki sayfa düğmesini öğret…", "L↔",
                                 "\xF0\x9F\x93\x96 kitap"};
    for (const std::string& text : texts)
        EXPECT_EQ(toUtf8(toWide(text)), text);
    EXPECT_EQ(toWide("a\xFF"
                     "b"),
              L"a\uFFFDb");
    EXPECT_EQ(toUtf8(std::wstring(L"x\xD800y")), "x\xEF\xBF\xBDy");
}

// The titles the browsers give their windows on Windows: the browser's own suffix off, the page's
// part before the site's name and its numbers dropped. Edge puts a zero-width space in its name.
TEST(Win32PageSites, TheSiteOfABrowsersTitle) {
    struct Case {
        std::string_view title;
        std::optional<std::string> site;
    };
    const Case cases[] = {
        {"Sayfa 3 - Example Site - Google Chrome", "Example Site"},
        {"Bölüm 12 – Çizgi Roman - Microsoft\u200b Edge", "Çizgi Roman"},
        {"Page 4 | Comic - Microsoft Edge", "Comic"},
        {"Chapter 7 · Manga — Mozilla Firefox", "Manga"},
        {"Reader 2 - Brave", "Reader"},
        {"Sayfa 3 - Example Site", std::nullopt},  // no browser's suffix: not a browser's page
        {"Notepad", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(siteOfBrowserTitle(c.title), c.site);
    }
    for (std::string_view browser : {"chrome.exe", "msedge.exe", "firefox.exe", "brave.exe",
                                     "vivaldi.exe", "opera.exe", "chromium.exe"}) {
        EXPECT_TRUE(isBrowserIdentifier(browser)) << browser;
    }
    EXPECT_FALSE(isBrowserIdentifier("sumatrapdf.exe"));
    EXPECT_FALSE(isBrowserIdentifier("chrome"));
}

}  // namespace
}  // namespace lumart::win32
