// The one table of learned profiles and its stored form under "LumartYon.profiles.v1".
//
// Owned by the AppDelegate for the whole run and touched on the main thread only. The stored
// value is read once, at construction; the table is written back whole by save(), which the
// code that changes `profiles` calls right after the change. The store never saves on its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "profiles/app_profile.h"

namespace lumart {

using ProfileTable = std::map<std::string, AppProfile, std::less<>>;

// The stored JSON form of the table. decodeProfileTable gives nothing for a document that is
// unreadable anywhere (all or nothing); encodeProfileTable gives nothing when a coordinate is
// not finite, or when a text cannot be written as JSON.
std::optional<ProfileTable> decodeProfileTable(std::string_view bytes);
std::optional<std::string> encodeProfileTable(const ProfileTable& table);

// True when a point has no teachings, or when they can be stored and read back: finite numbers,
// positive extents, and a latest teaching whose offset is the point's fraction of its extent.
// The reader drops teachings that are not, and the writer leaves them out.
bool teachingsAgree(const RelativePoint& point);

class ProfileStore {
    Preferences& preferences_;
    const std::string defaultsKey_ = "LumartYon.profiles.v1";

public:
    // Loads the stored table; an absent or unreadable value gives an empty table and leaves the
    // stored bytes untouched.
    explicit ProfileStore(Preferences& preferences);

    std::string_view defaultsKey() const { return defaultsKey_; }
    // A copy of the entry under the key, or nothing.
    std::optional<AppProfile> profile(std::string_view bundleIdentifier) const;
    // Writes the whole table; true when it was stored. A table that cannot be encoded is not
    // written, and a failed write leaves the stored value as it was: false, and in either case
    // memory keeps the table as it is.
    bool save();

    ProfileTable profiles;
};

}  // namespace lumart
