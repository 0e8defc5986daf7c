#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fluxel {

// The bytes of the well-formed UTF-8 sequence at text[at]; 0 where none
// starts there (a stray continuation byte, an overlong form, a surrogate, a
// code point beyond U+10FFFF, a sequence cut short).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at);

// Well-formed UTF-8 throughout.
bool IsUtf8(std::string_view text);

// The text as a message quotes it, whole and on one line in any terminal:
// control characters other than the tab, and bytes that are no part of
// well-formed UTF-8, as \xNN; a backslash as \\.
std::string EscapedText(std::string_view text);

} // namespace fluxel
