// Texts that come from other processes (an application's bundle identifier and name) made safe
// to store: the stored table is UTF-8 JSON, and one ill-formed text would make the whole table
// unwritable.
#pragma once

#include <string>
#include <string_view>

namespace lumart {

// `text` itself when it is well-formed UTF-8; otherwise a copy with each ill-formed sequence
// replaced by U+FFFD, the way decoders that follow the Unicode standard's advice do.
std::string validUtf8(std::string text);

}  // namespace lumart
