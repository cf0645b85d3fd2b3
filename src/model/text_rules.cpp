#include "model/text_rules.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tavrel {

namespace {

// Decodes the code point at i, advancing i; invalid input yields U+FFFD and one byte.
UChar32 next_cp(std::string_view s, int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<int32_t>(s.size()), c);
    return c < 0 ? 0xFFFD : c;
}

bool is_space(UChar32 c) {
    return u_isUWhiteSpace(c);
}

}  // namespace

std::string trim_text(std::string_view text) {
    int32_t n = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t i = begin;
        if (!is_space(next_cp(text, i)))
            break;
        begin = i;
    }
    int32_t end = n;
    while (end > begin) {
        int32_t i = end;
        UChar32 c;
        U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), begin, i, c);
        if (c < 0 || !is_space(c))
            break;
        end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lower_text(std::string_view text) {
    // Plain ASCII needs no ICU round trip; this keeps sorting 10k labels cheap.
    bool ascii = true;
    for (unsigned char ch : text) {
        if (ch >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string out(text);
        for (char& ch : out)
            if (ch >= 'A' && ch <= 'Z')
                ch = static_cast<char>(ch - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string strip_format_characters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    int32_t i = 0;
    const auto n = static_cast<int32_t>(text.size());
    while (i < n) {
        const int32_t start = i;
        const UChar32 c = next_cp(text, i);
        if (u_charType(c) != U_FORMAT_CHAR)
            out.append(text.substr(start, i - start));
    }
    return out;
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    int32_t i = 0;
    while (i < static_cast<int32_t>(text.size())) {
        next_cp(text, i);
        ++count;
    }
    return count;
}

std::u32string to_u32(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    int32_t i = 0;
    while (i < static_cast<int32_t>(text.size()))
        out.push_back(static_cast<char32_t>(next_cp(text, i)));
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        uint8_t buf[4];
        int32_t len = 0;
        UBool err = false;
        U8_APPEND(buf, len, 4, static_cast<UChar32>(c), err);
        if (err) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(reinterpret_cast<const char*>(buf), len);
        }
    }
    return out;
}

}  // namespace tavrel
