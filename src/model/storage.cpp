/*
 * Chooses between the program folder and the profile folder and builds the configuration and
 * backup paths from that choice. The first call that needs the mode runs decide, which stores it
 * in profile_; later paths reuse it until decide runs again. The portable and profile
 * configuration paths bypass the choice, so a switch can name both files.
 */
#include "model/storage.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "model/file_io.h"
#include "platform/files.h"

namespace tavrel {

Storage::Storage(QString base_dir, QString appdata_dir, bool system_install)
    : base_dir_(std::move(base_dir)),
      appdata_dir_(std::move(appdata_dir)),
      system_install_(system_install) {}

Storage Storage::from_environment(const QString& executable_dir) {
    QString parent = qEnvironmentVariable("APPDATA");
    if (platform::XDG_DATA_FOLDERS && parent.isEmpty()) {
        // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say.
        parent = qEnvironmentVariable("XDG_DATA_HOME");
        // An unset variable gives an empty string, which is not absolute either, so it takes the
        // same fallback.
        if (!QDir::isAbsolutePath(parent))
            parent = QDir::homePath() + "/.local/share";
    }
    // With no parent folder found, the profile folder goes inside the executable's own folder.
    QString appdata = parent.isEmpty() ? QDir(executable_dir).filePath(PROFILE_FOLDER_NAME)
                                       : QDir(parent).filePath(PROFILE_FOLDER_NAME);
    bool system_install = false;
    if constexpr (platform::XDG_DATA_FOLDERS) {
        // A packaged program lives under /usr; its folder is never the place for user data.
        const QString canonical = QFileInfo(executable_dir).canonicalFilePath();
        // The canonical path has symbolic links resolved, so a link leading into /usr counts too.
        // The closing slash keeps a sibling such as /usrdata from matching.
        system_install = canonical.startsWith(QLatin1String("/usr/"));
    }
    return Storage(executable_dir, appdata, system_install);
}

QString Storage::profile_flag_path() const {
    return QDir(base_dir_).filePath(PROFILE_FLAG_FILE);
}

bool Storage::flag_present() const {
    return QFileInfo::exists(profile_flag_path());
}

bool folder_accepts_files(const QString& dir) {
    if (!QFileInfo(dir).isDir())
        return false;
    // QTemporaryFile replaces XXXXXX with a unique ending, so the probe does not open an existing
    // file.
    QTemporaryFile probe(QDir(dir).filePath(
        QStringLiteral("tavrel_write_probe%1XXXXXX").arg(QLatin1String(TEMP_FILE_MARK))));
    return probe.open();  // removed again when probe goes
}

bool Storage::portable_possible() const {
    return !system_install_ && folder_accepts_files(base_dir_);
}

void Storage::decide() const {
    // An existing flag file settles the mode at once, without creating a probe file.
    profile_ = flag_present() || !portable_possible() ? 1 : 0;
}

bool Storage::using_profile_mode() const {
    if (profile_ < 0)
        decide();
    return profile_ == 1;
}

QString Storage::storage_dir() const {
    return using_profile_mode() ? appdata_dir_ : base_dir_;
}
QString Storage::get_config_path() const {
    return QDir(storage_dir()).filePath(CONFIG_FILE);
}
QString Storage::get_auto_backup_dir() const {
    return QDir(storage_dir()).filePath(AUTO_BACKUP_FOLDER);
}
QString Storage::get_latest_backup_path() const {
    return QDir(storage_dir()).filePath(LATEST_BACKUP_FILE);
}
QString Storage::portable_config_path() const {
    return QDir(base_dir_).filePath(CONFIG_FILE);
}
QString Storage::profile_config_path() const {
    return QDir(appdata_dir_).filePath(CONFIG_FILE);
}

bool Storage::ensure_appdata_dir() const {
    return make_private_path(appdata_dir_);
}

}  // namespace tavrel
