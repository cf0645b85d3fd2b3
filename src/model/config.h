#pragma once
// The configuration file: reading it with its per-key fallback rules, and its exact text form.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

#include "model/app_state.h"
#include "model/auto_backup.h"
#include "model/file_io.h"

namespace tavrel {

enum class LoadStatus {
    Missing,     // no file: built-in state
    Loaded,      // parsed; every key read by its own rule
    Unreadable,  // exists but could not be opened, read or parsed, or is not an object
};

struct LoadOutcome {
    LoadStatus status = LoadStatus::Missing;
    QString error;  // why an existing file could not be used
    // The file held categories that could not be used, so the built-in ones replaced them; the
    // next save would overwrite what the user wrote.
    bool categories_replaced = false;
    // Whether the file must be kept aside before the next save overwrites it.
    bool should_preserve() const { return status == LoadStatus::Unreadable || categories_replaced; }
};

// A configuration file larger than this is not loaded: it counts as unreadable, so it is kept
// aside before the next save. Real boards stay far below it (ten thousand snippets take 4 MB).
inline constexpr qint64 MAX_CONFIG_BYTES = 128LL * 1024 * 1024;

// What the program last read from or wrote to the configuration file, so that a change made
// behind its back (a hand edit, a sync tool, another program's restore) can be told.
struct FileFingerprint {
    QString path;
    bool exists = false;
    qint64 size = 0;
    qint64 mtime_ms = 0;
    // When this was taken (same clock as file times). A file changed again within the file
    // system's time resolution keeps its time, so size and time alone are trusted only for a
    // file that was already older than that when it was seen.
    qint64 seen_at_ms = 0;
    // hash is of the content; false for a file too large or unreadable to be read.
    bool hashed = false;
    size_t hash = 0;
    // The file holds a configuration: it loaded as one, or a save wrote it.
    bool holds_config = false;
    // Where path is a symbolic link: the file it led to (absolute, whether it exists or not).
    QString link_target;
    // Carried from save to save: what the newest automatic dated copy held.
    DatedCopyMemo dated_copy;
};

// The file at path as it is now, holding these bytes.
FileFingerprint fingerprint_of(const QString& path, QByteArrayView bytes);
// The same, for a file whose content has this hash_bytes.
FileFingerprint fingerprint_with_hash(const QString& path, size_t hash);

// Reads the file at path into state. A file that cannot be used gives the built-in categories
// and no PIN and leaves the other fields of state as they were. seen: filled with what was read.
LoadOutcome load_config_file(const QString& path, AppState& state, FileFingerprint* seen = nullptr);
// Same rules, from bytes already read.
LoadOutcome load_config_bytes(const QByteArray& bytes, AppState& state);

// The whole file as written: the sixteen keys in order, four-space indent, UTF-8 as itself,
// invalid UTF-8 replaced, no final line end. selected_tab is the tab shown right now.
QByteArray serialize_config(const AppState& state, int selected_tab);

// Keeps an unusable configuration file beside itself under a dated name, before any save can
// overwrite it. The new path, or why nothing was kept.
Result<QString> preserve_unreadable_config(const QString& path, const QDateTime& now);

// How a write of the configuration file at path treats a symbolic link there: it writes through
// a link only to a file that loads as a configuration; any other link (to a file that cannot be
// read as one, or to nothing) is replaced by a file of its own, and the file it led to stays as
// it is. A plain path is written as it is.
Links config_link_use(const QString& path, const FileFingerprint* known = nullptr);

// Writes the configuration file of the current storage mode atomically and, when that
// succeeded, makes the automatic backups. A failure is returned, never thrown.
// With known (what was last read or written): a file on disk that is no longer that is first
// kept as "tavrel_config_conflict_{stamp}.json" beside it, and its path is put in
// *conflict_copy; when it cannot be kept, nothing is written. known is updated after a write,
// and only then: a failed save leaves it as it was. A symbolic link at the path is treated as
// config_link_use says.
class Storage;
IoResult save_config_file(const Storage& storage, const AppState& state, int selected_tab,
                          const QDateTime& now, FileFingerprint* known = nullptr,
                          QString* conflict_copy = nullptr);

// The file at path (a dated copy) holds what state would be written as, but for the window
// geometry and the selected tab. *copy_hash: hash_bytes of the file as read (0 when unreadable).
bool holds_same_data(const QString& path, const AppState& state, size_t* copy_hash = nullptr);

// "{w}x{h}+{x}+{y}"; a negative x or y keeps its minus sign after the plus sign.
QString build_geometry_string(const AppState& state);

}  // namespace tavrel
