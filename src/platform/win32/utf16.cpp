/*
 * Both directions go through single code points: one is decoded from the input, checked, and
 * encoded for the other side. utf8_to_utf16 hands each result to code_point_to_utf16, while
 * utf16_to_utf8 joins surrogate pairs itself and uses append_utf8. Nothing is kept between calls,
 * and decoding goes on after a malformed sequence.
 */
#include "platform/win32/utf16.h"

namespace tavrel::platform::win32 {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool is_surrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Does not check c: the caller has already replaced lone surrogates, and a joined pair cannot
// exceed 0x10FFFF.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string code_point_to_utf16(char32_t c) {
    if (c > 0x10FFFF || is_surrogate(c))
        c = REPLACEMENT;
    if (c < 0x10000)
        return std::u16string(1, static_cast<char16_t>(c));
    // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its low ten bits 0xDE00.
    c -= 0x10000;
    return {static_cast<char16_t>(0xD800 + (c >> 10)), static_cast<char16_t>(0xDC00 + (c & 0x3FF))};
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    // Enough for any input: one to three bytes become one unit, four bytes become at most two.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int len = b < 0x80           ? 1
                  : (b >> 5) == 0x6  ? 2
                  : (b >> 4) == 0xE  ? 3
                  : (b >> 3) == 0x1E ? 4
                                     : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = len > 0;
        for (int k = 1; ok && k < len; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                ok = false;
                // For E2 82 41 the loop stops at k = 2, so E2 82 becomes one U+FFFD and the 'A' is
                // decoded next.
                len = k;  // resynchronise at the byte that broke the sequence
            } else {
                c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        // Overlong forms and surrogates are not valid UTF-8.
        if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000) ||
                   c > 0x10FFFF || is_surrogate(c))) {
            ok = false;
        }
        out += code_point_to_utf16(ok ? c : REPLACEMENT);
        // A byte that cannot start a sequence has len 0; stepping over it keeps the loop moving.
        i += len > 0 ? static_cast<std::size_t>(len) : 1;
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low half is already used up; without this it would be read again as a lone
            // surrogate.
            ++i;
        } else if (is_surrogate(c)) {
            c = REPLACEMENT;
        }
        append_utf8(out, c);
    }
    return out;
}

}  // namespace tavrel::platform::win32
