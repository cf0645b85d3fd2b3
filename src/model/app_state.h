#pragma once
// Everything Tavrel keeps between runs: the category list, the two archive lists and the
// settings. The application object derives from this, so the fields carry their file names.

#include <string>

#include "model/records.h"

namespace tavrel {

inline constexpr int DEFAULT_WIDTH = 720;
inline constexpr int DEFAULT_HEIGHT = 780;
inline constexpr int DEFAULT_X = 100;
inline constexpr int DEFAULT_Y = 100;

struct AppState {
    Json data = Json::array();
    Json archived_categories = Json::array();
    Json archived_snippets = Json::array();

    bool dark_mode = true;
    bool always_on_top = true;
    bool lock_window_size = false;
    Json pin_corner = nullptr;
    int window_width = DEFAULT_WIDTH;
    int window_height = DEFAULT_HEIGHT;
    int window_x = DEFAULT_X;
    int window_y = DEFAULT_Y;
    int selected_tab_index = 0;
    std::string credentials_pin;
    std::string button_size = "normal";
    bool start_minimized = false;
    bool unlock_credentials_on_start = false;
};

}  // namespace tavrel
