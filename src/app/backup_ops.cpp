// The Backup Manager, manual and full backups.

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "app/backup_manager.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "exchange/backup_files.h"
#include "model/auto_backup.h"
#include "model/config.h"

namespace tavrel {

namespace {

const FileFilter JSON_FILTER{QStringLiteral("JSON"), QStringLiteral("*.json")};
const FileFilter ZIP_FILTER{QStringLiteral("ZIP"), QStringLiteral("*.zip")};

// The PIN verifier a configuration file would bring once loaded; "" for none.
std::string pin_in_config(const QByteArray& bytes) {
    // The bytes go into a throwaway state, so the PIN they carry can be compared before the live
    // document or the file on disk changes.
    AppState scratch;
    load_config_bytes(bytes, scratch);
    return scratch.credentials_pin;
}

}  // namespace

// An empty string means the copy was made and anything else is the error text, the same convention
// as restore_config_file, so callers test isEmpty() before they go on.
QString TavrelApp::keep_state_before_restore() {
    // The file as it is: every change is saved as it happens, and a restore saves nothing.
    IoResult kept = keep_config_before_restore(storage(), ctx.clock());
    return kept ? QString() : kept.error;
}

// Four steps in a fixed order: read and check the chosen file, confirm the PIN, keep a copy of the
// present configuration, write. A failure returns its reason at once, so the write is reached only
// after the other three succeeded. Only the file changes here; the caller has to reload memory.
// pin_refused may be null and is set only on a refusal, so the caller must start it at false.
QString TavrelApp::restore_config_file(const QString& chosen, QWidget* owner, bool* pin_refused) {
    QString why;
    std::optional<QByteArray> bytes = read_restorable_config(storage(), chosen, &why);
    if (!bytes)
        return why;
    // The incoming PIN is handed over even when it is "", so a backup without a PIN goes through
    // the same check as one that brings another PIN.
    if (!confirm_pin_replacement(pin_in_config(*bytes), owner)) {
        if (pin_refused)
            *pin_refused = true;
        return QStringLiteral("the current Credentials PIN was not confirmed");
    }
    // This has to come before the write below, which replaces the very file being kept.
    if (QString kept = keep_state_before_restore(); !kept.isEmpty())
        return kept;
    // The bytes written are the ones already read and checked, not a second read of the chosen
    // file.
    const QString config = storage().get_config_path();
    if (IoResult written =
            write_file_atomic(config, *bytes, Flush::ToDisk, config_link_use(config));
        !written)
        return written.error;
    return {};
}

// Loading comes first because the menu texts, the tabs and the theme are all drawn from the
// document it fills. Unlike restore_config, no step here places the window or applies its topmost
// state and size lock.
void TavrelApp::reload_restored_config() {
    load_config();
    refresh_more_menu();
    refresh_tabs(doc_->selected_tab_index());
    apply_theme();
    update_category_controls();
}

void TavrelApp::open_backup_manager() {
    // This is a copy, because the manager below takes it by move and the member must still serve
    // the next opening.
    FolderOpener opener = open_folder_in_browser_;
    if (!opener)
        opener = [](const QString& folder) {
            return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        };
    auto* manager = new BackupManager(*this, std::move(opener));
    backup_manager_ = manager;
    manager->show();
}

void TavrelApp::backup_config() {
    // Asked before the save and the chooser, so a refusal stops the command before either has run.
    if (!ensure_whole_config_access())
        return;
    // Saving first leaves fresh automatic backups even when the chooser is cancelled.
    save_config();
    const QDateTime now = ctx.clock();
    std::optional<QString> target = dialogs().save_file(ui_.root, manual_backup_suggested_name(now),
                                                        JSON_FILTER, QStringLiteral("json"));
    if (!target)
        return;
    IoResult written = write_manual_backup(storage(), *target);
    if (!written) {
        // A backup that silently did not happen is worse than none.
        set_status(QStringLiteral("Backup failed: %1").arg(written.error));
        return;
    }
    set_status(QStringLiteral("Backup created"));
}

void TavrelApp::restore_config() {
    std::optional<QString> chosen = dialogs().open_file(ui_.root, JSON_FILTER);
    if (!chosen)
        return;
    // Declared outside the try, so that an error returned by the restore and one thrown by the
    // reload end in the same report below.
    QString failure;
    bool pin_refused = false;
    try {
        failure = restore_config_file(*chosen, ui_.root, &pin_refused);
        if (failure.isEmpty()) {
            load_config();
            apply_topmost();
            apply_size_lock();
            refresh_more_menu();
            refresh_tabs(doc_->selected_tab_index());
            apply_theme();
            // The controls measure widgets that the rebuild has only just laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            update_category_controls();
            // A pinned corner wins over the saved geometry. Both come after the layout pass above,
            // once the rebuilt controls have settled.
            if (truth(doc_->pin_corner()))
                move_to_corner(doc_->pin_corner(), false);
            else
                apply_geometry_string();
        }
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // Tested before the failure text, because a refusal fills that as well and would bring up a
    // second message.
    if (pin_refused)
        return;  // the PIN prompt has said why
    if (!failure.isEmpty()) {
        dialogs().error(ui_.root, QStringLiteral("Error"),
                        QStringLiteral("Could not restore file:\n%1").arg(failure));
        return;
    }
    set_status(QStringLiteral("Backup restored"));
}

void TavrelApp::full_backup_everything() {
    if (!ensure_whole_config_access())
        return;
    // One reading of the clock serves both the suggested name and the stamp passed on below, so
    // the two agree however long the chooser stays open.
    const QDateTime started = ctx.clock();
    std::optional<QString> target = dialogs().save_file(
        ui_.root, full_backup_suggested_name(started), ZIP_FILTER, QStringLiteral("zip"));
    if (!target)
        return;
    // Saved only after a target is chosen, unlike in backup_config, so cancelling the chooser
    // writes nothing.
    save_config();
    IoResult written = write_full_backup(storage(), *target, file_stamp(started), ctx.clock());
    if (!written) {
        dialogs().error(ui_.root, QStringLiteral("Full Backup Error"), written.error);
        return;
    }
    set_status(QStringLiteral("Full backup created"));
}

void TavrelApp::restore_full_backup() {
    std::optional<QString> chosen = dialogs().open_file(ui_.root, ZIP_FILTER);
    if (!chosen)
        return;
    if (!dialogs().ask_yes_no(
            ui_.root, QStringLiteral("Restore Full Backup"),
            QStringLiteral(
                "This will replace your current config and restore saved backups. Continue?")))
        return;
    QString failure;
    // Reported apart from the result: a restore that replaced the configuration and failed
    // afterwards still reloads memory below, and shows its error too.
    bool config_replaced = false;
    bool pin_refused = false;
    try {
        IoResult restored = restore_full_backup_files(
            storage(), *chosen,
            [this, &pin_refused](const QByteArray* config) -> IoResult {
                // A null config skips the PIN check, but the present state is still kept before
                // the restore goes on.
                if (config && !confirm_pin_replacement(pin_in_config(*config))) {
                    pin_refused = true;
                    return IoResult::failure(
                        QStringLiteral("the current Credentials PIN was not confirmed"));
                }
                if (QString kept = keep_state_before_restore(); !kept.isEmpty())
                    return IoResult::failure(kept);
                return {};
            },
            &config_replaced);
        if (!restored)
            failure = restored.error;
        // Whatever is on disk now is what memory must hold, or the next save would write the
        // state from before the restore back over it.
        if (restored || config_replaced)
            reload_restored_config();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (pin_refused)
        return;  // the PIN prompt has said why; nothing was replaced
    if (!failure.isEmpty()) {
        dialogs().error(ui_.root, QStringLiteral("Restore Full Backup Error"), failure);
        return;
    }
    set_status(QStringLiteral("Full backup restored"));
}

}  // namespace tavrel
