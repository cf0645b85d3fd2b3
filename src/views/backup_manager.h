#pragma once
// The Backup Manager: lists the latest backup copy and the dated automatic backups, restores one
// of them over the configuration file, and opens the backup folder. It holds no application
// object: what it needs of the program comes through BackupManagerHost.

#include <QDialog>
#include <vector>

#include "model/auto_backup.h"

class QTreeWidget;
class QPushButton;

namespace tavrel {

class Dialogs;
class Storage;

// What the Backup Manager asks of the program.
class BackupManagerHost {
  public:
    virtual ~BackupManagerHost() = default;
    // The storage location in force now (it may change while the manager is open).
    virtual const Storage& backup_storage() = 0;
    virtual Dialogs& backup_dialogs() = 0;
    // Restores the file over the configuration file, reloads and reports, every prompt and
    // message box owned by owner. True when it was restored.
    virtual bool restore_backup(const QString& path, QWidget* owner) = 0;
    // Opens a folder in the system file browser; true when that worked.
    virtual bool open_in_file_browser(const QString& folder) = 0;
};

class BackupManager final : public QDialog {
    Q_OBJECT
  public:
    // Owned by parent (the main window); colours of the theme given (dark or light).
    BackupManager(QWidget* parent, BackupManagerHost& host, bool dark);

    void refresh();
    // A file size as people read it: "512 bytes", "3.4 KB", "1.2 MB".
    static QString size_text(qint64 bytes);
    void restore_selected();
    void open_folder();

    // The rows shown, in display order; empty when nothing was found.
    const std::vector<BackupItem>& items() const { return items_; }

  private:
    void apply_colors(bool dark);

    BackupManagerHost& host_;
    std::vector<BackupItem> items_;
    QTreeWidget* listbox_ = nullptr;
    QPushButton* restore_btn_ = nullptr;
};

}  // namespace tavrel
