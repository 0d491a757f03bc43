// The sway commands that claim and release the arrows, and the binding commands heard back.
#include <gtest/gtest.h>

#include <ostream>

#include "platform/wayland/claims.h"

namespace lumart::wayland {
namespace {

struct ChangeCase {
    WantedArrows claimed;
    WantedArrows wanted;
    std::string commands;
    friend void PrintTo(const ChangeCase& c, std::ostream* os) { *os << '"' << c.commands << '"'; }
};

class ClaimChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ClaimChangeTest, OnlyWhatChangesIsSent) {
    EXPECT_EQ(claimChange(GetParam().claimed, GetParam().wanted), GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClaimChangeTest,
    testing::Values(
        ChangeCase{{false, false}, {false, false}, ""}, ChangeCase{{true, true}, {true, true}, ""},
        ChangeCase{{false, false},
                   {true, true},
                   "bindsym Left nop lumart-yon left; bindsym Right nop lumart-yon right"},
        ChangeCase{{false, false}, {false, true}, "bindsym Right nop lumart-yon right"},
        ChangeCase{{true, true}, {false, false}, "unbindsym Left; unbindsym Right"},
        ChangeCase{
            {true, false}, {false, true}, "unbindsym Left; bindsym Right nop lumart-yon right"}));

TEST(ClaimsTest, TheBindingCommandNamesTheArrow) {
    EXPECT_EQ(arrowOfCommand(claimedCommand(Arrow::left)), Arrow::left);
    EXPECT_EQ(arrowOfCommand(claimedCommand(Arrow::right)), Arrow::right);
    for (const char* other :
         {"", "nop", "nop lumart-yon", "nop lumart-yon up", "exec foot", "nop lumart-yon left "}) {
        EXPECT_FALSE(arrowOfCommand(other)) << other;
    }
}

TEST(ClaimsTest, ReleasingEverythingNamesBothArrows) {
    EXPECT_EQ(releaseAll(), "mode default; unbindsym Left; unbindsym Right");
}

}  // namespace
}  // namespace lumart::wayland
