#pragma once
// Text rules shared by every part of the program: Unicode trimming, full lower-casing,
// code-point counting. All texts are UTF-8.

#include <string>
#include <string_view>

namespace tavrel {

// Removes leading and trailing Unicode white space (the no-break space included).
std::string trim_text(std::string_view text);

// Full Unicode lower-case mapping (root locale, final sigma included).
std::string lower_text(std::string_view text);

// The text without its invisible format characters (Unicode category Cf: zero-width spaces and
// joiners, bidi marks, embeddings and isolates, the byte-order mark, tags...). For comparisons
// where a look-alike must count as the same text.
std::string strip_format_characters(std::string_view text);

// Number of Unicode code points; an invalid byte counts as one.
std::size_t code_point_count(std::string_view text);

// Decodes UTF-8 to code points; invalid sequences become U+FFFD.
std::u32string to_u32(std::string_view text);
std::string to_utf8(std::u32string_view text);

}  // namespace tavrel
