// Start at login as the bundle's binary offers it: which arguments ask for what, and what the
// user reads for each state the system reports.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/macos/login_item.h"

namespace lumart::macos {
namespace {

TEST(MacLoginItem, OnlyTheOptionWithOneOfItsValuesIsARequest) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        LoginItemCommand command;
    };
    const std::vector<Case> cases = {
        {"no arguments: the agent starts", {}, {}},
        {"on", {"--start-at-login", "on"}, {LoginItemRequest::on, false}},
        {"off", {"--start-at-login", "off"}, {LoginItemRequest::off, false}},
        {"status", {"--start-at-login", "status"}, {LoginItemRequest::status, false}},
        {"no value", {"--start-at-login"}, {std::nullopt, true}},
        {"another value", {"--start-at-login", "yes"}, {std::nullopt, true}},
        {"a value in capitals", {"--start-at-login", "ON"}, {std::nullopt, true}},
        // What Launch Services and Xcode pass, untouched: the agent starts as it always has.
        {"a process serial number", {"-psn_0_12345"}, {}},
        {"Xcode's own", {"-NSDocumentRevisionsDebugMode", "YES"}, {}},
        {"after Xcode's own",
         {"-NSDocumentRevisionsDebugMode", "YES", "--start-at-login", "off"},
         {LoginItemRequest::off, false}},
        {"a value alone is no request", {"on"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(loginItemCommand(c.arguments), c.command);
    }
}

TEST(MacLoginItem, EachStateTheSystemReportsIsSaidInTurkish) {
    struct Case {
        std::int64_t status;
        const char* line;
    };
    const std::vector<Case> cases = {
        {0, "Lumart Yön oturum açılışında başlamıyor."},
        {1, "Lumart Yön oturum açılışında başlıyor."},
        {2, "Lumart Yön oturum açılışında başlamak için onay bekliyor: Sistem Ayarları → Genel → "
            "Giriş Öğeleri bölümünde Lumart Yön'ü açın."},
        {3, "Lumart Yön giriş öğesi olarak bulunamadı; uygulamayı Uygulamalar klasörüne taşıyıp "
            "tekrar deneyin."},
        {7, "Giriş öğesinin durumu bilinmiyor (7)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(loginItemStatusLine(c.status), c.line);
    }
}

TEST(MacLoginItem, ARefusalSaysWhichWayAndTheSystemsReason) {
    EXPECT_EQ(loginItemFailureLine(LoginItemRequest::on, "Operation not permitted"),
              "Oturum açılışında başlatma açılamadı: Operation not permitted");
    EXPECT_EQ(loginItemFailureLine(LoginItemRequest::off, ""),
              "Oturum açılışında başlatma kapatılamadı");
    EXPECT_EQ(loginItemUsage("Lumart Yön"), "Kullanım: Lumart Yön --start-at-login on|off|status");
    EXPECT_EQ(kLoginItemDone, 0);
    EXPECT_EQ(kLoginItemRefused, 1);
    EXPECT_EQ(kLoginItemWrongUse, 2);
}

}  // namespace
}  // namespace lumart::macos
