// The profile table, its stored JSON form and its persistence.
//
// Reading is all or nothing: one member that does not fit the format makes the whole document
// unreadable and the caller gets no table at all. Only the members the format names are ever
// looked at; unknown members (of any depth) are parsed by nlohmann's iterative parser, skipped
// here, and freed by its iterative destructor, so nothing in this file recurses over them.
// Nothing here logs, and no exception leaves this file.
#include "profiles/profile_store.h"

#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace lumart {

namespace {

using Json = nlohmann::json;

constexpr const char* kBundleIdentifierMember = "bundleIdentifier";
constexpr const char* kAppNameMember = "appName";
constexpr const char* kPreviousMember = "previous";
constexpr const char* kNextMember = "next";
constexpr const char* kXMember = "x";
constexpr const char* kYMember = "y";

// ----- reading ------------------------------------------------------------------------------

// The coordinate under `name` in a point object, or nothing when it is missing or unreadable.
std::optional<double> readCoordinate(const Json& point, const char* name) {
    const auto member = point.find(name);
    // The type is checked first: true and false are not coordinates, and what get<double>()
    // does with a boolean (convert it to 1 or 0, or throw) is the library's business, not a
    // rule of this format.
    if (member == point.end() || !member->is_number()) return std::nullopt;
    const double value = member->get<double>();
    // A number that only reads as an infinity is refused, so that every loaded table can be
    // saved again. (The parser already rejects such floats; this keeps the contract local.)
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Reads the point member `name` of a profile object into `point`. Absent or null leaves the
// point unset; false when the member is there but is not a point object.
bool readPoint(const Json& profile, const char* name, std::optional<RelativePoint>& point) {
    const auto member = profile.find(name);
    if (member == profile.end() || member->is_null()) return true;
    if (!member->is_object()) return false;
    const auto x = readCoordinate(*member, kXMember);
    const auto y = readCoordinate(*member, kYMember);
    if (!x || !y) return false;
    point = RelativePoint{*x, *y};
    return true;
}

// A string member of a profile object, or nullptr when it is missing or not a string.
const std::string* readText(const Json& profile, const char* name) {
    const auto member = profile.find(name);
    if (member == profile.end() || !member->is_string()) return nullptr;
    return member->get_ptr<const std::string*>();
}

std::optional<AppProfile> readProfile(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const std::string* bundleIdentifier = readText(value, kBundleIdentifierMember);
    const std::string* appName = readText(value, kAppNameMember);
    if (bundleIdentifier == nullptr || appName == nullptr) return std::nullopt;
    AppProfile profile{*bundleIdentifier, *appName, std::nullopt, std::nullopt};
    if (!readPoint(value, kPreviousMember, profile.previous)) return std::nullopt;
    if (!readPoint(value, kNextMember, profile.next)) return std::nullopt;
    return profile;
}

// ----- writing ------------------------------------------------------------------------------

// False when a coordinate is not finite: dump() would write it as null, which no reader of
// this format accepts back as a number.
bool writePoint(Json& profile, const char* name, const RelativePoint& point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    Json object = Json::object();
    object[kXMember] = point.x;
    object[kYMember] = point.y;
    profile[name] = std::move(object);
    return true;
}

}  // namespace

std::optional<ProfileTable> decodeProfileTable(std::string_view bytes) {
    // nlohmann's lexer takes a NUL byte as the end of the input, so "{}" followed by a NUL and
    // anything at all would read as "{}". JSON allows no raw NUL anywhere (inside a string it
    // must be escaped), so any NUL byte makes the document unreadable.
    if (bytes.find('\0') != std::string_view::npos) return std::nullopt;
    try {
        // Exceptions off: a malformed document comes back as a discarded value, not an object.
        const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr,
                                          /*allow_exceptions=*/false);
        if (!document.is_object()) return std::nullopt;
        ProfileTable table;
        // Both maps order their keys the same way, so each entry goes in at the end.
        for (auto member = document.begin(); member != document.end(); ++member) {
            auto profile = readProfile(member.value());
            if (!profile) return std::nullopt;
            table.emplace_hint(table.end(), member.key(), std::move(*profile));
        }
        return table;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> encodeProfileTable(const ProfileTable& table) {
    Json document = Json::object();
    for (const auto& [key, profile] : table) {
        Json object = Json::object();
        object[kBundleIdentifierMember] = profile.bundleIdentifier;
        object[kAppNameMember] = profile.appName;
        if (profile.previous && !writePoint(object, kPreviousMember, *profile.previous)) {
            return std::nullopt;
        }
        if (profile.next && !writePoint(object, kNextMember, *profile.next)) return std::nullopt;
        document[key] = std::move(object);
    }
    try {
        // Compact, and UTF-8 validated: a key or text that is not valid UTF-8 throws here.
        return document.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

ProfileStore::ProfileStore(Preferences& preferences) : preferences_(preferences) {
    const auto bytes = preferences_.dataForKey(defaultsKey_);
    if (!bytes) return;
    // An unreadable value is left as it is in the preferences until the first save replaces it.
    if (auto table = decodeProfileTable(*bytes)) profiles = std::move(*table);
}

std::optional<AppProfile> ProfileStore::profile(std::string_view bundleIdentifier) const {
    const auto entry = profiles.find(bundleIdentifier);
    if (entry == profiles.end()) return std::nullopt;
    return entry->second;
}

bool ProfileStore::save() {
    const auto bytes = encodeProfileTable(profiles);
    if (!bytes) return false;
    return preferences_.setData(defaultsKey_, *bytes);
}

}  // namespace lumart
