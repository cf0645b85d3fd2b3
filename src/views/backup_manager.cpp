#include "views/backup_manager.h"

#include <QDir>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "actions/dialogs.h"
#include "model/storage.h"
#include "views/theme.h"

namespace tavrel {

BackupManager::BackupManager(QWidget* parent, BackupManagerHost& host, bool dark)
    : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("backup_manager"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Backup Manager"));
    // The main window takes no input while the manager is open.
    setWindowModality(Qt::ApplicationModal);
    resize(760, 480);
    setMinimumSize(640, 360);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(6);

    listbox_ = new QListWidget(this);
    listbox_->setObjectName(QStringLiteral("backup_list"));
    listbox_->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox_->setUniformItemSizes(true);
    outer->addWidget(listbox_, 1);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* refresh_btn = new QPushButton(QStringLiteral("Refresh"), this);
    refresh_btn->setObjectName(QStringLiteral("refresh_btn"));
    auto* open_folder_btn = new QPushButton(QStringLiteral("Open Folder"), this);
    open_folder_btn->setObjectName(QStringLiteral("open_folder_btn"));
    auto* restore_btn = new QPushButton(QStringLiteral("Restore Selected"), this);
    restore_btn->setObjectName(QStringLiteral("restore_btn"));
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

    apply_colors(dark);
    refresh();
}

void BackupManager::apply_colors(bool dark) {
    QPalette pal = palette();
    const DialogPalette& c = dialog_palette_for(dark);
    pal.setColor(QPalette::Window, c.bg);
    setPalette(pal);
    setAutoFillBackground(true);
    listbox_->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; }"
                       "QListWidget::item { padding: 2px 0px; }"
                       "QListWidget::item:selected { background: %3; color: white; }")
            .arg(c.field.name(), c.fg.name(), dialog_selection_color().name()));
}

void BackupManager::refresh() {
    listbox_->clear();
    items_ = get_backup_items(host_.backup_storage());
    if (items_.empty()) {
        listbox_->addItem(QStringLiteral("No backups found."));
        return;
    }
    for (const BackupItem& item : items_)
        listbox_->addItem(backup_row_text(item));
}

void BackupManager::restore_selected() {
    const int row = listbox_->currentRow();
    const QList<QListWidgetItem*> selected = listbox_->selectedItems();
    if (selected.isEmpty() || items_.empty() || row < 0 || row >= static_cast<int>(items_.size()))
        return;
    const BackupItem item = items_[static_cast<size_t>(row)];
    if (!host_.backup_dialogs().ask_yes_no(
            this, QStringLiteral("Restore Backup"),
            QStringLiteral("Restore this backup?\n\n%1").arg(item.path)))
        return;
    // A refusal or a failure has been reported; the manager stays open for another choice.
    if (host_.restore_backup(item.path, this))
        close();
}

void BackupManager::open_folder() {
    const QString folder = host_.backup_storage().get_auto_backup_dir();
    if (!make_private_path(folder))
        return;
    const QString path = QDir(folder).absolutePath();
    if (!host_.open_in_file_browser(path))
        host_.backup_dialogs().error(this, QStringLiteral("Open Folder Error"),
                                     QStringLiteral("Could not open %1 in the file browser.")
                                         .arg(QDir::toNativeSeparators(path)));
}

}  // namespace tavrel
