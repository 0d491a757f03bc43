// The profile store as the rest of the agent and the user see it: what a stored value loads as,
// and the exact bytes that save() leaves under the preferences key.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/sim/sim_desktop.h"
#include "profiles/learned_action.h"
#include "profiles/profile_store.h"

namespace lumart {

// Readable failure messages for the tables below (internal: other suites may print their own).
static void PrintTo(const RelativePoint& point, std::ostream* os) {
    *os << "(" << point.x << ", " << point.y;
    // Binding the optional itself lets one statement name it and test it. A point without
    // teachings prints as "(0.9, 0.5)", one from taughtAt() as "(0.9, 0.5 taught 720/800,
    // 300/600)", offset before extent. The stream keeps its default six significant digits, so two
    // coordinates that differ only in their last bits print alike here.
    if (const auto& t = point.taught) {
        *os << " taught " << t->x.latest.offset << "/" << t->x.latest.extent << ", "
            << t->y.latest.offset << "/" << t->y.latest.extent;
        // Each axis has its own earlier teaching, and either can be absent while the other is set,
        // as when a stored taughtBefore is usable for y alone. That is why x and y are tested
        // separately.
        if (t->x.earlier)
            *os << " before x " << t->x.earlier->offset << "/" << t->x.earlier->extent;
        if (t->y.earlier)
            *os << " before y " << t->y.earlier->offset << "/" << t->y.earlier->extent;
    }
    *os << ")";
}
// gtest finds these printers by argument-dependent lookup on the printed type, which does not see
// into an unnamed namespace; hence static functions here and not helpers further down. This one
// must also come after the RelativePoint printer, because it calls that by plain name.
static void PrintTo(const AppProfile& profile, std::ostream* os) {
    *os << "{bundleIdentifier=\"" << profile.bundleIdentifier << "\" appName=\"" << profile.appName
        << "\" previous=";
    // An unset point is spelled out as "none", so a failure message cannot confuse it with a point
    // that was set to 0, 0.
    if (profile.previous) {
        PrintTo(*profile.previous, os);
    } else {
        *os << "none";
    }
    *os << " next=";
    if (profile.next) {
        PrintTo(*profile.next, os);
    } else {
        *os << "none";
    }
    *os << "}";
}

namespace {

using sim::PreferenceValue;
using sim::SimDesktop;

// Spelled out rather than taken from the store: a wrong key must fail here.
constexpr std::string_view kKey = "LumartYon.profiles.v1";

// Both points are positional and of the same type, so swapping them compiles silently: previous
// comes first, and a profile with only a next point needs an explicit std::nullopt before it. The
// table key is not set here. Callers give it separately, which lets a test store a profile under a
// key that differs from its bundleIdentifier.
AppProfile makeProfile(std::string bundleIdentifier, std::string appName,
                       std::optional<RelativePoint> previous = std::nullopt,
                       std::optional<RelativePoint> next = std::nullopt) {
    // The braces fill the members by position, so this line depends on the order in which
    // AppProfile takes them: the two texts, then previous, then next.
    return AppProfile{std::move(bundleIdentifier), std::move(appName), previous, next};
}

// A point taught at 720, 300 of an 800 x 600 frame, with what was taught before by axis.
RelativePoint taughtAt(std::optional<AxisTeaching> beforeX = std::nullopt,
                       std::optional<AxisTeaching> beforeY = std::nullopt) {
    // The fractions have to agree with the latest teaching: 720 / 800 = 0.9 and 300 / 600 = 0.5.
    // Loading drops a teaching that contradicts its fraction, so changing one number alone would
    // break the cases built on this helper. The earlier teachings need no such match: 1120 / 1200
    // is about 0.933 and is still kept. Within each pair the extent comes first, then the offset.
    return RelativePoint{0.9, 0.5, PointTeachings{{{800, 720}, beforeX}, {{600, 300}, beforeY}}};
}

// Builds balanced brackets: depth 3 gives "[[[]]]". The caller asks for 100000 levels, enough that
// a reader which recursed once per level could run out of stack, even though the member holding
// them is ignored.
std::string nestedArrays(std::size_t depth) {
    // The parentheses matter: std::string{depth, '['} would choose the initializer-list
    // constructor instead of repeating the character.
    return std::string(depth, '[') + std::string(depth, ']');
}

// ----- the display words ------------------------------------------------------------------------

TEST(LearnedActionTest, RawValuesAreTheExactDisplayWords) {
    // "ÖNCEKİ" and "SONRAKİ" byte for byte, independent of how this file is compiled.
    EXPECT_EQ(rawValue(LearnedAction::previous), "\xC3\x96NCEK\xC4\xB0");
    // A hex escape swallows each hex digit that follows it. Here and in the word above, the
    // escapes are followed by a backslash, an N or the closing quote, so the literals need no
    // splitting. A word with a letter from A to F right after an escape would.
    EXPECT_EQ(rawValue(LearnedAction::next), "SONRAK\xC4\xB0");
}

// The opposite direction of the test above: text is turned into an action by comparing its bytes,
// with no trimming, case folding or matching of similar letters.
TEST(LearnedActionTest, OnlyTheExactWordsMakeAnAction) {
    // The expected action is optional because most rows are near misses, for which std::nullopt is
    // the right answer and not an error.
    struct Case {
        std::string name;
        std::string text;
        std::optional<LearnedAction> action;
    };
    const std::vector<Case> cases = {
        {"previous word", "\xC3\x96NCEK\xC4\xB0", LearnedAction::previous},
        {"next word", "SONRAK\xC4\xB0", LearnedAction::next},
        {"dotless I instead of İ", "\xC3\x96NCEKI", std::nullopt},
        {"plain ASCII spelling", "ONCEKI", std::nullopt},
        {"lower case", "sonrak\xC4\xB1", std::nullopt},
        {"trailing space", "SONRAK\xC4\xB0 ", std::nullopt},
        {"prefix only", "SONRAK", std::nullopt},
        {"stored member name", "previous", std::nullopt},
        {"empty text", "", std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows share one assertion line, so without this trace a failure would not say which
        // row caused it.
        SCOPED_TRACE(c.name);
        // EXPECT keeps the loop going after a mismatch, so one run reports each failing row.
        EXPECT_EQ(learnedActionFromRawValue(c.text), c.action);
    }
}

// ----- loading ----------------------------------------------------------------------------------

// A readable stored document: the table it loads as, and the bytes the next save writes.
struct ReadableCase {
    std::string name;
    // Given to the store byte for byte, so it may hold whitespace, a byte-order mark or escapes
    // that the writer itself does not produce.
    std::string stored;
    // Compared with the loaded table as a whole, so an extra or a missing profile fails as well as
    // a wrong member.
    ProfileTable loads;
    // Often differs from the stored text: unknown members are gone, names are sorted, whitespace
    // is removed and numbers are rewritten.
    std::string savedBack;
};

std::vector<ReadableCase> readableCases() {
    return {
        {"empty object", "{}", {}, "{}"},
        {"profile with both points",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","previous":{"x":0.25,"y":0.75},)"
         R"("next":{"x":0.875,"y":0.5}}})",
         {{"com.a",
           makeProfile("com.a", "A", RelativePoint{0.25, 0.75}, RelativePoint{0.875, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.875,"y":0.5},)"
         R"("previous":{"x":0.25,"y":0.75}}})"},
        {"profile without points keeps only its two texts",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A"}})",
         {{"com.a", makeProfile("com.a", "A")}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"}})"},
        {"null points are not set and are left out when saved",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","previous":null,)"
         R"("next":{"x":0.5,"y":0.5}},"com.b":{"bundleIdentifier":"com.b","appName":"B",)"
         R"("previous":null,"next":null}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.5, 0.5})},
          {"com.b", makeProfile("com.b", "B")}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.5,"y":0.5}},)"
         R"("com.b":{"appName":"B","bundleIdentifier":"com.b"}})"},
        {"unknown members are ignored and dropped, names matched exactly",
         R"({"com.a":{"extra":[1,{"deep":null}],"bundleIdentifier":"com.a","appName":"A",)"
         R"("previous":{"x":0.5,"z":9,"y":0.5,"label":"p"},"Next":{"x":1,"y":1}}})",
         {{"com.a", makeProfile("com.a", "A", RelativePoint{0.5, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","previous":{"x":0.5,"y":0.5}}})"},
        {"integer coordinates read as doubles",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":1,"y":0}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{1.0, 0.0})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":1.0,"y":0.0}}})"},
        {"coordinates outside 0...1 and exponent forms are kept",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","previous":{"x":-0.5,"y":7.25},)"
         R"("next":{"x":1E+2,"y":-2.5e-1}}})",
         {{"com.a",
           makeProfile("com.a", "A", RelativePoint{-0.5, 7.25}, RelativePoint{100.0, -0.25})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":100.0,"y":-0.25},)"
         R"("previous":{"x":-0.5,"y":7.25}}})"},
        {"integers at and beyond the 64-bit limits",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":18446744073709551616,)"
         R"("y":-9223372036854775808}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt,
                                RelativePoint{18446744073709551616.0, -9223372036854775808.0})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":1.8446744073709552e+19,)"
         R"("y":-9.223372036854776e+18}}})"},
        {"member name differing from bundleIdentifier is kept as the key",
         R"({"alias":{"bundleIdentifier":"com.real","appName":"Real"}})",
         {{"alias", makeProfile("com.real", "Real")}},
         R"({"alias":{"appName":"Real","bundleIdentifier":"com.real"}})"},
        {"empty-string key and texts",
         R"({"":{"bundleIdentifier":"","appName":""}})",
         {{"", makeProfile("", "")}},
         R"({"":{"appName":"","bundleIdentifier":""}})"},
        {"escaped slashes of an earlier writer",
         R"({"com.x\/y":{"bundleIdentifier":"com.x\/y","appName":"A\/B",)"
         R"("next":{"x":0.5,"y":0.5}}})",
         {{"com.x/y", makeProfile("com.x/y", "A/B", std::nullopt, RelativePoint{0.5, 0.5})}},
         R"({"com.x/y":{"appName":"A/B","bundleIdentifier":"com.x/y","next":{"x":0.5,"y":0.5}}})"},
        {"17-digit numbers of an earlier writer",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A",)"
         R"("previous":{"x":0.33333333333333331,"y":0.30000000000000004},)"
         R"("next":{"x":0.10000000000000001,"y":0.66666666666666663}}})",
         {{"com.a", makeProfile("com.a", "A", RelativePoint{1.0 / 3.0, 0.1 + 0.2},
                                RelativePoint{0.1, 2.0 / 3.0})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a",)"
         R"("next":{"x":0.1,"y":0.6666666666666666},)"
         R"("previous":{"x":0.3333333333333333,"y":0.30000000000000004}}})"},
        {"whitespace between all tokens",
         " \t\n\r{ \"com.a\" :\n{ \"bundleIdentifier\" : \"com.a\" ,\r\n\"appName\":\t\"A\" ,"
         " \"next\" : { \"x\" : 0.5 , \"y\" : 0.5 } } }\n ",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.5, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.5,"y":0.5}}})"},
        {"unicode, escaped or raw, is written back raw",
         R"({"com.\u00d6z":{"bundleIdentifier":"com.Öz","appName":"Okuyucu \ud83d\udcd6 İ"}})",
         {{"com.Öz", makeProfile("com.Öz", "Okuyucu 📖 İ")}},
         R"({"com.Öz":{"appName":"Okuyucu 📖 İ","bundleIdentifier":"com.Öz"}})"},
        {"escaped control characters and an escaped NUL",
         R"({"a\u0000b":{"bundleIdentifier":"a\u0000b","appName":"t\tq\"b\\\u0001"}})",
         {{std::string("a\0b", 3), makeProfile(std::string("a\0b", 3), "t\tq\"b\\\x01")}},
         R"({"a\u0000b":{"appName":"t\tq\"b\\\u0001","bundleIdentifier":"a\u0000b"}})"},
        {"members in any order",
         R"({"com.b":{"next":{"y":0.5,"x":0.25},"appName":"B","bundleIdentifier":"com.b"},)"
         R"("com.a":{"appName":"A","bundleIdentifier":"com.a"}})",
         {{"com.a", makeProfile("com.a", "A")},
          {"com.b", makeProfile("com.b", "B", std::nullopt, RelativePoint{0.25, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"},)"
         R"("com.b":{"appName":"B","bundleIdentifier":"com.b","next":{"x":0.25,"y":0.5}}})"},
        {"a repeated member name: the last one counts",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"Old"},)"
         R"("com.a":{"bundleIdentifier":"com.a","appName":"First","appName":"New"}})",
         {{"com.a", makeProfile("com.a", "New")}},
         R"({"com.a":{"appName":"New","bundleIdentifier":"com.a"}})"},
        {"leading UTF-8 byte-order mark is tolerated",
         "\xEF\xBB\xBF"
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A"}})",
         {{"com.a", makeProfile("com.a", "A")}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"}})"},
        {"teachings beside the fractions are kept and written back",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":800,"height":600,"offsetX":720,"offsetY":300},)"
         R"("taughtBefore":{"width":1200,"offsetX":1120,"height":900,"offsetY":450}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt,
                                taughtAt(AxisTeaching{1200, 1120}, AxisTeaching{900, 450}))}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"taught":{"height":600.0,)"
         R"("offsetX":720.0,"offsetY":300.0,"width":800.0},"taughtBefore":{"height":900.0,)"
         R"("offsetX":1120.0,"offsetY":450.0,"width":1200.0},"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: taught is a string",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":"800x600"}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: taught is an array",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":[800,600,720,300]}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: taught lacks offsetY",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":800,"height":600,"offsetX":720}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: a taught size of zero",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":0,"height":600,"offsetX":0,"offsetY":300}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: a negative taught size",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":-800,"height":600,"offsetX":720,"offsetY":300}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: a taught number that is a string",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":"800","height":600,"offsetX":720,"offsetY":300}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: a fraction edited by hand after the teaching",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":800,"height":600,"offsetX":400,"offsetY":300}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"malformed teachings are ignored: taughtBefore without taught",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taughtBefore":{"width":1200,"height":900,"offsetX":1120,"offsetY":450}}}})",
         {{"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.9, 0.5})}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.9,"y":0.5}}})"},
        {"a malformed earlier teaching is ignored by axis, the latest kept",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.9,"y":0.5,)"
         R"("taught":{"width":800,"height":600,"offsetX":720,"offsetY":300},)"
         R"("taughtBefore":{"width":1200,"offsetX":null,"height":900,"offsetY":450}},)"
         R"("previous":{"x":0.9,"y":0.5,"taughtBefore":7,)"
         R"("taught":{"width":800,"height":600,"offsetX":720,"offsetY":300}}}})",
         {{"com.a",
           makeProfile("com.a", "A", taughtAt(), taughtAt(std::nullopt, AxisTeaching{900, 450}))}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"taught":{"height":600.0,)"
         R"("offsetX":720.0,"offsetY":300.0,"width":800.0},"taughtBefore":{"height":900.0,)"
         R"("offsetY":450.0},"x":0.9,"y":0.5},"previous":{"taught":{"height":600.0,)"
         R"("offsetX":720.0,"offsetY":300.0,"width":800.0},"x":0.9,"y":0.5}}})"},
        {"a site's profile beside its browser's own, named by the browser and the site",
         R"({"Chromium":{"bundleIdentifier":"Chromium","appName":"C","next":{"x":0.5,"y":0.1}},)"
         R"("Chromium @ localhost":{"bundleIdentifier":"Chromium","appName":"C",)"
         R"("next":{"x":0.9,"y":0.5}}})",
         {{"Chromium", makeProfile("Chromium", "C", std::nullopt, RelativePoint{0.5, 0.1})},
          {"Chromium @ localhost",
           [] {
               AppProfile site =
                   makeProfile("Chromium", "C", std::nullopt, RelativePoint{0.9, 0.5});
               site.site = "localhost";
               return site;
           }()}},
         R"({"Chromium":{"appName":"C","bundleIdentifier":"Chromium","next":{"x":0.5,"y":0.1}},)"
         R"("Chromium @ localhost":{"appName":"C","bundleIdentifier":"Chromium",)"
         R"("next":{"x":0.9,"y":0.5}}})"},
        {"a name with the separator is a site's only after its own identifier",
         R"({"A @ b":{"bundleIdentifier":"A @ b","appName":"A"},)"
         R"("X @ b":{"bundleIdentifier":"Y","appName":"Y"},"Z @ ":{"bundleIdentifier":"Z",)"
         R"("appName":"Z"}})",
         {{"A @ b", makeProfile("A @ b", "A")},
          {"X @ b", makeProfile("Y", "Y")},
          {"Z @ ", makeProfile("Z", "Z")}},
         R"({"A @ b":{"appName":"A","bundleIdentifier":"A @ b"},"X @ b":{"appName":"Y",)"
         R"("bundleIdentifier":"Y"},"Z @ ":{"appName":"Z","bundleIdentifier":"Z"}})"},
        {"deeply nested unknown member",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","extra":)" + nestedArrays(100000) +
             "}}",
         {{"com.a", makeProfile("com.a", "A")}},
         R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"}})"},
    };
}

// Constructing the store does the loading and save() the writing, so one pass over each row checks
// the decoder, the encoder and the promise that reading alone changes nothing.
TEST(ProfileStoreLoadTest, ReadableDocumentsLoadAndSaveBackInTheirCompactForm) {
    for (const auto& c : readableCases()) {
        SCOPED_TRACE(c.name);
        SimDesktop sim;
        // The value must be in place before the store is constructed, since that is the moment it
        // is read.
        sim.setStoredData(kKey, c.stored);
        ProfileStore store(sim);
        EXPECT_EQ(store.profiles, c.loads);
        // Loading never writes.
        EXPECT_EQ(sim.counters.preferenceWrites, 0);
        // The write counter alone would miss a change made by some other route, so the bytes are
        // compared too.
        EXPECT_EQ(sim.storedData(kKey), c.stored);

        // save() writes even though nothing changed since loading. The rows rely on that: without
        // it a document with spaces or unknown members would stay in its old form.
        store.save();
        EXPECT_EQ(sim.storedData(kKey), c.savedBack);
    }
}

// A stored data value that breaks the format somewhere: it loads as an empty table.
struct UnreadableCase {
    // Names the single defect of the row. It is also the trace text, and so the quickest way to
    // tell which rule of the format was relaxed.
    std::string name;
    // May contain NUL bytes, so a row that needs one has to build its string by explicit length or
    // by appending the character.
    std::string stored;
};

// A row should break one rule only; with two defects it would keep passing after one of the checks
// was lost.
std::vector<UnreadableCase> unreadableCases() {
    // This profile is readable by itself. Placed beside a broken one, it shows that a document is
    // accepted or refused as a whole: no row may load com.good and skip its bad neighbour.
    const std::string good = R"("com.good":{"bundleIdentifier":"com.good","appName":"Good"})";
    // The good profile beside one whose previous point is `point`.
    auto withPoint = [&good](const std::string& point) {
        // The braces have to balance around the point, or the row would fail as broken JSON and
        // not for its point. withPoint("1") ends in "previous":1}} where the two braces close the
        // profile and the table.
        return "{" + good + R"(,"com.a":{"bundleIdentifier":"com.a","appName":"A","previous":)" +
               point + "}}";
    };
    // A literal converted to std::string stops at its first NUL, so the NUL rows pass a length or
    // append '\0'; written plainly, "{}\0" would become the readable "{}". 1e400 is valid JSON
    // syntax but exceeds the largest double, about 1.8e308, and is refused instead of becoming
    // infinity. Compare the malformed teachings among the readable cases: those are optional
    // extras and are dropped quietly, while a bad x, y or text makes the whole document
    // unreadable.
    return {
        {"empty bytes", ""},
        {"only whitespace", " \n\t"},
        {"not JSON", "profiles"},
        {"top level is an array", R"([{"bundleIdentifier":"com.a","appName":"A"}])"},
        {"top level is a string", R"("{}")"},
        {"top level is null", "null"},
        {"profile is a string", "{" + good + R"(,"com.a":"com.a"})"},
        {"profile is null", "{" + good + R"(,"com.a":null})"},
        {"profile is an array", "{" + good + R"(,"com.a":["com.a","A"]})"},
        {"one profile lacks appName", "{" + good + R"(,"com.a":{"bundleIdentifier":"com.a"}})"},
        {"one profile lacks bundleIdentifier", "{" + good + R"(,"com.a":{"appName":"A"}})"},
        {"appName is a number", R"({"com.a":{"bundleIdentifier":"com.a","appName":1}})"},
        {"bundleIdentifier is null", R"({"com.a":{"bundleIdentifier":null,"appName":"A"}})"},
        {"bundleIdentifier differs only in case",
         R"({"com.a":{"bundleidentifier":"com.a","appName":"A"}})"},
        {"point lacks y", withPoint(R"({"x":0.5})")},
        {"point lacks x, has X", withPoint(R"({"X":0.5,"y":0.5})")},
        {"coordinate is true", withPoint(R"({"x":true,"y":0.5})")},
        {"coordinate is false", withPoint(R"({"x":0.5,"y":false})")},
        {"coordinate is a numeric string", withPoint(R"({"x":"0.5","y":0.5})")},
        {"coordinate is null", withPoint(R"({"x":0.5,"y":null})")},
        {"coordinate is an array", withPoint(R"({"x":[0.5],"y":0.5})")},
        {"coordinate overflows to +infinity", withPoint(R"({"x":1e400,"y":0.5})")},
        {"coordinate overflows to -infinity", withPoint(R"({"x":0.5,"y":-1e400})")},
        {"coordinate is NaN", withPoint(R"({"x":NaN,"y":0.5})")},
        {"coordinate has a plus sign", withPoint(R"({"x":+0.5,"y":0.5})")},
        {"previous is a number", withPoint("1")},
        {"previous is an array of two numbers", withPoint("[0.5,0.5]")},
        {"next is a string",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":"0.5,0.5"}})"},
        {"NUL byte after a complete document", std::string("{}\0", 3)},
        {"NUL byte and more after a complete document",
         "{" + good + "}" + std::string(1, '\0') + "garbage"},
        {"raw NUL inside a string",
         std::string(R"({"com.a":{"bundleIdentifier":"com.a","appName":"A)") + '\0' + R"("}})"},
        {"raw NUL between tokens", "{" + std::string(1, '\0') + "}"},
        {"truncated after a comma",
         R"({"com.a":{"bundleIdentifier":"com.a","appName":"A","next":{"x":0.5,)"},
        {"truncated inside a string", R"({"com.a":{"bundleIdentifier":"com.)"},
        {"trailing garbage", "{" + good + "} x"},
        {"two documents", "{}{}"},
        {"trailing comma", "{" + good + ",}"},
        {"comment", "/* profiles */{" + good + "}"},
        {"single-quoted names", R"({'com.a':{'bundleIdentifier':'com.a','appName':'A'}})"},
        {"raw line break inside a string",
         "{\"com.a\":{\"bundleIdentifier\":\"com.a\",\"appName\":\"A\nB\"}}"},
        {"invalid UTF-8 byte", R"({"com.a":{"bundleIdentifier":"com.a","appName":"A)"
                               "\xFF"
                               R"("}})"},
        {"overlong UTF-8 encoding", R"({"com.a":{"bundleIdentifier":"com.a","appName":")"
                                    "\xC0\xAF"
                                    R"("}})"},
        {"UTF-8-encoded surrogate", R"({"com.a":{"bundleIdentifier":"com.a","appName":")"
                                    "\xED\xA0\x80"
                                    R"("}})"},
        // Accepting it would put text into the table that can never be saved as UTF-8.
        {"lone surrogate escape", R"({"com.a":{"bundleIdentifier":"com.a","appName":"\ud800"}})"},
    };
}

// Follows an unreadable value through its whole life: refused by the decoder, shown as an empty
// table, left in the preferences, and replaced once something is saved.
TEST(ProfileStoreLoadTest, UnreadableDocumentsLoadEmptyAndStayStoredUntilTheFirstSave) {
    for (const auto& c : unreadableCases()) {
        SCOPED_TRACE(c.name);
        // The decoder is asked directly because the store turns a failure into an empty table, and
        // from the outside that looks the same as a stored "{}".
        EXPECT_FALSE(decodeProfileTable(c.stored).has_value());

        SimDesktop sim;
        sim.setStoredData(kKey, c.stored);
        ProfileStore store(sim);
        EXPECT_TRUE(store.profiles.empty());
        // Fails if the decoder ever hands over the profiles it managed to read before reaching the
        // broken one.
        EXPECT_FALSE(store.profile("com.good").has_value());
        EXPECT_EQ(sim.counters.preferenceWrites, 0);
        // The unreadable bytes survive loading, so starting the agent does not by itself destroy
        // data that could still be recovered by hand.
        EXPECT_EQ(sim.storedData(kKey), c.stored);

        // The first save writes the table then in memory over the unreadable bytes.
        store.profiles["com.new"] = makeProfile("com.new", "New", RelativePoint{0.5, 0.5});
        store.save();
        // Only the new profile is expected. Nothing from the old bytes is merged in, not even the
        // intact com.good that many of the rows contain.
        EXPECT_EQ(sim.storedData(kKey),
                  R"({"com.new":{"appName":"New","bundleIdentifier":"com.new",)"
                  R"("previous":{"x":0.5,"y":0.5}}})");
    }
}

// Here the trouble lies around the value and not in it: the document is readable in the rows that
// have one, so an empty table must come from the missing key, the wrong kind of value or the
// failed read.
TEST(ProfileStoreLoadTest, AbsentOrInaccessibleValuesLoadEmptyAndAreLeftAlone) {
    const std::string document = R"({"com.a":{"bundleIdentifier":"com.a","appName":"A"}})";
    struct Case {
        std::string name;
        // std::nullopt means the key is not there at all, which differs from a key holding a value
        // of the wrong kind.
        std::optional<PreferenceValue> stored;
        // Defaults to false so that only the row about failing reads has to mention it.
        bool readsFail = false;
    };
    // The first member of PreferenceValue is isData and the second its bytes. The second row
    // therefore holds perfectly good text that is refused for its kind alone.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt},
        {"stored value is not a data value", PreferenceValue{false, document}},
        {"reading the preferences fails", PreferenceValue{true, document}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimDesktop sim;
        // Put straight into the simulated preferences because a row must be able to set isData to
        // false. The key is converted since operator[] may have to create an entry that owns its
        // string.
        if (c.stored) sim.preferences[std::string(kKey)] = *c.stored;
        // Has to be set before the store exists; the store reads at construction and does not try
        // again, so a later change would not affect it.
        sim.preferenceReadsFail = c.readsFail;
        ProfileStore store(sim);
        EXPECT_TRUE(store.profiles.empty());
        // "A" is the appName in the document and "" is what a careless default might match;
        // neither may find anything in an empty table.
        for (std::string_view key : {"com.a", "", "A"}) {
            EXPECT_FALSE(store.profile(key).has_value()) << key;
        }
        EXPECT_EQ(sim.counters.preferenceWrites, 0);
        // Also catches a load that creates the key: the expected count is 0 when nothing was
        // stored. ASSERT is needed because the lines below dereference find() without checking it.
        ASSERT_EQ(sim.preferences.count(kKey), c.stored ? 1u : 0u);
        if (c.stored) {
            // The kind is checked along with the bytes, so a load that converted the value to a
            // data value in place would fail here.
            EXPECT_EQ(sim.preferences.find(kKey)->second.isData, c.stored->isData);
            EXPECT_EQ(sim.preferences.find(kKey)->second.bytes, c.stored->bytes);
        }

        // Removing from the empty table and saving stores an empty object as a data value.
        store.profiles.erase("com.a");
        // Erasing a key that is not present does nothing, so the table is still empty. In the last
        // row reads are still set to fail, which shows that saving does not depend on being able
        // to read the old value.
        store.save();
        // An empty table is a value like any other: it is stored as "{}" and the key is not
        // removed.
        EXPECT_EQ(sim.storedData(kKey), "{}");
    }
}

// ----- looking up and changing ------------------------------------------------------------------

TEST(ProfileStoreTest, LooksUpByTheExactKeyOnly) {
    SimDesktop sim;
    // The profile under "alias" says com.real inside, and the last one has an empty key. Together
    // they separate a lookup by key from a lookup by bundleIdentifier, and an empty key from no
    // key.
    sim.setStoredData(kKey, R"({"com.a":{"bundleIdentifier":"com.a","appName":"A",)"
                            R"("next":{"x":0.5,"y":0.25}},)"
                            R"("alias":{"bundleIdentifier":"com.real","appName":"Real"},)"
                            R"("":{"bundleIdentifier":"","appName":"Nameless"}})");
    ProfileStore store(sim);
    // Compares the key the store reports with the one spelled out in this file; the other tests
    // show that the same key is really used for reading and writing.
    EXPECT_EQ(store.defaultsKey(), kKey);

    struct Case {
        std::string key;
        std::optional<AppProfile> found;
    };
    // The misses cover other case, a trailing space and a bare prefix. "com.real" must miss too,
    // although a profile carries it as bundleIdentifier, because that profile is filed under
    // "alias".
    const std::vector<Case> cases = {
        {"com.a", makeProfile("com.a", "A", std::nullopt, RelativePoint{0.5, 0.25})},
        {"COM.A", std::nullopt},
        {"com.a ", std::nullopt},
        {"com.", std::nullopt},
        {"alias", makeProfile("com.real", "Real")},
        {"com.real", std::nullopt},
        {"", makeProfile("", "Nameless")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("key \"" + c.key + "\"");
        EXPECT_EQ(store.profile(c.key), c.found);
    }
    // The stored value is read once, at construction, and never again.
    EXPECT_EQ(sim.counters.preferenceReads, 1);
}

// profile() hands out an independent copy. The way to change the store is through its profiles
// member, followed by save().
TEST(ProfileStoreTest, ChangingTheReturnedCopyChangesNothing) {
    SimDesktop sim;
    const std::string document =
        R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":0.5,"y":0.25}}})";
    // The document is already in the writer's own form, with sorted names and no spaces, so the
    // save at the end can be compared with it directly.
    sim.setStoredData(kKey, document);
    ProfileStore store(sim);
    const auto original = store.profile("com.a");
    // The copy below is dereferenced without a check, and doing that with an empty optional is
    // undefined, so the test has to stop here if the profile is missing.
    ASSERT_TRUE(original);

    auto copy = store.profile("com.a");
    // Touches a text, removes one point and adds the other, so sharing of any of these with the
    // store would show up below.
    copy->appName = "Changed";
    copy->next.reset();
    copy->previous = RelativePoint{0.1, 0.1};

    EXPECT_EQ(store.profile("com.a"), original);
    store.save();
    // Checks what would be persisted as well, in case the change had reached the table by a path
    // that the lookup does not show.
    EXPECT_EQ(sim.storedData(kKey), document);
}

// Pins down a limit that callers must know: between construction and save() the table in memory is
// the sole source, and the last writer wins with no merging.
TEST(ProfileStoreTest, OutsideChangesGoUnnoticedAndAreOverwrittenBySave) {
    SimDesktop sim;
    sim.setStoredData(kKey, R"({"com.a":{"bundleIdentifier":"com.a","appName":"A"}})");
    ProfileStore store(sim);
    // Replaces the value behind the store's back, as another process sharing the preferences
    // could.
    sim.setStoredData(kKey, R"({"com.b":{"bundleIdentifier":"com.b","appName":"B"}})");

    EXPECT_TRUE(store.profile("com.a"));
    EXPECT_FALSE(store.profile("com.b"));
    store.save();
    // com.b is gone for good: save() neither re-reads the stored value nor compares it with what
    // was loaded before writing over it.
    EXPECT_EQ(sim.storedData(kKey), R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"}})");
}

// ----- saving -----------------------------------------------------------------------------------

TEST(ProfileStoreSaveTest, WritesTheWholeTableAsCompactJson) {
    SimDesktop sim;
    ProfileStore store(sim);
    // com.b is inserted first on purpose. The expected text starts with com.a, so the order in the
    // output comes from the key and not from the order of insertion.
    store.profiles["com.b"] =
        makeProfile("com.b", "Okuyucu B", RelativePoint{0.125, 0.5}, RelativePoint{0.875, 0.5});
    store.profiles["com.a"] = makeProfile("com.a", "A", std::nullopt, RelativePoint{1.0, 0.0});
    store.save();
    EXPECT_EQ(sim.storedData(kKey),
              R"({"com.a":{"appName":"A","bundleIdentifier":"com.a","next":{"x":1.0,"y":0.0}},)"
              R"("com.b":{"appName":"Okuyucu B","bundleIdentifier":"com.b",)"
              R"("next":{"x":0.875,"y":0.5},"previous":{"x":0.125,"y":0.5}}})");
    // One write for two profiles: the table goes out as a single value, so no reader can see half
    // of it.
    EXPECT_EQ(sim.counters.preferenceWrites, 1);
}

// The encoder refuses a table as a whole, just as the decoder does. save() then skips the write
// and leaves both sides as they are: the old value stored, the new entry in memory.
TEST(ProfileStoreSaveTest, UnencodableTablesAreNotWrittenAndMemoryKeepsTheChange) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // In the writer's form and readable, so the store starts with com.a, and the rows keyed com.a
    // replace an existing profile while the com.z rows add one.
    const std::string before = R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"}})";
    struct Case {
        std::string name;
        std::string key;
        AppProfile profile;
    };
    // JSON has no spelling for NaN or infinity, and its text must be valid UTF-8. The text rows
    // use a byte that UTF-8 never allows (FF), a lead byte with nothing after it (C3) and an
    // overlong form (C0 AF), spread over appName, bundleIdentifier and key so that each of them is
    // checked.
    const std::vector<Case> cases = {
        {"NaN x of previous", "com.a", makeProfile("com.a", "A", RelativePoint{nan, 0.5})},
        {"+infinity y of next", "com.a",
         makeProfile("com.a", "A", std::nullopt, RelativePoint{0.5, inf})},
        {"-infinity beside a good point", "com.z",
         makeProfile("com.z", "Z", RelativePoint{0.5, 0.5}, RelativePoint{-inf, 0.5})},
        {"appName not valid UTF-8", "com.z", makeProfile("com.z", "Z\xFF")},
        {"bundleIdentifier not valid UTF-8", "com.z", makeProfile("com.z\xC3", "Z")},
        {"key not valid UTF-8", "com.z\xC0\xAF", makeProfile("com.z", "Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Encodes the entry alone, so a failure here points to the encoder and a failure further
        // down to how save() handles the refusal.
        EXPECT_FALSE(encodeProfileTable(ProfileTable{{c.key, c.profile}}).has_value());

        SimDesktop sim;
        sim.setStoredData(kKey, before);
        ProfileStore store(sim);
        store.profiles[c.key] = c.profile;
        store.save();
        // Zero attempts, not a failed one: the table is encoded completely before the preferences
        // are touched.
        EXPECT_EQ(sim.counters.preferenceWrites, 0);
        EXPECT_EQ(sim.storedData(kKey), before);
        // Memory keeps the unencodable entry as it was put there.
        ASSERT_EQ(store.profiles.count(c.key), 1u);
        // Members are compared one at a time, and points only by presence, because NaN is not
        // equal to itself and comparing whole profiles would fail even for an untouched entry.
        EXPECT_EQ(store.profiles.at(c.key).appName, c.profile.appName);
        EXPECT_EQ(store.profiles.at(c.key).previous.has_value(), c.profile.previous.has_value());
        EXPECT_EQ(store.profiles.at(c.key).next.has_value(), c.profile.next.has_value());

        // Once the entry is gone, the next save writes the whole table as it then stands.
        store.profiles.erase(c.key);
        // In the com.a rows the erase above also removes the profile that was loaded, so
        // afterwards the table holds com.fixed alone. In the com.z rows com.a is still there and
        // is saved along with it.
        store.profiles["com.fixed"] = makeProfile("com.fixed", "Fixed", RelativePoint{0.5, 0.5});
        store.save();
        // The counter was still zero after the refused save, so this one write belongs to the
        // second save().
        EXPECT_EQ(sim.counters.preferenceWrites, 1);
        const auto stored = sim.storedData(kKey);
        ASSERT_TRUE(stored.has_value());
        // Decodes the stored bytes and compares them with memory, which works for each row without
        // spelling out its expected text. An empty optional would compare unequal and fail.
        EXPECT_EQ(decodeProfileTable(*stored), store.profiles);
    }
}

// Unlike the refused tables above, this table encodes well and it is the write itself that fails.
TEST(ProfileStoreSaveTest, AFailedWriteLeavesThePreviousValueWhole) {
    SimDesktop sim;
    const std::string before = R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"}})";
    sim.setStoredData(kKey, before);
    ProfileStore store(sim);
    store.profiles["com.b"] = makeProfile("com.b", "B", RelativePoint{0.5, 0.5});

    sim.preferenceWritesFail = true;
    store.save();
    // The counter counts attempts, so a failed write is included. That distinguishes this case
    // from an unencodable table, where it stays at zero.
    EXPECT_EQ(sim.counters.preferenceWrites, 1);
    EXPECT_EQ(sim.storedData(kKey), before);
    // The profile added before the failure is still in memory, so nothing has to be entered again.
    EXPECT_TRUE(store.profile("com.b"));

    sim.preferenceWritesFail = false;
    // Calling save() again is the whole retry: it writes the complete table each time, so there is
    // no record of unsaved changes to restore first.
    store.save();
    EXPECT_EQ(
        sim.storedData(kKey),
        R"({"com.a":{"appName":"A","bundleIdentifier":"com.a"},)"
        R"("com.b":{"appName":"B","bundleIdentifier":"com.b","previous":{"x":0.5,"y":0.5}}})");
}

// ----- round trip -------------------------------------------------------------------------------

bool sameBits(double a, double b) {
    // The == operator would be too lenient here, since it calls -0.0 and 0.0 equal; their bit
    // patterns differ in the sign bit. It would also call a NaN different from itself.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// Compares x and y by their bits. Teachings are not looked at, so a caller that cares about them
// has to compare the points as well.
void expectSamePoint(const std::optional<RelativePoint>& actual,
                     const std::optional<RelativePoint>& expected) {
    // ASSERT returns from this helper only and the calling test carries on. It has to come first,
    // because the lines below dereference both optionals.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected) return;
    // The printed values are rounded to six digits, so a last-bit difference can read "1 vs 1";
    // the bits in the caller's trace tell such values apart.
    EXPECT_TRUE(sameBits(actual->x, expected->x)) << actual->x << " vs " << expected->x;
    EXPECT_TRUE(sameBits(actual->y, expected->y)) << actual->y << " vs " << expected->y;
}

// Saves the table through one store and loads it in a fresh one, as at the next launch.
ProfileTable saveAndReload(const ProfileTable& table) {
    // Both stores share this one desktop, so the saved value is all that can pass from the first
    // to the second.
    SimDesktop sim;
    {
        // The first store is gone before the second is constructed, so the result cannot come from
        // anything it kept in memory.
        ProfileStore store(sim);
        store.profiles = table;
        store.save();
    }
    // If save() refused the table, nothing was stored and this returns an empty table. Callers
    // therefore check the contents and do not assume that their profiles came back.
    return ProfileStore(sim).profiles;
}

TEST(ProfileStoreRoundTripTest, AwkwardDoublesComeBackBitExact) {
    // Values that a careless number format would damage: the smallest subnormal, both ends of the
    // normal range, negative zero, and the direct neighbours of 1.0, which 15 significant digits
    // would turn into 1. The sum 0.1 + 0.2 needs 17 digits, 0.30000000000000004, to stay distinct
    // from 0.3.
    const std::vector<double> values = {
        0.1,
        1.0 / 3.0,
        0.1 + 0.2,
        5e-324,
        -0.0,
        0.0,
        std::numeric_limits<double>::min(),
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        std::nextafter(1.0, 2.0),
        std::nextafter(1.0, 0.0),
        9007199254740993.0,  // 2^53 + 1 rounds to 2^53
        1e21,
        1e-7,
        123456789012345680000.0,
        -1.5e300,
    };
    for (double value : values) {
        // The decimal form is rounded when printed, so the bits are added to identify the exact
        // value.
        SCOPED_TRACE(testing::Message() << "value " << value << " (bits "
                                        << std::bit_cast<std::uint64_t>(value) << ")");
        // The value goes into x of one point and its negation into y of the other, so both signs
        // and both coordinates are covered. Negating 0.0 gives -0.0, so each zero row tests both
        // zeros.
        const ProfileTable table = {{"com.a", makeProfile("com.a", "A", RelativePoint{value, 0.5},
                                                          RelativePoint{0.5, -value})}};
        const ProfileTable loaded = saveAndReload(table);
        // at() throws for a missing key, so an entry that was lost in saving is reported here as
        // an ordinary failure.
        ASSERT_EQ(loaded.count("com.a"), 1u);
        expectSamePoint(loaded.at("com.a").previous, table.at("com.a").previous);
        expectSamePoint(loaded.at("com.a").next, table.at("com.a").next);
    }
}

// Random text: JSON-significant characters, control characters (NUL included) and multi-byte
// UTF-8, always whole code points so the text stays valid UTF-8.
std::string randomText(std::mt19937_64& random) {
    static const std::vector<std::string> pieces = {"a",
                                                    "Z",
                                                    "0",
                                                    ".",
                                                    " ",
                                                    "\"",
                                                    "\\",
                                                    "/",
                                                    "\t",
                                                    "\n",
                                                    std::string(1, '\0'),
                                                    "\x1F",
                                                    "\x7F",
                                                    "\xC3\x96",
                                                    "\xC4\xB0",
                                                    "\xE2\x80\xA8",
                                                    "\xEF\xBF\xBF",
                                                    "\xF0\x9F\x93\x96",
                                                    "\\u0000",
                                                    "{}",
                                                    "[",
                                                    ":"};
    std::string text;
    // Between 0 and 11 pieces, so empty text occurs too. The byte length can be greater, since
    // some pieces hold several bytes.
    const auto length = random() % 12;
    // Whole pieces are joined, not single bytes; random bytes would often be invalid UTF-8, and
    // the encoder would refuse the table.
    for (std::uint64_t i = 0; i < length; ++i)
        text += pieces[random() % pieces.size()];
    return text;
}

// Three equally likely sources, because random bits alone would nearly always give huge or tiny
// values and hardly ever a fraction that a real point would have.
double randomCoordinate(std::mt19937_64& random) {
    switch (random() % 3) {
        case 0:  // a taught point
            return std::uniform_real_distribution<double>(0.0, 1.0)(random);
        case 1:  // a round fraction
            // The remainder runs from 0 to 1000, so both 0.0 and 1.0 can occur; 333 gives 0.333.
            return static_cast<double>(random() % 1001) / 1000.0;
        default:  // any finite double, by its bits
            for (;;) {
                // Takes the 64 random bits as a double. A pattern with all exponent bits set is
                // infinity or NaN, about one in 2048, and is drawn again, because such a value
                // would make save() refuse the whole table.
                const double value = std::bit_cast<double>(random());
                if (std::isfinite(value)) return value;
            }
    }
}

std::optional<RelativePoint> randomPoint(std::mt19937_64& random) {
    // About one point in three is left unset, so profiles with both points, one or none all turn
    // up over the rounds.
    if (random() % 3 == 0) return std::nullopt;
    const double x = randomCoordinate(random);
    // No teachings are set, so the random tables exercise the fractions alone; stored teachings
    // are covered by the readable cases above.
    return RelativePoint{x, randomCoordinate(random)};
}

TEST(ProfileStoreRoundTripTest, RandomTablesComeBackUnchanged) {
    // The fixed seed makes a failing round come back on the next run with the same standard
    // library. Across libraries the tables may differ, since the standard does not fix the
    // algorithm of uniform_real_distribution.
    std::mt19937_64 random(20240611);
    for (int round = 0; round < 300; ++round) {
        ProfileTable table;
        // From 0 to 7 entries; a size of 0 sends an empty table through the round trip.
        const auto size = random() % 8;
        for (std::uint64_t i = 0; i < size; ++i) {
            AppProfile profile;
            profile.bundleIdentifier = randomText(random);
            profile.appName = randomText(random);
            profile.previous = randomPoint(random);
            profile.next = randomPoint(random);
            // Mostly keyed by the bundle identifier, as the agent stores them; sometimes not.
            std::string key = random() % 4 == 0 ? randomText(random) : profile.bundleIdentifier;
            // Two entries can draw the same key, such as the empty text, and the later one then
            // replaces the earlier. The table may therefore hold fewer entries than size.
            table[std::move(key)] = std::move(profile);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        const ProfileTable loaded = saveAndReload(table);
        // ASSERT ends the test at the first bad round, and the trace names that round. It also
        // guarantees that the key lookups below find their entries.
        ASSERT_EQ(loaded, table);
        for (const auto& [key, profile] : table) {
            // The comparison above uses ==, which would accept -0.0 in place of 0.0, so the
            // coordinates are checked once more by their bits.
            expectSamePoint(loaded.at(key).previous, profile.previous);
            expectSamePoint(loaded.at(key).next, profile.next);
        }
    }
}

}  // namespace
}  // namespace lumart
