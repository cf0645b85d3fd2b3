// Search, the favourites bar and the favourite hotkeys.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::on_search_changed() {}
void TavrelApp::apply_search() {}
void TavrelApp::clear_search() {}
void TavrelApp::render_favorites_bar() {}
void TavrelApp::run_favorite_by_indices(int, int) {}
void TavrelApp::run_favorite_hotkey(int) {}

}  // namespace tavrel
