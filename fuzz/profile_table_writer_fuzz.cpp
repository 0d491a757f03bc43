// Fuzzes the stored profile table's writer with tables built from arbitrary bytes: texts of any
// bytes (valid UTF-8 or not) and coordinates of any double, infinities and NaN included. For
// every table it checks:
//  - the writer gives bytes exactly when every key and text is valid UTF-8 and every coordinate
//    is finite (decided here on our own);
//  - bytes it gives read back to the same table, less the teachings of points that cannot be
//    stored (a number that is not finite, an extent not above zero, or a latest teaching whose
//    offset is not the point's fraction of its extent, decided here on our own), and
//    ProfileStore::save() stores those bytes;
//  - a table it cannot write leaves the stored document as it was, byte for byte.
// A broken property prints what differed and aborts, so libFuzzer keeps the input.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "profiles/profile_store.h"

namespace {

using lumart::AppProfile;
using lumart::AxisTeaching;
using lumart::AxisTeachings;
using lumart::PointTeachings;
using lumart::ProfileTable;
using lumart::RelativePoint;

constexpr std::string_view kKey = "LumartYon.profiles.v1";
constexpr std::string_view kOldDocument =
    R"({"com.old":{"bundleIdentifier":"com.old","appName":"Eski"}})";

class MemoryPreferences final : public lumart::Preferences {
public:
    std::optional<std::string> dataForKey(std::string_view key) override {
        const auto entry = values.find(key);
        if (entry == values.end()) return std::nullopt;
        return entry->second;
    }
    bool setData(std::string_view key, std::string_view bytes) override {
        values.insert_or_assign(std::string(key), std::string(bytes));
        return true;
    }
    std::optional<std::string> keepUnreadable(std::string_view, std::string_view) override {
        return std::nullopt;  // nothing here reads a table that cannot be read
    }

    std::map<std::string, std::string, std::less<>> values;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

// Takes values off the front of the fuzzer's bytes; zeros once they run out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    std::uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    std::string text() {
        std::string result;
        const std::size_t length = byte() % 24;
        for (std::size_t i = 0; i < length && size_ > 0; ++i)
            result += static_cast<char>(byte());
        return result;
    }
    double number() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | byte();
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::optional<RelativePoint> point() {
        if (byte() % 2 == 0) return std::nullopt;
        const double x = number();
        const double y = number();
        return RelativePoint{x, y, teachings(x, y)};
    }
    // None, teachings that agree with the fractions as a teaching makes them, or any numbers.
    std::optional<PointTeachings> teachings(double x, double y) {
        const std::uint8_t kind = byte() % 3;
        if (kind == 0) return std::nullopt;
        PointTeachings teachings;
        teachings.x = axis(x, kind == 1);
        teachings.y = axis(y, kind == 1);
        return teachings;
    }
    AxisTeachings axis(double fraction, bool agreeing) {
        AxisTeachings axis;
        axis.latest.extent = agreeing ? 1 + byte() * 16.0 : number();
        axis.latest.offset = agreeing ? fraction * axis.latest.extent : number();
        if (byte() % 2 == 1) axis.earlier = AxisTeaching{number(), number()};
        return axis;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// RFC 3629 UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return false;
        if (code >= 0xD800 && code <= 0xDFFF) return false;
        if (code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

bool finite(const std::optional<RelativePoint>& point) {
    return !point || (std::isfinite(point->x) && std::isfinite(point->y));
}

bool storableAxis(const AxisTeaching& axis) {
    return std::isfinite(axis.extent) && std::isfinite(axis.offset) && axis.extent > 0;
}

bool storableTeachings(double x, double y, const PointTeachings& teachings) {
    for (const auto& [fraction, axis] : {std::pair{x, teachings.x}, std::pair{y, teachings.y}}) {
        if (!storableAxis(axis.latest)) return false;
        if (axis.earlier && !storableAxis(*axis.earlier)) return false;
        const double gap = fraction * axis.latest.extent - axis.latest.offset;
        const double tolerance = 1e-9 * (axis.latest.extent > 1 ? axis.latest.extent : 1);
        if (!(gap <= tolerance && gap >= -tolerance)) return false;
    }
    return true;
}

// The point as the reader gives it back: teachings that cannot be stored are not written.
void dropUnstorableTeachings(std::optional<RelativePoint>& point) {
    if (point && point->taught && !storableTeachings(point->x, point->y, *point->taught)) {
        point->taught.reset();
    }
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    ProfileTable table;
    bool writable = true;
    for (int i = 0; i < 8 && !bytes.empty(); ++i) {
        AppProfile profile;
        std::string key = bytes.text();
        const std::uint8_t shape = bytes.byte();
        profile.bundleIdentifier = shape % 4 == 0 ? bytes.text() : key;
        if (shape % 4 == 1) {
            // A site's profile, under the name the agent gives it.
            profile.site = bytes.text();
            key = profile.bundleIdentifier + " @ " + *profile.site;
        }
        profile.appName = bytes.text();
        profile.previous = bytes.point();
        profile.next = bytes.point();
        if (table.count(key) != 0) continue;  // the map keeps the first; so does the check
        // The name alone tells a site's profile from an application's own: one whose name
        // reads as "<identifier> @ <site>" is read back as that site's.
        profile.site = siteNamedBy(key, profile.bundleIdentifier);
        writable = writable && isUtf8(key) && isUtf8(profile.bundleIdentifier) &&
                   isUtf8(profile.appName) && finite(profile.previous) && finite(profile.next);
        table.emplace(std::move(key), std::move(profile));
    }

    const auto encoded = lumart::encodeProfileTable(table);
    if (encoded.has_value() != writable) {
        fail(encoded ? "the writer wrote a table with a text that is not UTF-8 or a coordinate "
                       "that is not finite"
                     : "the writer refused a table it can write");
    }
    ProfileTable readBack = table;
    for (auto& [key, profile] : readBack) {
        dropUnstorableTeachings(profile.previous);
        dropUnstorableTeachings(profile.next);
    }
    if (encoded && lumart::decodeProfileTable(*encoded) != readBack) {
        fail("the written table reads back differently");
    }

    MemoryPreferences preferences;
    preferences.values.emplace(kKey, kOldDocument);
    lumart::ProfileStore store(preferences);
    store.profiles = table;
    store.save();
    const std::string& stored = preferences.values.at(std::string(kKey));
    if (encoded ? stored != *encoded : stored != kOldDocument) {
        fail(encoded ? "save() stored other bytes than the writer gives"
                     : "a table that cannot be written changed the stored document");
    }
    return 0;
}
