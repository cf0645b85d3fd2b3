// Always on top, corner pin, size lock and the tray icon.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::move_to_corner(const Json&, bool) {}
void TavrelApp::clear_pin_corner() {}
void TavrelApp::toggle_always_on_top() {}
void TavrelApp::toggle_lock_window_size() {}
void TavrelApp::toggle_start_minimized() {}
void TavrelApp::ensure_tray_icon() {}
void TavrelApp::hide_to_tray() {}
void TavrelApp::show_from_tray() {}
void TavrelApp::stop_tray_icon() {}

}  // namespace tavrel
