// Switching between portable and profile storage.

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/storage_switch.h"

namespace tavrel {

void TavrelApp::toggle_storage_mode() {
    const bool to_portable = storage().using_profile_mode();
    IoResult result = switch_storage_mode(storage());
    if (!result) {
        dialogs().error(root, QStringLiteral("Storage Mode Error"), result.error);
        return;
    }
    set_status(to_portable ? QStringLiteral("Switched to portable mode. Restart app to fully apply.")
                           : QStringLiteral("Switched to profile mode. Restart app to fully apply."));
    refresh_more_menu();
    update_storage_ui();
}

}  // namespace tavrel
