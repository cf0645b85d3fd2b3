// Exporting and importing category, snippet and bundle files.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::export_current_category() {}
void TavrelApp::import_category() {}
void TavrelApp::export_selected_snippet() {}
void TavrelApp::export_one_snippet(int, int) {}
void TavrelApp::import_snippet_to_current_category() {}
void TavrelApp::export_bundle() {}
void TavrelApp::import_bundle() {}

}  // namespace tavrel
