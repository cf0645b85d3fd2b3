#pragma once
// Backups the user starts: a manual copy of the configuration file, and the full-backup ZIP of
// the configuration file, the latest backup copy and the automatic backup folder.

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "model/file_io.h"
#include "model/storage.h"
#include "platform/files.h"

namespace tavrel {

inline constexpr const char* ZIP_CONFIG_MEMBER = "config/tavrel_config.json";
inline constexpr const char* ZIP_LATEST_MEMBER = "backups/tavrel_backup_latest.json";
inline constexpr const char* ZIP_AUTO_BACKUP_PREFIX = "backups/auto_backups/";
inline constexpr const char* ZIP_META_MEMBER = "backup_meta.json";

// A restore unpacks no member to more than MAX_CONFIG_BYTES and the whole archive to no more
// than this. The sizes an archive states are not trusted: the bytes are counted as they come.
inline constexpr qint64 MAX_RESTORE_BYTES = 2LL * 1024 * 1024 * 1024;

// ---- Manual backup --------------------------------------------------------------------------

// "tavrel_backup_{stamp}.json"
QString manual_backup_suggested_name(const QDateTime& now);
// Copies the configuration file to target, atomically. The caller saves first.
IoResult write_manual_backup(const Storage& storage, const QString& target);
// Reads a file that is to replace the configuration file: a plain file (no pipe or device), no
// larger than a configuration file may be, and one that loading can use (JSON text holding an
// object whose categories, if any, can be read). Refuses the configuration file itself.
Result<QByteArray> read_restorable_config(const Storage& storage, const QString& chosen);

// Runs after a restore has checked everything it will write and before it replaces the first
// file, with the configuration it brings (null when none); its failure ends the restore.
using BeforeReplacing = std::function<IoResult(const QByteArray* config)>;

// read_restorable_config, then before_replacing, then its bytes over the configuration file,
// atomically; *config_replaced tells whether that happened. The caller reloads afterwards.
IoResult restore_config_copy(const Storage& storage, const QString& chosen,
                             const BeforeReplacing& before_replacing = {},
                             bool* config_replaced = nullptr);

// ---- Full backup ----------------------------------------------------------------------------

// "clipboard_full_backup_{stamp}.zip"
QString full_backup_suggested_name(const QDateTime& now);

// Writes the archive: the configuration file, the latest copy and every file of the automatic
// backup folder (each with its file's modification time), then "backup_meta.json" with
// profile_mode and created = created_stamp, timed written_at. All members are Deflated.
// The archive appears only complete: it is built in a temporary file beside the target and
// renamed over it, so a failure leaves any earlier file of that name as it was. A backup that
// restore_full_backup_files would refuse (a file over MAX_CONFIG_BYTES, more than
// MAX_RESTORE_BYTES in all) is refused here, with the reason. Plain files only.
IoResult write_full_backup(const Storage& storage, const QString& zip_path,
                           const QString& created_stamp,
                           const QDateTime& written_at = QDateTime::currentDateTime());

// Which file names a restore may create. Windows gives some names a meaning of their own: a colon
// names an alternate data stream, CON, NUL.json or COM1 are devices in every folder, and trailing
// dots and spaces are dropped, so "a.json." would replace "a.json".
enum class FileNameRules { Posix, Windows };
inline constexpr FileNameRules NATIVE_FILE_NAME_RULES =
    platform::RESERVED_FILE_NAMES ? FileNameRules::Windows : FileNameRules::Posix;

// Whether Windows can hold a file named leaf (one name, no folders) as an ordinary file in a
// folder; the reason when it cannot.
IoResult windows_file_name_allowed(const QString& leaf);

// Restores an archive into the current storage location: the config member over the
// configuration file, the latest copy over the latest copy, and each member under
// "backups/auto_backups/" into the backup folder under the last part of its name only, so
// nothing is written outside that folder. Every member is unpacked into a temporary file beside
// its target before the first target is replaced, so a file that is not a ZIP, a damaged member
// or one that unpacks beyond the limits changes nothing; so does a configuration member that
// loading could not use, a target that is not a plain file, and a backup file whose name the
// rules refuse. before_replacing runs once everything is unpacked and before the first file is
// replaced, with the configuration member's bytes (null when the archive holds none); its
// failure ends the restore. The configuration file is replaced last;
// *config_replaced tells whether it was. The caller reloads. Restored dated copies whose names
// lie ahead of now (the clock when invalid) get now as their modification time.
IoResult restore_full_backup_files(const Storage& storage, const QString& zip_path,
                                   const BeforeReplacing& before_replacing = {},
                                   bool* config_replaced = nullptr,
                                   FileNameRules rules = NATIVE_FILE_NAME_RULES,
                                   const QDateTime& now = QDateTime());

}  // namespace tavrel
