#pragma once
// The settings of the configuration file, each declared once: its key, whether it only says
// how the window is shown (view) or is part of the user's data, its default, how the file's
// value is read and how it is written. The defaults, the reader, the writer and the decision
// whether a change touched the data all come from this one table.

#include <span>

#include "model/app_state.h"

namespace tavrel {

enum class ChangeKind {
    Data,  // anything worth a dated copy
    View,  // only where the window is and which tab is shown
};

struct Setting {
    const char* name;
    ChangeKind kind;
    void (*reset)(AppState& state);                    // the default
    void (*read)(AppState& state, const Json& value);  // the file's value, when the key is there
    // The value as written; selected_tab is the tab shown right now. A discarded value: the
    // key is not written at all.
    Json (*write)(const AppState& state, int selected_tab);
};

// In the order of the file.
std::span<const Setting> settings();
// The entry of key, or null.
const Setting* find_setting(std::string_view key);

inline constexpr const char* DEFAULT_PALETTE_HOTKEY = "Ctrl+Alt+Space";
// The summon key in effect: the stored one, or the default when none is stored; empty is off.
std::string palette_hotkey_of(const AppState& state);

// Every setting back to its default (the lists are left as they are).
void reset_settings(AppState& state);

// A whole number as the file may hold it (number, boolean or decimal text), clamped to int;
// nothing for anything else.
std::optional<int> read_int(const Json& value);

}  // namespace tavrel
