// The snippet editor's openers and the snippet menu's operations.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::add_snippet(int) {}
void TavrelApp::edit_snippet(int, int) {}
void TavrelApp::show_snippet_menu(const PointerEvent&, int, int) {}
void TavrelApp::duplicate_snippet(int, int) {}
void TavrelApp::toggle_favorite_snippet(int, int) {}
void TavrelApp::archive_snippet(int, int) {}
void TavrelApp::move_snippet_to_category(int, int, int) {}
void TavrelApp::remove_snippet(int) {}

}  // namespace tavrel
