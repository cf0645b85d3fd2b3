#pragma once
// UTF-8 and UTF-32 to and from UTF-16, for the wide-character Windows API. Invalid input (bad
// UTF-8, lone surrogates, code points past U+10FFFF) becomes U+FFFD instead of failing.

#include <string>
#include <string_view>

namespace tavrel::platform::win32 {

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// The UTF-16 units of one code point: one, or a surrogate pair.
std::u16string code_point_to_utf16(char32_t c);

}  // namespace tavrel::platform::win32
