/*
 * Defines the strings that stand for modes, sort orders and sizes, and pairs each with its display
 * label for lookup in both directions. The is_ checks accept stored values, not labels. A new
 * value needs its constant, its table row and its check changed together, or lookup and validation
 * disagree.
 */
#pragma once
// Fixed vocabulary of the data: action modes, sort modes, button sizes, built-in names.

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace tavrel {

inline constexpr std::string_view ACTION_AUTOPASTE = "autopaste";
inline constexpr std::string_view ACTION_COPYONLY = "copyonly";

inline constexpr std::string_view SORT_MANUAL = "manual";
inline constexpr std::string_view SORT_FAVORITES = "favorites";
inline constexpr std::string_view SORT_ALPHA = "alpha";

// These texts are compared exactly when settings are read; after a change here, a file holding the
// old text would fall back to the normal size.
inline constexpr std::string_view BUTTON_SMALL = "small";
inline constexpr std::string_view BUTTON_NORMAL = "normal";
inline constexpr std::string_view BUTTON_LARGE = "large";

inline constexpr std::string_view TICKETS_NAME = "\U0001F3AB Tickets";
// U+FE0F asks for the emoji form of the preceding character. It is part of the string, so a name
// without it does not compare equal.
inline constexpr std::string_view EMAILS_NAME = "\u2709\uFE0F Emails";
inline constexpr std::string_view CREDENTIALS_NAME = "\U0001F510 Credentials";

inline constexpr int DEFAULT_BUTTONS = 10;

inline constexpr std::string_view AUTOPASTE_ICON = "\u2328\uFE0F";
inline constexpr std::string_view COPYONLY_ICON = "\U0001F4CB";

// Icon of an action mode; empty for a mode outside the map.
inline std::string_view mode_icon(std::string_view mode) {
    if (mode == ACTION_AUTOPASTE)
        return AUTOPASTE_ICON;
    if (mode == ACTION_COPYONLY)
        return COPYONLY_ICON;
    return {};
}

using LabelValue = std::pair<std::string_view, std::string_view>;

// Display label to stored value, in the order the drop-down lists offer them.
inline constexpr std::array<LabelValue, 3> SORT_LABEL_TO_VALUE{
    {{"Manual", SORT_MANUAL}, {"Favorites First", SORT_FAVORITES}, {"A to Z", SORT_ALPHA}}};
inline constexpr std::array<LabelValue, 3> SIZE_LABEL_TO_VALUE{
    {{"Small", BUTTON_SMALL}, {"Normal", BUTTON_NORMAL}, {"Large", BUTTON_LARGE}}};
inline constexpr std::array<LabelValue, 2> MODE_LABEL_TO_VALUE{
    {{"Auto Paste", ACTION_AUTOPASTE}, {"Copy Only", ACTION_COPYONLY}}};

// N is deduced, so tables of two and three rows share this code. In the size table "Large" gives
// "large", while "large" is no label and gives the fallback. The fallback is returned as a view,
// so its text must outlive the result.
template <std::size_t N>
std::string_view value_for_label(const std::array<LabelValue, N>& table, std::string_view label,
                                 std::string_view fallback) {
    for (const auto& [l, v] : table)
        if (l == label)
            return v;
    return fallback;
}

// The reverse search, with the same rule for the fallback: "alpha" in the sort table gives "A to
// Z".
template <std::size_t N>
std::string_view label_for_value(const std::array<LabelValue, N>& table, std::string_view value,
                                 std::string_view fallback) {
    for (const auto& [l, v] : table)
        if (v == value)
            return l;
    return fallback;
}

// Case matters and empty text is refused, as in the two checks below.
inline bool is_button_size(std::string_view v) {
    return v == BUTTON_SMALL || v == BUTTON_NORMAL || v == BUTTON_LARGE;
}
inline bool is_action_mode(std::string_view v) {
    return v == ACTION_AUTOPASTE || v == ACTION_COPYONLY;
}
inline bool is_sort_mode(std::string_view v) {
    return v == SORT_MANUAL || v == SORT_FAVORITES || v == SORT_ALPHA;
}

}  // namespace tavrel
