#pragma once
// The manual and full backups and the three restores ("Restore", the Backup Manager and
// "Restore Full Backup"), which share one path: check the file, confirm a PIN it would remove or
// change, keep the state before it, write, reload and re-render, report.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "model/file_io.h"
#include "views/backup_manager.h"

class QWidget;

namespace tavrel {

class TavrelApp;

// Opens a folder in the system file browser; true when that worked.
using FolderOpener = std::function<bool(const QString& folder)>;

class BackupCommands final : public QObject, public BackupManagerHost {
    Q_OBJECT
  public:
    // A child of app, found by the object name "backup_commands".
    BackupCommands(TavrelApp& app, Clock clock);

    // "Backup": a copy of the configuration file where the user chooses.
    void backup_config();
    // "Restore": a chosen file over the configuration file; also re-applies the window state.
    void restore_config();
    // "Full Backup Everything" and "Restore Full Backup".
    void full_backup_everything();
    void restore_full_backup();
    // "Backups" and the More menu's "Backup Manager".
    void open_backup_manager();
    // The open Backup Manager, if any.
    QPointer<BackupManager> backup_manager() const { return backup_manager_; }
    // Replaces the way a folder is opened in the system file browser (tests).
    void set_open_folder_in_browser(FolderOpener open) { open_folder_ = std::move(open); }

    // What a restore reads, what it re-applies, and how it reports.
    enum class Source { ConfigFile, FullBackup };
    struct Restore {
        QString path;
        Source source = Source::ConfigFile;
        QWidget* owner = nullptr;   // of the PIN prompt and the error box
        bool apply_window = false;  // always on top, size lock, corner or geometry
        QString error_title;
        QString error_text;  // "%1" stands for the reason
        QString done_status;
    };
    // The one restore path. False when nothing was restored (refused, failed: already said).
    bool restore(const Restore& how);

    // BackupManagerHost
    const Storage& backup_storage() override;
    Dialogs& backup_dialogs() override;
    bool restore_backup(const QString& path, QWidget* owner) override;
    bool open_in_file_browser(const QString& folder) override;

  private:
    QWidget* window() const;
    // load_config, then the menu, tabs, theme and controls; the window state when asked.
    void reload(bool apply_window);

    TavrelApp& app_;
    Clock clock_;
    QPointer<BackupManager> backup_manager_;
    FolderOpener open_folder_;
};

}  // namespace tavrel
