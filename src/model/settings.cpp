/*
 * Moves settings between AppState and JSON through rows of plain function pointers: reset writes
 * the default, read takes a JSON value, write gives one back. Two templates build the rows that
 * differ only in field and default; the rest spell out their own lambdas. Read functions report no
 * error: pin_corner keeps the value as given, and the others turn an unusable one into a default
 * or, for flags, a truth value. The AppState constructor resets through the same table, so reading
 * starts from a complete state.
 */
#include "model/settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "model/vocabulary.h"

namespace tavrel {

namespace {

// The range tests come before the cast because converting an out-of-range floating value to int is
// undefined. 3000000000 gives 2147483647, and infinities clamp the same way. NaN would pass both
// tests, so callers must filter it out first.
int clamp_to_int(long double v) {
    constexpr long double lo = std::numeric_limits<int>::min();
    constexpr long double hi = std::numeric_limits<int>::max();
    if (v < lo)
        return std::numeric_limits<int>::min();
    if (v > hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Whole number in decimal digits with optional sign and surrounding white space.
std::optional<long double> parse_int_text(const std::string& s) {
    // i and n close in on the text from both ends; the digits are then read between them. " -42 "
    // loses its spaces, sets neg, builds 4 and then 42, and returns -42.
    std::size_t i = 0, n = s.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (i < n && space(s[i]))
        ++i;
    while (n > i && space(s[n - 1]))
        --n;
    if (i == n)
        return std::nullopt;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    // A sign with no digits after it is no number.
    if (i == n)
        return std::nullopt;
    // Summing in long double lets a very long run of digits lose precision or reach infinity
    // instead of overflowing an integer; the caller clamps afterwards.
    long double value = 0;
    for (; i < n; ++i) {
        // One foreign character refuses the whole text, so "12.5" and "1 2" give nothing rather
        // than 12 or 1.
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return neg ? -value : value;
}

// An integer is turned into its decimal text, so 1234 and "1234" read as the same PIN. Text is
// kept exactly, leading zeros included.
std::string read_pin(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    // 0 means no PIN, like null, false and "".
    if (v.is_number_integer())
        return v == 0 ? std::string() : v.dump();
    // A float, true, an array or an object is no usable PIN: read as no PIN.
    return {};
}

// A flag: any value read by its truth.
template <bool AppState::*field, bool fallback>
Setting flag(const char* name) {
    // Field and fallback are template arguments because a lambda that captured them could not
    // convert to the function pointers in Setting. Only the name pointer is stored, so pass a
    // string literal.
    return {
        name,
        ChangeKind::Data,
        [](AppState& s) { s.*field = fallback; },
        [](AppState& s, const Json& v) { s.*field = truth(v); },
        [](const AppState& s, int) { return Json(s.*field); },
    };
}

// A whole number of the window's place or size: anything unreadable gives the default.
template <int AppState::*field, int fallback>
Setting view_number(const char* name) {
    return {
        name,
        ChangeKind::View,
        [](AppState& s) { s.*field = fallback; },
        [](AppState& s, const Json& v) { s.*field = read_int(v).value_or(fallback); },
        [](const AppState& s, int) { return Json(s.*field); },
    };
}

// Keep the 14 equal to the number of rows. One row too many does not compile; one too few leaves a
// row of null pointers that reset_settings would call.
const std::array<Setting, 14> TABLE = {
    flag<&AppState::dark_mode, true>("dark_mode"),
    flag<&AppState::always_on_top, true>("always_on_top"),
    flag<&AppState::lock_window_size, false>("lock_window_size"),
    Setting{
        "pin_corner",
        ChangeKind::Data,
        [](AppState& s) { s.pin_corner = nullptr; },
        [](AppState& s, const Json& v) { s.pin_corner = v; },
        [](const AppState& s, int) { return s.pin_corner; },
    },
    view_number<&AppState::window_width, DEFAULT_WIDTH>("window_width"),
    view_number<&AppState::window_height, DEFAULT_HEIGHT>("window_height"),
    view_number<&AppState::window_x, DEFAULT_X>("window_x"),
    view_number<&AppState::window_y, DEFAULT_Y>("window_y"),
    Setting{
        "selected_tab_index",
        ChangeKind::View,
        [](AppState& s) { s.selected_tab_index = 0; },
        [](AppState& s, const Json& v) { s.selected_tab_index = read_int(v).value_or(0); },
        // The tab shown when the file is written, not the one it was read with.
        [](const AppState&, int selected_tab) { return Json(selected_tab); },
    },
    Setting{
        "credentials_pin",
        ChangeKind::Data,
        [](AppState& s) { s.credentials_pin.clear(); },
        [](AppState& s, const Json& v) { s.credentials_pin = read_pin(v); },
        [](const AppState& s, int) { return Json(s.credentials_pin); },
    },
    Setting{
        "button_size",
        ChangeKind::Data,
        [](AppState& s) { s.button_size = std::string(BUTTON_NORMAL); },
        [](AppState& s, const Json& v) {
            // The type test must come first, since get throws on a non-string. The match is exact:
            // "large" is kept, while "Large" becomes "normal".
            s.button_size = v.is_string() && is_button_size(v.get<std::string>())
                                ? v.get<std::string>()
                                : std::string(BUTTON_NORMAL);
        },
        [](const AppState& s, int) { return Json(s.button_size); },
    },
    flag<&AppState::start_minimized, false>("start_minimized"),
    flag<&AppState::unlock_credentials_on_start, false>("unlock_credentials_on_start"),
    // Written only once it was stored or set: files without it stay as they were.
    Setting{
        "palette_hotkey",
        ChangeKind::Data,
        [](AppState& s) { s.palette_hotkey.reset(); },
        [](AppState& s, const Json& v) {
            // The optional holds three states: text is a chosen key, an empty string is off, and
            // no value means the default applies.
            if (v.is_string())
                s.palette_hotkey = v.get<std::string>();
            else if (v.is_null())
                s.palette_hotkey = std::string();  // off
            else
                s.palette_hotkey.reset();  // anything else: the default
        },
        [](const AppState& s, int) {
            return s.palette_hotkey ? Json(*s.palette_hotkey) : Json(Json::value_t::discarded);
        },
    },
};

}  // namespace

// Integers are tested before floats, booleans and text, and whatever matches no branch gives
// nothing, leaving the fallback to the caller.
std::optional<int> read_int(const Json& v) {
    if (v.is_number_integer()) {
        // Unsigned values are fetched as unsigned, because one above the signed range would turn
        // negative: 18446744073709551615 must clamp to the largest int, not read as -1.
        if (v.is_number_unsigned())
            return clamp_to_int(static_cast<long double>(v.get<unsigned long long>()));
        return clamp_to_int(static_cast<long double>(v.get<long long>()));
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        // Fractions are cut toward zero, so 1.9 gives 1 and -1.9 gives -1. Text differs: "1.9" is
        // refused by parse_int_text.
        return clamp_to_int(std::trunc(static_cast<long double>(d)));
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        if (auto parsed = parse_int_text(v.get<std::string>()))
            return clamp_to_int(*parsed);
    }
    return std::nullopt;
}

std::span<const Setting> settings() {
    return TABLE;
}

// Compares the characters of the name, case included. The pointer leads into the static table, so
// it stays valid and must not be deleted.
const Setting* find_setting(std::string_view key) {
    const auto it =
        std::find_if(TABLE.begin(), TABLE.end(), [key](const Setting& s) { return key == s.name; });
    return it == TABLE.end() ? nullptr : &*it;
}

std::string palette_hotkey_of(const AppState& state) {
    return state.palette_hotkey.value_or(DEFAULT_PALETTE_HOTKEY);
}

void reset_settings(AppState& state) {
    for (const Setting& s : TABLE)
        s.reset(state);
}

// Defaults go in before any read, so a key absent from the file keeps its default.
AppState::AppState() {
    reset_settings(*this);
}

}  // namespace tavrel
