// The main window's signals, tied to the operations they ask for.

#include "app/backup_commands.h"
#include "app/exchange_commands.h"
#include "app/tavrel_app.h"
#include "model/operations.h"
#include "model/qt_text.h"
#include "model/records.h"
#include "model/vocabulary.h"

namespace tavrel {

// Call this once, after the window, the document and the click hold exist, since they are passed
// here as senders and receivers. Qt cannot recognise equal lambdas, so a second call would run
// each operation twice per signal. The other services are reached through this object only when a
// signal arrives.
void TavrelApp::connect_window() {
    MainWindow* w = window_;
    connect(w, &MainWindow::close_requested, this, [this] { on_window_close(); });
    connect(w, &MainWindow::geometry_changed, this, [this] { on_configure(); });
    connect(w, &MainWindow::left_unattended, this, [this] { gate_->close(); });
    connect(w, &MainWindow::tray_show_requested, this, [this] { show_from_tray(); });
    connect(w, &MainWindow::tray_exit_requested, this, [this] { exit_app(); });

    connect(w, &MainWindow::tab_changed, this, [this] { on_tab_changed(); });
    connect(w, &MainWindow::tab_jump_requested, this, [this](int i) { jump_to_tab(i); });
    connect(w, &MainWindow::search_changed, this, [this] { apply_search(); });
    connect(w, &MainWindow::mode_picked, this, [this](const QString& l) { on_mode_changed(l); });
    connect(w, &MainWindow::sort_picked, this, [this](const QString& l) { on_sort_changed(l); });
    connect(w, &MainWindow::size_picked, this, [this](const QString& l) { on_size_changed(l); });
    connect(w, &MainWindow::corner_picked, this,
            [this](const std::string& corner) { move_to_corner(corner, true); });
    connect(w, &MainWindow::favorite_activated, this,
            [this](int ci, int si) { run_favorite_by_indices(ci, si); });
    connect(w, &MainWindow::favorite_hotkey, this, [this](int n) { run_favorite_hotkey(n); });
    connect(w, &MainWindow::emergency_stop_requested, this, [this] { emergency_stop(); });

    // The board. A click runs a snippet like a favourite button (same checks, same path). A
    // key runs it at once; a mouse click that would type waits out the double-click interval,
    // and a second press (the editor's gesture) gives it up.
    connect(w, &MainWindow::snippet_activated, this, [this](int ci, int si) {
        // A mouse click still waiting is dropped first; otherwise its text would be typed after
        // the snippet the key has just run.
        click_hold_->cancel();
        run_favorite_by_indices(ci, si);
    });
    connect(w, &MainWindow::snippet_clicked, this, [this](int ci, int si) {
        // The indexes come from the board, so they are looked up again in the document; if no
        // snippet is found there, the click does nothing.
        const Json* found = snippet_at(doc_->data(), ci, si);
        if (!found)
            return;
        const Json& cat = doc_->data()[ci];
        // Copies, taken now: the held run types what was clicked, never what is there later.
        const std::string name = category_name(cat);
        const std::string mode = get_snippet_effective_mode(cat, *found);
        const std::string text = snippet_text(*found);
        // Copying types nothing, so it need not wait for a possible double click. The earlier held
        // click is still given up, or it would type after this copy.
        if (mode == ACTION_COPYONLY) {
            click_hold_->cancel();
            run_snippet_action(name, mode, text);
            return;
        }
        // The captures are copies, because the function runs after this handler has returned and
        // its locals are gone. With an interval of 400 ms, a click runs its snippet about 400 ms
        // later, unless a cancel comes first.
        click_hold_->hold([this, name, mode, text] { run_snippet_action(name, mode, text); });
    });
    // Whatever could change what the held click meant gives it up: another press on a board,
    // a changed snippet or category, another search, a window left alone (another tab: in
    // on_tab_changed).
    connect(w, &MainWindow::board_pressed, click_hold_, &ClickHold::cancel);
    // This signal has two receivers. apply_search() was connected earlier and runs first, as Qt
    // calls direct connections in the order they were made.
    connect(w, &MainWindow::search_changed, click_hold_, &ClickHold::cancel);
    // The same signal also closes the credentials gate, through the connection near the top.
    connect(w, &MainWindow::left_unattended, click_hold_, &ClickHold::cancel);
    // Only a change of the data itself counts. Other kinds leave the held click waiting, since
    // they do not alter the snippet it was made on.
    connect(doc_, &Document::changed, click_hold_, [this](ChangeKind kind) {
        if (kind == ChangeKind::Data)
            click_hold_->cancel();
    });
    connect(w, &MainWindow::search_ran_empty, this,
            [this] { set_status(QStringLiteral("No snippet on this board to run")); });
    connect(
        w, &MainWindow::snippet_menu_requested, this,
        [this](const PointerEvent& e, int ci, int si) { snippet_commands_->show_menu(e, ci, si); });
    connect(w, &MainWindow::snippet_edit_requested, this,
            [this](int ci, int si) { snippet_commands_->edit(ci, si); });
    connect(w, &MainWindow::snippet_add_requested, this,
            [this](int ci) { snippet_commands_->add(ci); });
    connect(w, &MainWindow::snippet_archive_requested, this,
            [this](int ci) { snippet_commands_->archive_last(ci); });
    connect(w, &MainWindow::snippet_drag_started, this, [this](int ci) {
        // Reordering works on storage order, which only the manual sort shows.
        if (doc_->switch_to_manual_sort(ci)) {
            update_category_controls();
            commit(QStringLiteral("Sort switched to Manual so you can drag to reorder"));
        }
    });
    connect(w, &MainWindow::snippet_dropped, this,
            [this](int from_cat, int from_snip, int to_cat, int to_snip) {
                // A refused move returns false and leaves the board and the status line alone.
                // After a successful one only the boards are redrawn, with the category the drag
                // came from in front; the tabs have not changed.
                if (doc_->reorder_snippet(from_cat, from_snip, to_cat, to_snip))
                    commit(QStringLiteral("Snippet reordered"), Redraw::Board, from_cat);
            });
    connect(w, &MainWindow::tab_dropped, this, [this](int from, int to) {
        // The test asks whether there is a value, not whether it is nonzero: a category moved to
        // position 0 still counts as moved and is committed. The order of the tabs has changed, so
        // they are rebuilt, and the returned index brings the moved one to the front.
        if (std::optional<int> moved = doc_->reorder_category(from, to))
            commit(QStringLiteral("Category reordered"), Redraw::Tabs, *moved);
    });

    connect(w, &MainWindow::command, this, [this](Command c) {
        // A command carries no index or name, so each operation finds its own target, such as the
        // category in front. There is no default branch on purpose of safety in upkeep: compilers
        // that check enum switches can then point out a new Command without a case, which would
        // otherwise do nothing here.
        switch (c) {
            case Command::ToggleTheme:
                toggle_theme();
                break;
            case Command::RenameCategory:
                category_commands_->rename_current();
                break;
            case Command::AddCategory:
                category_commands_->add();
                break;
            case Command::ArchiveCategory:
                category_commands_->archive_current();
                break;
            case Command::ClearPinCorner:
                clear_pin_corner();
                break;
            case Command::SetCredentialsPin:
                gate_->change_pin();
                break;
            case Command::ToggleCredentialsLock:
                gate_->toggle_lock();
                break;
            case Command::OpenBackupManager:
                backups_->open_backup_manager();
                break;
            case Command::Backup:
                backups_->backup_config();
                break;
            case Command::Restore:
                backups_->restore_config();
                break;
            case Command::DuplicateCategory:
                category_commands_->duplicate_current();
                break;
            case Command::ExportCategory:
                exchange_->export_current_category();
                break;
            case Command::ImportCategory:
                exchange_->import_category();
                break;
            case Command::ExportSelectedSnippet:
                exchange_->export_selected_snippet();
                break;
            case Command::ImportSnippet:
                exchange_->import_snippet_to_current_category();
                break;
            case Command::ExportBundle:
                exchange_->export_bundle();
                break;
            case Command::ImportBundle:
                exchange_->import_bundle();
                break;
            case Command::FullBackup:
                backups_->full_backup_everything();
                break;
            case Command::RestoreFullBackup:
                backups_->restore_full_backup();
                break;
            case Command::OpenArchiveManager:
                category_commands_->open_archive_manager();
                break;
            case Command::HideToTray:
                hide_to_tray();
                break;
            case Command::ToggleStorageMode:
                toggle_storage_mode();
                break;
            case Command::ToggleStartMinimized:
                toggle_start_minimized();
                break;
            case Command::ToggleUnlockCredentialsOnStart:
                gate_->toggle_unlock_on_start();
                break;
            case Command::ToggleAlwaysOnTop:
                toggle_always_on_top();
                break;
            case Command::ToggleLockWindowSize:
                toggle_lock_window_size();
                break;
            // Doing nothing here does not use the signal up; its other receivers still get it.
            case Command::SetPaletteHotkey:
                break;  // PaletteCommands answers it
        }
    });
}

}  // namespace tavrel
