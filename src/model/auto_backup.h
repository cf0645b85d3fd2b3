#pragma once
// Automatic backups after every successful save: the latest copy beside the configuration
// file and, when the data changed, a dated copy in the backup folder, of which the 15 newest
// ".json" files remain.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/file_io.h"
#include "model/storage.h"

namespace tavrel {

inline constexpr int AUTO_BACKUP_KEEP = 15;
// The newest copies from before a restore ("tavrel_backup_{stamp}_before_restore*.json") that
// stay in the folder besides the 15.
inline constexpr int AUTO_BACKUP_KEEP_BEFORE_RESTORE = 3;

// What the newest dated copy held, as far as the next save must know: whether the data (all
// but the window geometry and the selected tab) changed since it was made or found equal. It
// stands for the file only while the file keeps the same path and content; otherwise the file
// is read again and compared.
struct DatedCopyMemo {
    QString path;
    qint64 size = -1;
    qint64 mtime_ns = 0;
    // When it was taken: a file written again within the file system's time resolution of that
    // keeps its time, so size and time stand for it only once it is older than that; before,
    // the hash of its bytes does.
    qint64 taken_ns = 0;
    size_t hash = 0;
    // Set by whoever changes the data; a save that made a copy (or found the newest one to hold
    // the same data) clears it.
    bool data_changed = false;
};

// The largest step of file modification times we allow for: FAT keeps them in two seconds.
inline constexpr qint64 FILE_TIME_STEP_MS = 2500;

struct AppState;
// The configuration a save has just written: its state, the tab written as selected and the
// hash_bytes of the text.
struct WrittenConfig {
    const AppState* state = nullptr;
    int selected_tab = 0;
    size_t hash = 0;
};

// Never reports; a failed deletion is skipped, any other failure ends it quietly. The copies are
// made from the configuration file in pieces. written: what the save that just wrote the file
// knows of it (without it the file is read). memo: kept by the caller from one save to the next.
// A dated copy is made only when the data differs from the newest dated copy in more than the
// window geometry and the selected tab: the memo says so while it stands for that copy (its
// data_changed), else the copy is read and compared. Retention keeps the copy just made and the
// newest others up to 15: our own copies are ordered by the stamp in their names, other ".json"
// files by their modification time. A stamp more than a minute ahead of now gives way to the
// file's modification time, and a copy whose time lies ahead of now as well ranks after all
// others. The three newest copies from before a restore stay besides the 15.
void auto_backup_config(const Storage& storage, const QDateTime& now,
                        const WrittenConfig* written = nullptr, DatedCopyMemo* memo = nullptr);

// "tavrel_backup_{stamp}{suffix}.json" in the automatic backup folder.
QString dated_backup_path(const Storage& storage, const QDateTime& now, const QString& suffix = {});

// name is one of our dated copies and the time in it lies more than a minute ahead of now.
bool stamped_in_future(const QString& name, const QDateTime& now);

// The automatic backup folder may be written, listed and cleaned: a real folder (or none yet),
// not a link to another place.
bool backup_folder_usable(const QString& folder);

// Before a restore replaces the configuration file: keeps it as a dated copy
// "tavrel_backup_{stamp}_before_restore.json" in the backup folder, so the state before the
// restore stays among the automatic backups. Nothing to keep when there is no file. Fails (and
// the restore must not go on) when the copy cannot be made.
IoResult keep_config_before_restore(const Storage& storage, const QDateTime& now,
                                    QString* kept = nullptr);

struct BackupItem {
    QString title;  // "Latest Backup" or the file name
    QString path;
    qint64 mtime = 0;  // seconds since the epoch
};

// The latest copy and every ".json" file of the backup folder, newest first; equal times keep
// the latest copy first, then the folder's listing order. Plain files only (no links, pipes or
// devices), and nothing from a backup folder that is a link.
std::vector<BackupItem> get_backup_items(const Storage& storage);

// Deletes the temporary files that an interrupted atomic write of ours left in the storage
// location and the backup folder: only names with our mark
// ("<name>.tavrel-tmp-XXXXXX"), so a user's own file is never taken for one, and only when
// older than min_age_secs, so a write in progress is never touched. Returns how many went.
int remove_stale_temp_files(const Storage& storage, const QDateTime& now,
                            qint64 min_age_secs = 600);

// "{title}   |   {stamp}   |   {path}"
QString backup_row_text(const BackupItem& item);

}  // namespace tavrel
