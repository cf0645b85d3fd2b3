// The storage mode switch, the Backup Manager, manual and full backups.

#include "app/tavrel_app.h"

namespace tavrel {

void TavrelApp::open_backup_manager() {}
void TavrelApp::backup_config() {}
void TavrelApp::restore_config() {}
void TavrelApp::full_backup_everything() {}
void TavrelApp::restore_full_backup() {}

}  // namespace tavrel
