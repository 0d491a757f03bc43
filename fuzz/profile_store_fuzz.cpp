// Fuzzes the stored profile table's reader with arbitrary bytes under the preferences key and
// checks, for every input:
//  - the reader gives a table exactly when the bytes are a JSON text of the stored shape, as
//    decided here on our own, and then the very table this file reads out of the document;
//  - ProfileStore loads that table (or an empty one) and never writes while loading;
//  - a table it gave is saved, and the saved bytes load again to the same table and save again
//    to the same bytes.
// A broken property prints what differed and aborts, so libFuzzer keeps the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "profiles/profile_store.h"

namespace {

using Json = nlohmann::json;
using lumart::AppProfile;
using lumart::AxisTeaching;
using lumart::PointTeachings;
using lumart::ProfileTable;
using lumart::RelativePoint;

constexpr std::string_view kKey = "LumartYon.profiles.v1";

// The smallest preferences there are: bytes under keys, and a count of writes.
class MemoryPreferences final : public lumart::Preferences {
public:
    std::optional<std::string> dataForKey(std::string_view key) override {
        const auto entry = values.find(key);
        if (entry == values.end()) return std::nullopt;
        return entry->second;
    }
    bool setData(std::string_view key, std::string_view bytes) override {
        ++writes;
        values.insert_or_assign(std::string(key), std::string(bytes));
        return true;
    }
    // Only saveChange() asks for a copy, and this target saves with save().
    std::optional<std::string> keepUnreadable(std::string_view, std::string_view) override {
        return std::nullopt;
    }
    std::map<std::string, std::string, std::less<>> values;
    int writes = 0;
};

[[noreturn]] void fail(const char* what, std::string_view input) {
    std::fprintf(stderr, "property broken: %s\ninput (%zu bytes): %.*s\n", what, input.size(),
                 static_cast<int>(input.size()), input.data());
    std::abort();
}

// ----- the stored shape, decided independently of the reader ---------------------------------
//
// A JSON text (RFC 8259: no raw NUL anywhere, as JSON has no place for one outside an escape)
// whose top level is an object; each member's value is an object with string members
// "bundleIdentifier" and "appName", and optional "previous" and "next" members that are null
// or objects with finite numeric "x" and "y". Any other member, at any level, is free. A name
// given twice counts once, with its last value.
//
// Beside "x" and "y" a point may say where it was taught; what it says is taken only when it all
// fits, and otherwise ignored without making the document unreadable: "taught", an object of
// finite numbers "width" and "height" (above zero) and "offsetX" and "offsetY", whose offsets are
// "x" and "y" of the width and height up to a rounding; then "taughtBefore", an object giving an
// earlier teaching by axis ("width" with "offsetX", "height" with "offsetY"), each pair taken
// when both are finite numbers and the extent is above zero.

std::optional<double> shapeCoordinate(const Json& point, const std::string& name) {
    if (!point.contains(name)) return std::nullopt;
    const Json& value = point.at(name);
    double number = 0;
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        number = static_cast<double>(value.get<std::int64_t>());
    } else if (value.is_number_unsigned()) {
        number = static_cast<double>(value.get<std::uint64_t>());
    } else if (value.is_number_float()) {
        number = value.get<double>();
    } else {
        return std::nullopt;
    }
    if (std::isnan(number) || std::isinf(number)) return std::nullopt;
    return number;
}

std::optional<AxisTeaching> shapeAxis(const Json& object, const std::string& extentName,
                                      const std::string& offsetName) {
    const auto extent = shapeCoordinate(object, extentName);
    const auto offset = shapeCoordinate(object, offsetName);
    if (!extent.has_value() || !offset.has_value() || extent.value() <= 0) return std::nullopt;
    return AxisTeaching{extent.value(), offset.value()};
}

bool shapeAgrees(double fraction, const AxisTeaching& axis) {
    const double gap = fraction * axis.extent - axis.offset;
    const double tolerance = 1e-9 * (axis.extent > 1 ? axis.extent : 1);
    return gap <= tolerance && gap >= -tolerance;
}

std::optional<PointTeachings> shapeTeachings(const Json& point, double x, double y) {
    if (!point.contains("taught")) return std::nullopt;
    const Json& taught = point.at("taught");
    if (taught.type() != Json::value_t::object) return std::nullopt;
    const auto alongX = shapeAxis(taught, "width", "offsetX");
    const auto alongY = shapeAxis(taught, "height", "offsetY");
    if (!alongX.has_value() || !alongY.has_value()) return std::nullopt;
    if (!shapeAgrees(x, alongX.value()) || !shapeAgrees(y, alongY.value())) return std::nullopt;
    PointTeachings teachings;
    teachings.x.latest = alongX.value();
    teachings.y.latest = alongY.value();
    if (point.contains("taughtBefore")) {
        const Json& before = point.at("taughtBefore");
        if (before.type() == Json::value_t::object) {
            teachings.x.earlier = shapeAxis(before, "width", "offsetX");
            teachings.y.earlier = shapeAxis(before, "height", "offsetY");
        }
    }
    return teachings;
}

// False when the member is there and is neither null nor a point.
bool shapePoint(const Json& profile, const std::string& name, std::optional<RelativePoint>& out) {
    if (!profile.contains(name)) return true;
    const Json& value = profile.at(name);
    if (value.type() == Json::value_t::null) return true;
    if (value.type() != Json::value_t::object) return false;
    const auto x = shapeCoordinate(value, "x");
    const auto y = shapeCoordinate(value, "y");
    if (!x.has_value() || !y.has_value()) return false;
    out = RelativePoint{x.value(), y.value(), shapeTeachings(value, x.value(), y.value())};
    return true;
}

// A member named "<its bundleIdentifier> @ <site>", with something after the separator, is that
// site's profile of the application; any other name is an application's own profile.
std::optional<std::string> siteNamedBy(const std::string& key, const std::string& identifier) {
    const std::string prefix = identifier + " @ ";
    if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    return key.substr(prefix.size());
}

std::optional<ProfileTable> expectedTable(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\0') return std::nullopt;
    }
    if (!Json::accept(bytes.begin(), bytes.end())) return std::nullopt;
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) fail("accept() took a text that parse() refused", bytes);
    if (document.type() != Json::value_t::object) return std::nullopt;
    ProfileTable table;
    for (const auto& [key, value] : document.items()) {
        if (value.type() != Json::value_t::object) return std::nullopt;
        if (!value.contains("bundleIdentifier") || !value.contains("appName")) return std::nullopt;
        const Json& bundle = value.at("bundleIdentifier");
        const Json& name = value.at("appName");
        if (bundle.type() != Json::value_t::string || name.type() != Json::value_t::string) {
            return std::nullopt;
        }
        AppProfile profile;
        profile.bundleIdentifier = bundle.get<std::string>();
        profile.appName = name.get<std::string>();
        if (!shapePoint(value, "previous", profile.previous)) return std::nullopt;
        if (!shapePoint(value, "next", profile.next)) return std::nullopt;
        profile.site = siteNamedBy(key, profile.bundleIdentifier);
        table[key] = profile;
    }
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const auto expected = expectedTable(input);
    const auto decoded = lumart::decodeProfileTable(input);
    if (expected.has_value() != decoded.has_value()) {
        fail(decoded ? "the reader gave a table for a text outside the stored shape"
                     : "the reader gave nothing for a text of the stored shape",
             input);
    }
    if (decoded && *decoded != *expected) fail("the reader gave another table", input);

    // Through the store, as the agent loads at start.
    MemoryPreferences preferences;
    preferences.values.emplace(kKey, input);
    lumart::ProfileStore store(preferences);
    if (preferences.writes != 0) fail("loading wrote to the preferences", input);
    if (store.profiles != decoded.value_or(ProfileTable{})) {
        fail("the store loaded another table than the reader gave", input);
    }
    if (!decoded) return 0;

    // A table read from a document is written back, and reads again to itself.
    store.save();
    if (preferences.writes != 1) fail("a loaded table was not saved", input);
    const std::string saved = preferences.values.at(std::string(kKey));
    lumart::ProfileStore reloaded(preferences);
    if (reloaded.profiles != *decoded) fail("the saved table reads back differently", input);
    if (lumart::decodeProfileTable(saved) != decoded)
        fail("the saved bytes decode differently", input);
    reloaded.save();
    if (preferences.values.at(std::string(kKey)) != saved) {
        fail("saving the reloaded table gave other bytes", input);
    }
    return 0;
}
