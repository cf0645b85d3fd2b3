// The credentials lock.

#include "app/tavrel_app.h"

namespace tavrel {

bool TavrelApp::ensure_credentials_access(const std::string&) { return true; }
bool TavrelApp::prompt_unlock_credentials() { return false; }
void TavrelApp::set_credentials_pin() {}
void TavrelApp::toggle_credentials_lock() {}
void TavrelApp::toggle_unlock_credentials_on_start() {}
void TavrelApp::reveal_credentials_temporarily(const std::string&) {}

}  // namespace tavrel
