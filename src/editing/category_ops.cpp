// Category operations and the Archive Manager.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::add_category() {}
void TavrelApp::duplicate_category() {}
void TavrelApp::rename_category() {}
void TavrelApp::archive_current_category() {}
void TavrelApp::open_archive_manager() {}

}  // namespace tavrel
