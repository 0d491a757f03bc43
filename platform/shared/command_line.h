// The options every entry point takes, read alike: -v/--verbose, -h/--help, -V/--version. What
// each prints for them stays the entry point's own; this only says what was asked.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumart::shared {

struct CommandLine {
    enum class Action { Run, Help, Version, Wrong };
    Action action = Action::Run;
    bool verbose = false;
    // For Wrong: the argument that is no option of ours, as it was given.
    std::string unrecognized;
};

// The arguments after the program's name, read left to right: the first help, version or
// unknown argument decides and the rest are not looked at. `moreHelp` are further spellings of
// help a desktop's users type ("/?" on Windows).
CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<std::string_view>& moreHelp = {});

// "<program>: unrecognized option '<argument>'" and the line that points to --help, each ended by
// a newline, as every entry point says it.
std::string unrecognizedOptionText(std::string_view program, std::string_view argument);

}  // namespace lumart::shared
