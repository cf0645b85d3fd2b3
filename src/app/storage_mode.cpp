// Switching between portable and profile storage.

#include "actions/dialogs.h"
#include "app/single_instance.h"
#include "app/tavrel_app.h"
#include "model/storage_switch.h"
#include "views/main_window.h"

namespace tavrel {

void TavrelApp::toggle_storage_mode() {
    const bool to_portable = storage().using_profile_mode();
    // One running copy per location: the new one is claimed before anything changes.
    if (ctx.instance) {
        QString why;
        const QString target = to_portable ? storage().base_dir() : storage().appdata_dir();
        if (!ctx.instance->move_to(target, &why)) {
            dialogs().error(window_, QStringLiteral("Storage Mode Error"), why);
            return;
        }
    }
    IoResult result = switch_storage_mode(storage());
    if (ctx.instance)
        ctx.instance->move_to(storage().storage_dir());  // back, when the switch did not happen
    if (!result) {
        dialogs().error(window_, QStringLiteral("Storage Mode Error"), result.error);
        return;
    }
    QString status = to_portable
                         ? QStringLiteral("Switched to portable mode. Restart app to fully apply.")
                         : QStringLiteral("Switched to profile mode. Restart app to fully apply.");
    // A lock taken over there, or a hand-over that cannot reach this copy any more.
    if (ctx.instance && !ctx.instance->note().isEmpty())
        status += QStringLiteral(" %1").arg(ctx.instance->note());
    set_status(status);
    refresh_more_menu();
    window_->render_storage_mode(storage().using_profile_mode());
}

}  // namespace tavrel
