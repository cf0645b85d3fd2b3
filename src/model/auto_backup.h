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

// Deletes the temporary files that an interrupted atomic write can leave beside the
// configuration file, the latest copy and the dated copies ("<name>.XXXXXX"), when they are
// older than min_age_secs, so that a second running copy's write in progress is never touched.
// Returns how many were removed.
int remove_stale_temp_files(const Storage& storage, const QDateTime& now, qint64 min_age_secs = 600);

// "{title}   |   {stamp}   |   {path}"
QString backup_row_text(const BackupItem& item);

}  // namespace tavrel
