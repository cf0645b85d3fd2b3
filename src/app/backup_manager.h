#pragma once
// The Backup Manager: lists the latest backup copy and the dated automatic backups, restores one
// of them over the configuration file, and opens the backup folder.

#include <QDialog>
#include <functional>
#include <vector>

#include "model/auto_backup.h"

class QListWidget;
class QPushButton;

namespace tavrel {

class TavrelApp;

// Opens a folder in the system file browser; true when that worked.
using FolderOpener = std::function<bool(const QString& folder)>;

class BackupManager final : public QDialog {
    Q_OBJECT
  public:
    // Owned by the main window; colours from the theme at the moment it opens.
    BackupManager(TavrelApp& app, FolderOpener opener);

    void refresh();
    void restore_selected();
    void open_folder();

    QListWidget* listbox = nullptr;
    std::vector<BackupItem> items;  // in display order; empty when nothing was found
    QPushButton* refresh_btn = nullptr;
    QPushButton* open_folder_btn = nullptr;
    QPushButton* restore_btn = nullptr;

  private:
    void apply_colors(bool dark);

    TavrelApp& app_;
    FolderOpener opener_;
};

}  // namespace tavrel
