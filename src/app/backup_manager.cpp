/*
 * Lists the saved backups in a dialog and restores the selected one once the user confirms.
 * refresh() fills the list widget and the items vector in the same order, and restore_selected()
 * relies on that to turn a row into a backup. The application replaces the configuration file and
 * then reloads it. Success closes the dialog, while a refused PIN or a failure leaves it open for
 * another try.
 */
#include "app/backup_manager.h"

#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "exchange/backup_files.h"

namespace tavrel {

// The opener must hold a callable, since open_folder() calls it without testing for an empty one.
BackupManager::BackupManager(TavrelApp& app, FolderOpener opener)
    : QDialog(app.ui().root), app_(app), opener_(std::move(opener)) {
    // Closing deletes the dialog, so it has to be created with new and not used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Backup Manager"));
    // The main window takes no input while the manager is open.
    setWindowModality(Qt::ApplicationModal);
    resize(760, 480);
    setMinimumSize(640, 360);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(6);

    listbox = new QListWidget(this);
    listbox->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox->setUniformItemSizes(true);
    outer->addWidget(listbox, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    refresh_btn = new QPushButton(QStringLiteral("Refresh"), this);
    open_folder_btn = new QPushButton(QStringLiteral("Open Folder"), this);
    restore_btn = new QPushButton(QStringLiteral("Restore Selected"), this);
    // Enter in the list must not restore by accident.
    for (QPushButton* b : {refresh_btn, open_folder_btn, restore_btn})
        b->setAutoDefault(false);
    row->addWidget(refresh_btn);
    row->addStretch(1);
    row->addWidget(open_folder_btn);
    row->addWidget(restore_btn);
    outer->addLayout(row);

    connect(refresh_btn, &QPushButton::clicked, this, &BackupManager::refresh);
    connect(open_folder_btn, &QPushButton::clicked, this, &BackupManager::open_folder);
    connect(restore_btn, &QPushButton::clicked, this, &BackupManager::restore_selected);

    // Both calls use listbox, so they can only run once the widgets above exist.
    apply_colors(app_.document().dark_mode());
    refresh();
}

void BackupManager::apply_colors(bool dark) {
    QPalette pal = palette();
    const DialogPalette& c = dialog_palette_for(dark);
    pal.setColor(QPalette::Window, c.bg);
    setPalette(pal);
    setAutoFillBackground(true);
    // The list is coloured by style sheet and the dialog behind it by palette. %1 is the field
    // colour, %2 the text and %3 the selected row.
    listbox->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; }"
                       "QListWidget::item { padding: 2px 0px; }"
                       "QListWidget::item:selected { background: %3; color: white; }")
            .arg(c.field.name(), c.fg.name(), dialog_selection_color().name()));
}

void BackupManager::refresh() {
    listbox->clear();
    items = get_backup_items(app_.storage());
    if (items.empty()) {
        // This row has no entry in items: the list then counts one row and the vector none.
        listbox->addItem(QStringLiteral("No backups found."));
        return;
    }
    for (const BackupItem& item : items)
        listbox->addItem(backup_row_text(item));
}

void BackupManager::restore_selected() {
    const int row = listbox->currentRow();
    const QList<QListWidgetItem*> selected = listbox->selectedItems();
    // A current row can exist without being selected, so both are checked. With no backups, the
    // message row can be selected as row 0, and items.empty() stops it here.
    if (selected.isEmpty() || items.empty() || row < 0 || row >= static_cast<int>(items.size()))
        return;
    // A copy, so the path confirmed in the question is the one restored, even if items changes
    // meanwhile.
    const BackupItem item = items[static_cast<size_t>(row)];
    if (!app_.dialogs().ask_yes_no(this, QStringLiteral("Restore Backup"),
                                   QStringLiteral("Restore this backup?\n\n%1").arg(item.path)))
        return;
    bool pin_refused = false;
    // Brings a returned error text and a thrown exception together in one string, where empty
    // means success. The reload runs only after the file was restored, and an exception from it is
    // reported the same way.
    const QString failure = [&]() -> QString {
        try {
            if (QString failed = app_.restore_config_file(item.path, this, &pin_refused);
                !failed.isEmpty())
                return failed;
            app_.reload_restored_config();
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }();
    if (pin_refused)
        return;  // the PIN prompt has said why; the manager stays open
    if (!failure.isEmpty()) {
        app_.dialogs().error(this, QStringLiteral("Restore Error"),
                             QStringLiteral("Could not restore backup:\n%1").arg(failure));
        return;
    }
    app_.set_status(QStringLiteral("Backup restored from manager"));
    close();
}

void BackupManager::open_folder() {
    const QString folder = app_.storage().get_auto_backup_dir();
    if (!make_private_path(folder))
        return;
    // The opener gets an absolute path even if storage gives a relative one; native separators are
    // used only in the message.
    const QString path = QDir(folder).absolutePath();
    if (!opener_(path))
        app_.dialogs().error(this, QStringLiteral("Open Folder Error"),
                             QStringLiteral("Could not open %1 in the file browser.")
                                 .arg(QDir::toNativeSeparators(path)));
}

}  // namespace tavrel
