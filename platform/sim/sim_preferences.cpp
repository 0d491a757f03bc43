// Preferences: an in-memory map of keys to values, with switches that make reading or writing
// fail. A failed write leaves the previous value as it was.
#include <string>

#include "platform/sim/sim_desktop.h"

namespace lumart::sim {

// Reads past the counter and the read switch that dataForKey applies, so a stored value stays
// visible here while reads are set to fail. An entry that isn't data gives the same empty answer
// as a missing key.
std::optional<std::string> SimDesktop::storedData(std::string_view key) const {
    auto it = preferences.find(key);
    if (it == preferences.end() || !it->second.isData) return std::nullopt;
    return it->second.bytes;
}

void SimDesktop::setStoredData(std::string_view key, std::string_view bytes) {
    preferences[std::string(key)] = PreferenceValue{true, std::string(bytes)};
}

std::optional<std::string> SimDesktop::dataForKey(std::string_view key) {
    ++counters.preferenceReads;
    if (preferenceReadsFail) return std::nullopt;
    return storedData(key);
}

bool SimDesktop::setData(std::string_view key, std::string_view bytes) {
    ++counters.preferenceWrites;
    if (preferenceWritesFail) return false;
    setStoredData(key, bytes);
    return true;
}

std::optional<std::string> SimDesktop::keepUnreadable(std::string_view key,
                                                      std::string_view bytes) {
    if (keepingUnreadableFails) {
        standardError.push_back("could not keep a copy of the unreadable value of " +
                                std::string(key));
        return std::nullopt;
    }
    std::string name;
    // The empty name forces the first pass; the count then rises until a name is free, whatever
    // kind of value holds it. With key.unreadable-1 taken, the copy goes under key.unreadable-2
    // and the earlier copy stays.
    for (int count = 1; name.empty() || preferences.count(name) != 0; ++count) {
        name = std::string(key) + ".unreadable-" + std::to_string(count);
    }
    // Goes round setData, so neither the write counter nor preferenceWritesFail applies to the
    // copy.
    setStoredData(name, bytes);
    standardError.push_back("the unreadable value of " + std::string(key) + " is kept under " +
                            name);
    return name;
}

}  // namespace lumart::sim
