/*
 * Builds a modal dialog around a list of backups and acts on the row the user picks. Refreshing
 * reads the backups through the host's storage into items_ and adds one list row per entry in the
 * same order, so a row number doubles as an index into items_. Restoring relies on that match: it
 * maps the current row back to an entry, asks for confirmation and hands the path to the host. The
 * restore button follows the selection, and the dialog closes itself only after the host reports
 * success.
 */
#include "views/backup_manager.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "actions/dialogs.h"
#include "model/file_io.h"
#include "model/storage.h"
#include "views/theme.h"

namespace tavrel {

// The widgets come first and the first fill last, because apply_colors needs listbox_ and refresh
// needs both listbox_ and restore_btn_. The host is kept by reference and must outlive the dialog.
BackupManager::BackupManager(QWidget* parent, BackupManagerHost& host, bool dark)
    : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("backup_manager"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Backup Manager"));
    // The main window takes no input while the manager is open.
    setWindowModality(Qt::ApplicationModal);
    resize(760, 480);
    // The list scrolls: the manager also fits a small or scaled screen.
    setMinimumSize(420, 240);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(6);

    listbox_ = new QTreeWidget(this);
    listbox_->setObjectName(QStringLiteral("backup_list"));
    listbox_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets the view take every row's height from the first one, which holds only while all rows
    // are a single line in the same font.
    listbox_->setUniformRowHeights(true);
    listbox_->setRootIsDecorated(false);
    listbox_->setAllColumnsShowFocus(true);
    listbox_->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Time"), QStringLiteral("Size")});
    // With the default, the last column would stretch too and override its fit to contents; the
    // name column alone takes the spare width.
    listbox_->header()->setStretchLastSection(false);
    listbox_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    listbox_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    listbox_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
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
    restore_btn_ = restore_btn;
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
    // Restoring needs a backup to restore: the button waits for a row.
    connect(listbox_, &QTreeWidget::itemSelectionChanged, this, [this] {
        restore_btn_->setEnabled(!items_.empty() && !listbox_->selectedItems().isEmpty());
    });

    apply_colors(dark);
    refresh();
}

// The palette covers the dialog's own background, while the list and its header get their colours
// from the style sheet. It runs once, from the constructor, so an open manager keeps the theme it
// started with.
void BackupManager::apply_colors(bool dark) {
    QPalette pal = palette();
    const DialogPalette& c = dialog_palette_for(dark);
    pal.setColor(QPalette::Window, c.bg);
    setPalette(pal);
    setAutoFillBackground(true);
    listbox_->setStyleSheet(
        QStringLiteral("QTreeWidget { background: %1; color: %2; }"
                       "QTreeWidget::item { padding: 2px 0px; }"
                       "QTreeWidget::item:selected { background: %3; color: white; }"
                       "QHeaderView::section { background: %4; color: %2; padding: 3px 6px;"
                       " border: 0px; border-right: 1px solid %5; }")
            .arg(c.field.name(), c.fg.name(), dialog_selection_color().name(), c.bar.name(),
                 c.border.name()));
}

// Units step at 1024 and stop at MB: 1023 gives "1023 bytes", 1536 gives "1.5 KB", and 5 * 1024^3
// gives "5120.0 MB". Rounding happens after the unit is chosen, so 1048575 shows as "1024.0 KB".
QString BackupManager::size_text(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(bytes / (1024.0 * 1024.0), 0, 'f', 1);
}

void BackupManager::refresh() {
    listbox_->clear();
    items_ = get_backup_items(host_.backup_storage());
    // A new button starts enabled and the first fill changes no selection, so the selection
    // handler alone would leave it active.
    restore_btn_->setEnabled(false);
    if (items_.empty()) {
        auto* none = new QTreeWidgetItem(listbox_, {QStringLiteral("No backups found.")});
        none->setFlags(Qt::ItemIsEnabled);  // a note, not a backup to pick
        none->setFirstColumnSpanned(true);
        return;
    }
    // Rows are appended in items_ order and the list is never sorted; turning on sorting would
    // break the lookup in restore_selected.
    for (const BackupItem& item : items_) {
        const QString when = display_stamp(QDateTime::fromSecsSinceEpoch(item.mtime));
        auto* row = new QTreeWidgetItem(listbox_,
                                        {item.title, when, size_text(QFileInfo(item.path).size())});
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        // Tooltips guess at markup; a file name is plain text.
        const QString path =
            Qt::convertFromPlainText(QDir::toNativeSeparators(item.path), Qt::WhiteSpaceNoWrap);
        for (int col = 0; col < 3; ++col)
            row->setToolTip(col, path);
    }
}

void BackupManager::restore_selected() {
    // The row comes from the current item, which can outlast the selection: a Ctrl+click deselects
    // a row yet leaves it current. Hence the separate selection check. With no current item the
    // index is -1, and the "No backups found." note sits at row 0 while items_ is empty.
    const int row = listbox_->indexOfTopLevelItem(listbox_->currentItem());
    const QList<QTreeWidgetItem*> selected = listbox_->selectedItems();
    if (selected.isEmpty() || items_.empty() || row < 0 || row >= static_cast<int>(items_.size()))
        return;
    // Copied, not referenced: a refresh while the prompt or the restore runs replaces items_ and
    // would leave a reference dangling.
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
    // Made absolute so that the file browser and the error message do not depend on the working
    // directory.
    const QString path = QDir(folder).absolutePath();
    if (!host_.open_in_file_browser(path))
        host_.backup_dialogs().error(this, QStringLiteral("Open Folder Error"),
                                     QStringLiteral("Could not open %1 in the file browser.")
                                         .arg(QDir::toNativeSeparators(path)));
}

}  // namespace tavrel
