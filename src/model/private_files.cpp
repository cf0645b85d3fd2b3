#include "model/private_files.h"

#include <QDir>
#include <QFileInfo>

#include "model/file_io.h"

namespace tavrel {

namespace {

// "tavrel_*.json" and the leftovers of our writes, "tavrel_*.json.??????", in any case. Matched
// here rather than with the folder listing's name filters, which would compile them to regular
// expressions, and load and run the expression engine on every start for this alone.
bool is_own_name(QStringView name) {
    if (!name.startsWith(u"tavrel_", Qt::CaseInsensitive))
        return false;
    const QStringView rest = name.sliced(7);
    if (rest.endsWith(u".json", Qt::CaseInsensitive))
        return true;
    return rest.size() >= 12 && rest.chopped(6).endsWith(u".json.", Qt::CaseInsensitive);
}

}  // namespace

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
    const QFileInfoList all_here =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : all_here)
        if (is_own_name(fi.fileName()))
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
