#pragma once
// Everything Tavrel keeps between runs: the category list, the two archive lists and the
// settings. The fields carry their file names.

#include <optional>
#include <string>

#include "model/records.h"

namespace tavrel {

inline constexpr int DEFAULT_WIDTH = 720;
inline constexpr int DEFAULT_HEIGHT = 780;
inline constexpr int DEFAULT_X = 100;
inline constexpr int DEFAULT_Y = 100;

// The settings' defaults come from the table of settings (model/settings.h).
struct AppState {
    AppState();

    Json data = Json::array();
    Json archived_categories = Json::array();
    Json archived_snippets = Json::array();

    bool dark_mode;
    bool always_on_top;
    bool lock_window_size;
    Json pin_corner;
    int window_width;
    int window_height;
    int window_x;
    int window_y;
    int selected_tab_index;
    std::string credentials_pin;
    std::string button_size;
    bool start_minimized;
    bool unlock_credentials_on_start;
    // The summon key as stored; none when the file does not name one (the default applies and
    // nothing is written).
    std::optional<std::string> palette_hotkey;
};

}  // namespace tavrel
