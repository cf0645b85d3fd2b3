#include "model/private_files.h"

#include <QDir>
#include <QFileInfo>

#include "model/file_io.h"

namespace tavrel {

int tighten_storage_permissions(const Storage& storage) {
    int changed = 0;
    auto tighten = [&changed](const QString& path) {
        if (tighten_permissions(path))
            ++changed;
    };
    const QString dir = storage.storage_dir();
    if (storage.using_profile_mode())
        tighten(dir);
    // In portable mode the folder is the program's own folder, shared with other files: only
    // the names this program writes are touched.
    const QFileInfoList own = QDir(dir).entryInfoList(
        {QStringLiteral("tavrel_*.json"), QStringLiteral("tavrel_*.json.??????")},
        QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : own)
        tighten(fi.filePath());
    const QString backups = storage.get_auto_backup_dir();
    if (QFileInfo(backups).isDir()) {
        tighten(backups);
        const QFileInfoList all =
            QDir(backups).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QFileInfo& fi : all)
            tighten(fi.filePath());
    }
    return changed;
}

}  // namespace tavrel
