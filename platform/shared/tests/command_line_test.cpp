// The command line as a user types it, read the same for every entry point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/shared/command_line.h"

namespace lumart::shared {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string> arguments;
    Action action;
    bool verbose;
    std::string unrecognized;
};

TEST(CommandLine, EachOptionAsAUserTypesIt) {
    const Case cases[] = {
        {{}, Action::Run, false, ""},
        {{"--verbose"}, Action::Run, true, ""},
        {{"-v"}, Action::Run, true, ""},
        {{"-v", "--verbose"}, Action::Run, true, ""},
        {{"--help"}, Action::Help, false, ""},
        {{"-h"}, Action::Help, false, ""},
        {{"--version"}, Action::Version, false, ""},
        {{"-V"}, Action::Version, false, ""},
        // The first that is not --verbose decides; what follows it is not looked at.
        {{"-v", "--help"}, Action::Help, true, ""},
        {{"--version", "--help"}, Action::Version, false, ""},
        {{"--help", "--bogus"}, Action::Help, false, ""},
        {{"--bogus", "--help"}, Action::Wrong, false, "--bogus"},
        // Options are spelled whole and exactly.
        {{"--verb"}, Action::Wrong, false, "--verb"},
        {{"-vV"}, Action::Wrong, false, "-vV"},
        {{"--Help"}, Action::Wrong, false, "--Help"},
        {{"-"}, Action::Wrong, false, "-"},
        {{""}, Action::Wrong, false, ""},
        {{"book.pdf"}, Action::Wrong, false, "book.pdf"},
        {{"/?"}, Action::Wrong, false, "/?"},
    };
    for (const auto& c : cases) {
        const auto line = parseCommandLine(c.arguments);
        std::string shown;
        for (const auto& argument : c.arguments)
            shown += "'" + argument + "' ";
        EXPECT_EQ(line.action, c.action) << shown;
        EXPECT_EQ(line.verbose, c.verbose) << shown;
        EXPECT_EQ(line.unrecognized, c.unrecognized) << shown;
    }
}

TEST(CommandLine, ADesktopsOwnSpellingOfHelpIsHelpThereOnly) {
    EXPECT_EQ(parseCommandLine({"/?"}, {"/?"}).action, Action::Help);
    EXPECT_EQ(parseCommandLine({"-v", "/?"}, {"/?"}).action, Action::Help);
    EXPECT_EQ(parseCommandLine({"/h"}, {"/?"}).action, Action::Wrong);
    EXPECT_EQ(parseCommandLine({"--help"}, {"/?"}).action, Action::Help);
}

TEST(CommandLine, AnUnknownOptionIsToldWithTheWayToHelp) {
    EXPECT_EQ(unrecognizedOptionText("lumart-yon", "--bogus"),
              "lumart-yon: unrecognized option '--bogus'\n"
              "Try 'lumart-yon --help' for more information.\n");
}

}  // namespace
}  // namespace lumart::shared
