#pragma once
// Automatic backups after every successful save: the latest copy beside the configuration
// file and, when the data changed, a dated copy in the backup folder, of which the 15 newest
// ".json" files remain.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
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

// What the newest dated copy held, as far as the next save must know: a hash of its text
// without the view keys. It stands for the file only while the file keeps the same path, size
// and modification time; otherwise the file is read again.
struct DatedCopyMemo {
    QString path;
    qint64 size = -1;
    qint64 mtime_ns = 0;
    // When it was taken: a file written again within the file system's time resolution of that
    // keeps its time, so size and time stand for it only once it is older than that.
    qint64 taken_ns = 0;
    size_t hash = 0;
};

// The largest step of file modification times we allow for: FAT keeps them in two seconds.
inline constexpr qint64 FILE_TIME_STEP_MS = 2500;

// What a save knows of the text it has just written, taken while it was written.
struct WrittenText {
    size_t hash = 0;              // hash_bytes of the whole text
    size_t hash_beyond_view = 0;  // hash_beyond_view of it
};

// Never reports; a failed deletion is skipped, any other failure ends it quietly. The copies are
// made from the configuration file in pieces. written: what the save that just wrote the file
// knows of it (saves reading it for the comparison). memo: kept by the caller from one save to
// the next, so the newest dated copy need not be read back each time.
// A dated copy is made only when the data differs from the newest dated copy in more than the
// window geometry and the selected tab. Retention keeps the copy just made and the newest others
// up to 15: our own copies are ordered by the stamp in their names, other ".json" files by
// their modification time. A stamp more than a minute ahead of now gives way to the file's
// modification time, and a copy whose time lies ahead of now as well ranks after all others.
// The three newest copies from before a restore stay besides the 15.
void auto_backup_config(const Storage& storage, const QDateTime& now,
                        const WrittenText* written = nullptr, DatedCopyMemo* memo = nullptr);

// "tavrel_backup_{stamp}{suffix}.json" in the automatic backup folder.
QString dated_backup_path(const Storage& storage, const QDateTime& now, const QString& suffix = {});

// True when two configuration texts differ in more than the window geometry and the selected tab.
bool differs_beyond_view(QByteArrayView a, QByteArrayView b);
// A 64-bit hash of bytes, several bytes per instruction: tells a file's text from what was
// last read or written without keeping the text. Not for use against an adversary.
size_t hash_bytes(QByteArrayView bytes, size_t seed = 0);

// hash_bytes of a text handed over in pieces, however it is cut.
class ByteHasher {
  public:
    explicit ByteHasher(size_t seed = 0);
    void add(QByteArrayView bytes);
    size_t result() const;

  private:
    void blocks(const char* p, std::size_t n);
    std::uint64_t seed_;
    std::uint64_t lanes_[4];
    std::uint64_t total_ = 0;
    char block_[32];
    std::size_t held_ = 0;
};

// A hash of the text without the view keys: texts that do not differ beyond the view have the
// same hash; texts that do almost surely (64 bits) have different ones.
size_t hash_beyond_view(QByteArrayView text);

// hash_beyond_view of a text handed over in pieces, however it is cut.
class ViewlessHasher {
  public:
    void add(QByteArrayView piece);
    size_t result() const;

  private:
    void add_slice(QByteArrayView slice);
    ByteHasher part_;
    size_t hash_ = 0;            // of the parts before the current one
    bool in_view_line_ = false;  // skipping the line of a view key
    unsigned found_ = 0;         // the view keys whose line was met, one bit each
    std::string held_;           // the end of the last piece, which may begin such a line
    std::string work_;
};

// hash_beyond_view of a file, read in pieces; nothing when it cannot be read (or is larger than
// max_bytes).
std::optional<size_t> hash_file_beyond_view(const QString& path, qint64 max_bytes = -1);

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
