// Texts from other processes made storable: well-formed UTF-8 is kept byte for byte, each
// ill-formed sequence becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "profiles/utf8.h"

namespace lumart {

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachBadByte) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"com.example.reader", "com.example.reader"},
        {"Görsel Okur → ←", "Görsel Okur → ←"},
        {"\xF0\x9F\x93\x96 kitap", "\xF0\x9F\x93\x96 kitap"},  // a four-byte sequence
        {"G\xF6rsel", "G" + r + "rsel"},                       // Latin-1
        {"\xC3", r},                                           // cut short at the end
        {"\xC3(", r + "("},                                    // cut short in the middle
        {"\xC0\xAF", r + r},                                   // overlong
        {"\xE0\x80\xAF", r + r + r},                           // overlong, three bytes
        {"\xED\xA0\x80", r + r + r},                           // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                   // above U+10FFFF
        {"\xFF\xFE", r + r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is well-formed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(validUtf8(c.in), c.out) << "input: " << ::testing::PrintToString(c.in);
    }
}

}  // namespace lumart
