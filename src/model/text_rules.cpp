#include "model/text_rules.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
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
    // The C functions with the root locale (""): the mapping of the root locale's string class,
    // final sigma included, without starting the locale service, which costs every start some
    // hundreds of KiB. Invalid UTF-8 becomes U+FFFD, as in that class.
    UErrorCode err = U_ZERO_ERROR;
    std::u16string wide(text.size(), u'\0');  // never more code units than bytes
    int32_t wide_len = 0;
    u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_len, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err))
        return std::string(text);
    // Lower case may grow a text (a dotted capital I becomes two code units): ask, then make room.
    std::u16string lower(static_cast<std::size_t>(wide_len), u'\0');
    int32_t lower_len = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                     wide_len, "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        lower.resize(static_cast<std::size_t>(lower_len));
        lower_len = u_strToLower(lower.data(), lower_len, wide.data(), wide_len, "", &err);
    }
    if (U_FAILURE(err))
        return std::string(text);
    std::string out(static_cast<std::size_t>(lower_len) * 3, '\0');  // at most 3 bytes a unit
    int32_t out_len = 0;
    err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &out_len, lower.data(),
                       lower_len, 0xFFFD, nullptr, &err);
    if (U_FAILURE(err))
        return std::string(text);
    out.resize(static_cast<std::size_t>(out_len));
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
