#include "platform/shared/command_line.h"

#include <algorithm>

namespace lumart::shared {

CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                             const std::vector<std::string_view>& moreHelp) {
    CommandLine line;
    for (const auto& argument : arguments) {
        if (argument == "--verbose" || argument == "-v") {
            line.verbose = true;
            continue;
        }
        if (argument == "--help" || argument == "-h" ||
            std::find(moreHelp.begin(), moreHelp.end(), argument) != moreHelp.end()) {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (argument == "--version" || argument == "-V") {
            line.action = CommandLine::Action::Version;
            return line;
        }
        line.action = CommandLine::Action::Wrong;
        line.unrecognized = argument;
        return line;
    }
    return line;
}

std::string unrecognizedOptionText(std::string_view program, std::string_view argument) {
    const std::string name(program);
    return name + ": unrecognized option '" + std::string(argument) + "'\nTry '" + name +
           " --help' for more information.\n";
}

}  // namespace lumart::shared
