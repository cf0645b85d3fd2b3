#pragma once
// Automatic backups after every successful save: the latest copy beside the configuration
// file and a dated copy in the backup folder, of which the 15 newest ".json" files remain.

#include <QString>
#include <vector>

#include "model/file_io.h"
#include "model/storage.h"

namespace tavrel {

inline constexpr int AUTO_BACKUP_KEEP = 15;

// Never reports; a failed deletion is skipped, any other failure ends it quietly.
void auto_backup_config(const Storage& storage, const QDateTime& now);

struct BackupItem {
    QString title;  // "Latest Backup" or the file name
    QString path;
    qint64 mtime = 0;  // seconds since the epoch
};

// The latest copy and every ".json" file of the backup folder, newest first; equal times keep
// the latest copy first, then the folder's listing order.
std::vector<BackupItem> get_backup_items(const Storage& storage);

// "{title}   |   {stamp}   |   {path}"
QString backup_row_text(const BackupItem& item);

}  // namespace tavrel
