// The one table of learned profiles and its stored form under "LumartYon.profiles.v1".
//
// Owned by the AppDelegate for the whole run and touched on the main thread only. The stored
// value is read at construction and again by every saveChange(), which puts one change onto the
// table stored at that moment, so that what the user wrote by hand, or another copy of the agent
// taught, while this one runs is kept. The store never saves on its own.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "profiles/app_profile.h"

namespace lumart {

using ProfileTable = std::map<std::string, AppProfile, std::less<>>;

// The key of a profile in the table and the name of its member in the stored document: the
// application's identifier, and for a profile of one site " @ " and the site after it
// ("Chromium @ example.com"). Older versions read such a member as the profile of an
// application they never meet, and keep it as it is.
std::string profileKey(std::string_view bundleIdentifier,
                       const std::optional<std::string>& site = std::nullopt);

// The profiles of one application, as the table holds them: its own (nullptr when it has none)
// and whether it has one for any site. Pointers into the table, valid until it next changes.
struct ProfilesOfApplication {
    const AppProfile* application = nullptr;
    bool hasSites = false;
};

// The stored JSON form of the table. decodeProfileTable gives nothing for a document that is
// unreadable anywhere (all or nothing); encodeProfileTable gives nothing when a coordinate is
// not finite, or when a text cannot be written as JSON.
std::optional<ProfileTable> decodeProfileTable(std::string_view bytes);
std::optional<std::string> encodeProfileTable(const ProfileTable& table);

// True when a point has no teachings, or when they can be stored and read back: finite numbers,
// positive extents, and a latest teaching whose offset is the point's fraction of its extent.
// The reader drops teachings that are not, and the writer leaves them out.
bool teachingsAgree(const RelativePoint& point);

// What saveChange() did.
struct SaveOutcome {
    bool saved = false;
    // The name under which a stored value that could not be read was kept before the new table
    // replaced it (see Preferences::keepUnreadable).
    std::optional<std::string> unreadableKeptAs;
};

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
    // One walk of the table for the key path: the application's own profile and whether any
    // site has one.
    ProfilesOfApplication profilesOf(std::string_view bundleIdentifier) const;
    // The entry under a key, or nullptr.
    const AppProfile* entry(std::string_view key) const;
    // Writes the whole table; true when it was stored. A table that cannot be encoded is not
    // written, and a failed write leaves the stored value as it was: false, and in either case
    // memory keeps the table as it is.
    bool save();
    // Applies `change` (one profile taught or deleted: the entry under `key` and no other) to
    // the table stored now, read afresh, writes the result and makes it the table in memory.
    // Entries that earlier saves changed but could not store go in again as memory holds them.
    // When nothing can be read under the key, the change goes onto the table in memory. When
    // what is stored cannot be read as a table, its bytes are first kept beside it, and the
    // change goes onto the table in memory; if they cannot be kept, nothing is written. Memory
    // holds the change in every case.
    SaveOutcome saveChange(std::string_view key, const std::function<void(ProfileTable&)>& change);

    ProfileTable profiles;

private:
    // Keys whose entries in memory hold a change that no save has stored yet.
    std::set<std::string, std::less<>> unsaved_;
};

}  // namespace lumart
