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
// Where a point was taught: the frame's size then and the click's offset in it, and the latest
// teaching before it at another size, by axis. Readers that know only "x" and "y" skip them.
constexpr const char* kTaughtMember = "taught";
constexpr const char* kTaughtBeforeMember = "taughtBefore";
constexpr const char* kWidthMember = "width";
constexpr const char* kHeightMember = "height";
constexpr const char* kOffsetXMember = "offsetX";
constexpr const char* kOffsetYMember = "offsetY";
// Between an application's identifier and a site in the name of a site's profile. A host has
// no spaces, and no window class or executable seen so far has this in its name.
constexpr std::string_view kSiteSeparator = " @ ";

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

// One axis of a teaching inside `object`: a positive extent and an offset, both finite numbers;
// nothing when either is missing or of another kind.
std::optional<AxisTeaching> readAxisTeaching(const Json& object, const char* extentName,
                                             const char* offsetName) {
    const auto extent = readCoordinate(object, extentName);
    const auto offset = readCoordinate(object, offsetName);
    if (!extent || !offset || !(*extent > 0)) return std::nullopt;
    return AxisTeaching{*extent, *offset};
}

// The teachings stored beside a point's fractions, or nothing when they are absent or do not
// fit: these members are an addition to the format, so a malformed one is ignored, never a
// reason to refuse the document.
std::optional<PointTeachings> readTeachings(const Json& point) {
    const auto taught = point.find(kTaughtMember);
    if (taught == point.end() || !taught->is_object()) return std::nullopt;
    const auto x = readAxisTeaching(*taught, kWidthMember, kOffsetXMember);
    const auto y = readAxisTeaching(*taught, kHeightMember, kOffsetYMember);
    if (!x || !y) return std::nullopt;
    PointTeachings teachings{{*x, std::nullopt}, {*y, std::nullopt}};
    if (const auto before = point.find(kTaughtBeforeMember);
        before != point.end() && before->is_object()) {
        teachings.x.earlier = readAxisTeaching(*before, kWidthMember, kOffsetXMember);
        teachings.y.earlier = readAxisTeaching(*before, kHeightMember, kOffsetYMember);
    }
    return teachings;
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
    point = RelativePoint{*x, *y, readTeachings(*member)};
    // Fractions edited by hand after the teaching win over teachings they no longer match.
    if (!teachingsAgree(*point)) point->taught.reset();
    return true;
}

// A string member of a profile object, or nullptr when it is missing or not a string.
const std::string* readText(const Json& profile, const char* name) {
    const auto member = profile.find(name);
    if (member == profile.end() || !member->is_string()) return nullptr;
    return member->get_ptr<const std::string*>();
}

// The site a member's name gives a profile: what follows its identifier and the separator.
// Nothing for an application's own profile, and for a name that is not its identifier's (a
// hand-edited one), which is looked up under its name as every older version does.
std::optional<std::string> siteOfMember(std::string_view name, std::string_view identifier) {
    if (name.size() <= identifier.size() + kSiteSeparator.size()) return std::nullopt;
    if (name.substr(0, identifier.size()) != identifier) return std::nullopt;
    if (name.substr(identifier.size(), kSiteSeparator.size()) != kSiteSeparator) {
        return std::nullopt;
    }
    return std::string(name.substr(identifier.size() + kSiteSeparator.size()));
}

std::optional<AppProfile> readProfile(std::string_view name, const Json& value) {
    if (!value.is_object()) return std::nullopt;
    const std::string* bundleIdentifier = readText(value, kBundleIdentifierMember);
    const std::string* appName = readText(value, kAppNameMember);
    if (bundleIdentifier == nullptr || appName == nullptr) return std::nullopt;
    AppProfile profile{*bundleIdentifier, *appName, std::nullopt, std::nullopt,
                       siteOfMember(name, *bundleIdentifier)};
    if (!readPoint(value, kPreviousMember, profile.previous)) return std::nullopt;
    if (!readPoint(value, kNextMember, profile.next)) return std::nullopt;
    return profile;
}

// ----- teachings that can be stored -------------------------------------------------------

bool usableAxisTeaching(const AxisTeaching& axis) {
    return std::isfinite(axis.extent) && std::isfinite(axis.offset) && axis.extent > 0;
}

// The fraction and the latest teaching describe the same place: the offset is the fraction of
// the extent, up to the rounding of the division that made the fraction.
bool axisAgrees(double fraction, const AxisTeachings& axis) {
    if (!usableAxisTeaching(axis.latest)) return false;
    if (axis.earlier && !usableAxisTeaching(*axis.earlier)) return false;
    const double extent = axis.latest.extent;
    return std::fabs(fraction * extent - axis.latest.offset) <= 1e-9 * std::fmax(1.0, extent);
}

// ----- writing ------------------------------------------------------------------------------

// The teachings are written only when they are what the reader takes back; teachings that do
// not agree with the fractions are left out, and the point maps by its fractions.
void writeTeachings(Json& object, const RelativePoint& point) {
    if (!point.taught || !teachingsAgree(point)) return;
    const PointTeachings& taught = *point.taught;
    object[kTaughtMember] = Json{{kWidthMember, taught.x.latest.extent},
                                 {kHeightMember, taught.y.latest.extent},
                                 {kOffsetXMember, taught.x.latest.offset},
                                 {kOffsetYMember, taught.y.latest.offset}};
    Json before = Json::object();
    if (const auto& x = taught.x.earlier) {
        before[kWidthMember] = x->extent;
        before[kOffsetXMember] = x->offset;
    }
    if (const auto& y = taught.y.earlier) {
        before[kHeightMember] = y->extent;
        before[kOffsetYMember] = y->offset;
    }
    if (!before.empty()) object[kTaughtBeforeMember] = std::move(before);
}

// False when a coordinate is not finite: dump() would write it as null, which no reader of
// this format accepts back as a number.
bool writePoint(Json& profile, const char* name, const RelativePoint& point) {
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return false;
    Json object = Json::object();
    object[kXMember] = point.x;
    object[kYMember] = point.y;
    writeTeachings(object, point);
    profile[name] = std::move(object);
    return true;
}

}  // namespace

std::string profileKey(std::string_view bundleIdentifier, const std::optional<std::string>& site) {
    std::string key(bundleIdentifier);
    if (site) {
        key += kSiteSeparator;
        key += *site;
    }
    return key;
}

bool teachingsAgree(const RelativePoint& point) {
    if (!point.taught) return true;
    return axisAgrees(point.x, point.taught->x) && axisAgrees(point.y, point.taught->y);
}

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
            auto profile = readProfile(member.key(), member.value());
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

ProfilesOfApplication ProfileStore::profilesOf(std::string_view bundleIdentifier) const {
    ProfilesOfApplication found;
    auto entry = profiles.lower_bound(bundleIdentifier);
    // One comparison, as a plain look-up makes, for an application with no profile at all.
    if (entry == profiles.end() || !entry->first.starts_with(bundleIdentifier)) return found;
    if (entry->first.size() == bundleIdentifier.size()) {
        found.application = &entry->second;
        ++entry;
    }
    // The sites' keys follow the application's own, among the few that start as it does.
    for (; entry != profiles.end() && entry->first.starts_with(bundleIdentifier); ++entry) {
        if (entry->second.site && entry->second.bundleIdentifier == bundleIdentifier) {
            found.hasSites = true;
            break;
        }
    }
    return found;
}

const AppProfile* ProfileStore::entry(std::string_view key) const {
    const auto found = profiles.find(key);
    return found == profiles.end() ? nullptr : &found->second;
}

bool ProfileStore::save() {
    const auto bytes = encodeProfileTable(profiles);
    if (!bytes) return false;
    return preferences_.setData(defaultsKey_, *bytes);
}

SaveOutcome ProfileStore::saveChange(std::string_view key,
                                     const std::function<void(ProfileTable&)>& change) {
    // Nothing readable under the key (the value was removed, or the preferences cannot be read
    // at all): the table in memory is the best there is, and writing it loses nothing.
    const auto stored = preferences_.dataForKey(defaultsKey_);
    std::optional<ProfileTable> current;
    if (stored) current = decodeProfileTable(*stored);
    ProfileTable table = current ? std::move(*current) : profiles;
    for (const std::string& unsaved : unsaved_) {
        if (const auto entry = profiles.find(unsaved); entry != profiles.end()) {
            table.insert_or_assign(unsaved, entry->second);
        } else {
            table.erase(unsaved);
        }
    }
    change(table);
    profiles = table;
    unsaved_.emplace(key);

    SaveOutcome outcome;
    const auto bytes = encodeProfileTable(table);
    if (!bytes) return outcome;
    if (stored && !current) {
        // A stored document that cannot be read (a hand edit with a stray comma) is the user's
        // work: it is replaced only once a copy of it is kept.
        outcome.unreadableKeptAs = preferences_.keepUnreadable(defaultsKey_, *stored);
        if (!outcome.unreadableKeptAs) return outcome;
    }
    outcome.saved = preferences_.setData(defaultsKey_, *bytes);
    if (outcome.saved) unsaved_.clear();
    return outcome;
}

}  // namespace lumart
