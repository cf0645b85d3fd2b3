/*
 * Writes configuration copies and full backups where the user chooses, and brings either kind
 * back. Both backup commands ask for credentials access before opening a file chooser. The restore
 * commands describe their run in a Restore record, and restore() carries it out: a callback can
 * still stop the file functions before anything is replaced, and afterwards memory is reloaded
 * from disk. The Backup Manager reaches storage, dialogs and restore through this object, so a
 * restore started there takes the same path.
 */
#include "app/backup_commands.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "actions/dialogs.h"
#include "app/tavrel_app.h"
#include "exchange/backup_files.h"
#include "model/auto_backup.h"
#include "model/config.h"
#include "model/operations.h"
#include "views/main_window.h"

namespace tavrel {

namespace {

const FileFilter JSON_FILTER{QStringLiteral("JSON"), QStringLiteral("*.json")};
const FileFilter ZIP_FILTER{QStringLiteral("ZIP"), QStringLiteral("*.zip")};

// The PIN verifier a configuration file would bring once loaded; "" for none.
std::string pin_in_config(const QByteArray& bytes) {
    // Parsed into a throwaway state, so the running document stays untouched whatever the user
    // then answers about the PIN.
    AppState scratch;
    load_config_bytes(bytes, scratch);
    return scratch.credentials_pin;
}

}  // namespace

BackupCommands::BackupCommands(TavrelApp& app, Clock clock)
    : QObject(&app), app_(app), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("backup_commands"));
}

QWidget* BackupCommands::window() const {
    return app_.window();
}

void BackupCommands::backup_config() {
    // The copy takes in the whole configuration, so credentials among the archived snippets and
    // categories count here as much as the live ones.
    if (!app_.credentials().ensure_whole_config_access(
            holds_credentials(app_.document().data(), app_.document().archived_snippets(),
                              app_.document().archived_categories())))
        return;
    // Saving first leaves fresh automatic backups even when the chooser is cancelled.
    app_.config_store().save();
    // Read before the chooser opens: the suggested name carries the time the command began, not
    // the time the user confirmed.
    const QDateTime now = clock_();
    std::optional<QString> target = app_.dialogs().save_file(
        window(), manual_backup_suggested_name(now), JSON_FILTER, QStringLiteral("json"));
    if (!target)
        return;
    // Works from storage, not from the document in memory, so it relies on the save above for the
    // latest state.
    IoResult written = write_manual_backup(app_.storage(), *target);
    if (!written) {
        // A backup that silently did not happen is worse than none.
        app_.set_status(QStringLiteral("Backup failed: %1").arg(written.error));
        return;
    }
    app_.set_status(QStringLiteral("Backup created"));
}

void BackupCommands::restore_config() {
    std::optional<QString> chosen = app_.dialogs().open_file(window(), JSON_FILTER);
    if (!chosen)
        return;
    restore({*chosen, Source::ConfigFile, window(), true, QStringLiteral("Error"),
             QStringLiteral("Could not restore file:\n%1"), QStringLiteral("Backup restored")});
}

bool BackupCommands::restore_backup(const QString& path, QWidget* owner) {
    // The window state is left alone here, and the PIN prompt and error box belong to the given
    // owner rather than to the main window.
    return restore({path, Source::ConfigFile, owner, false, QStringLiteral("Restore Error"),
                    QStringLiteral("Could not restore backup:\n%1"),
                    QStringLiteral("Backup restored from manager")});
}

void BackupCommands::full_backup_everything() {
    if (!app_.credentials().ensure_whole_config_access(
            holds_credentials(app_.document().data(), app_.document().archived_snippets(),
                              app_.document().archived_categories())))
        return;
    const QDateTime started = clock_();
    std::optional<QString> target = app_.dialogs().save_file(
        window(), full_backup_suggested_name(started), ZIP_FILTER, QStringLiteral("zip"));
    if (!target)
        return;
    // Saved only after a target is chosen, unlike in backup_config(): cancelling this chooser
    // writes nothing.
    app_.config_store().save();
    // Two times go in. If the command starts at 10:00 and the chooser is confirmed at 10:02,
    // file_stamp gets 10:00 and the last argument is 10:02.
    IoResult written = write_full_backup(app_.storage(), *target, file_stamp(started), clock_());
    if (!written) {
        app_.dialogs().error(window(), QStringLiteral("Full Backup Error"), written.error);
        return;
    }
    app_.set_status(QStringLiteral("Full backup created"));
}

void BackupCommands::restore_full_backup() {
    std::optional<QString> chosen = app_.dialogs().open_file(window(), ZIP_FILTER);
    if (!chosen)
        return;
    if (!app_.dialogs().ask_yes_no(
            window(), QStringLiteral("Restore Full Backup"),
            QStringLiteral(
                "This will replace your current config and restore saved backups. Continue?")))
        return;
    restore({*chosen, Source::FullBackup, window(), false,
             QStringLiteral("Restore Full Backup Error"), QStringLiteral("%1"),
             QStringLiteral("Full backup restored")});
}

bool BackupCommands::restore(const Restore& how) {
    // Runs once the file is known to be usable and before anything is replaced.
    bool pin_refused = false;
    // A null config skips the PIN question, but the current state is still kept. A refused PIN
    // returns before that copy is made.
    const auto before_replacing = [&](const QByteArray* config) -> IoResult {
        if (config &&
            !app_.credentials().confirm_pin_replacement(pin_in_config(*config), how.owner)) {
            // A refusal and a failed write both come back as a failed IoResult; this flag tells
            // them apart, so that a refusal gets no second message.
            pin_refused = true;
            return IoResult::failure(
                QStringLiteral("the current Credentials PIN was not confirmed"));
        }
        // The file as it is: every change is saved as it happens, and a restore saves nothing.
        return keep_config_before_restore(app_.storage(), clock_());
    };
    // Kept apart from the result because a run can fail after the configuration was replaced. With
    // written false and config_replaced true, memory is reloaded first and the error box follows.
    bool config_replaced = false;
    const IoResult written =
        how.source == Source::FullBackup
            ? restore_full_backup_files(app_.storage(), how.path, before_replacing,
                                        &config_replaced)
            : restore_config_copy(app_.storage(), how.path, before_replacing, &config_replaced);
    // Whatever is on disk now is what memory must hold, or the next save would write the state
    // from before the restore back over it.
    if (written || config_replaced)
        reload(how.apply_window);
    if (pin_refused)
        return false;  // the PIN prompt has said why; nothing was replaced
    if (!written) {
        app_.dialogs().error(how.owner, how.error_title, how.error_text.arg(written.error));
        return false;
    }
    app_.set_status(how.done_status);
    return true;
}

void BackupCommands::reload(bool apply_window) {
    // Must come first: the steps below read the tab index, theme, corner and geometry from the
    // newly loaded document.
    app_.load_config();
    if (apply_window) {
        app_.placement().apply_topmost();
        app_.placement().apply_size_lock();
    }
    app_.refresh_more_menu();
    app_.refresh_tabs(app_.document().selected_tab_index());
    app_.apply_theme();
    if (apply_window)
        // The controls measure widgets that the rebuild has only just laid out.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    app_.update_category_controls();
    if (!apply_window)
        return;
    // A pinned corner wins over the saved geometry, which is applied only when no corner is set.
    if (truth(app_.document().pin_corner()))
        app_.move_to_corner(app_.document().pin_corner(), false);
    else
        app_.placement().apply_geometry_string();
}

void BackupCommands::open_backup_manager() {
    auto* manager = new BackupManager(window(), *this, app_.document().dark_mode());
    // The dialog can be deleted while this object lives on; the QPointer then becomes null by
    // itself.
    backup_manager_ = manager;
    manager->show();
}

const Storage& BackupCommands::backup_storage() {
    return app_.storage();
}

Dialogs& BackupCommands::backup_dialogs() {
    return app_.dialogs();
}

bool BackupCommands::open_in_file_browser(const QString& folder) {
    // An empty open_folder_ means no replacement was set, and the desktop's own handler is used.
    if (open_folder_)
        return open_folder_(folder);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace tavrel
