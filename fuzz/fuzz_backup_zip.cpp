// Full-backup restore from any file: nothing is written outside the storage folder, and only
// the configuration file, the latest copy and files directly inside the backup folder appear.
// The same input is restored a second time under the Windows file-name rules, after which no
// file may carry a name that Windows would take as a device, a data stream or a changed name.

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include "exchange/backup_files.h"
#include "fuzz_support.h"
#include "model/file_io.h"
#include "model/storage.h"

using namespace tavrel;
using namespace tavrel::fuzz;

namespace {

void restore_and_check(QTemporaryDir& dir, const QString& zip_path, FileNameRules rules) {
    // The storage folder sits deep inside a fenced root, so an escape by a few ".." is seen.
    const QString root = dir.filePath(QStringLiteral("fence"));
    const QString base = root + QStringLiteral("/a/b/base");
    QDir(root).removeRecursively();
    check(QDir().mkpath(base), "cannot create the storage folder");
    const Storage storage(base, root + QStringLiteral("/a/b/profile"));

    IoResult r = restore_full_backup_files(storage, zip_path, {}, nullptr, rules);
    if (!r)
        check(!r.error.isEmpty(), "a failed restore gives no reason");

    const QString backups = storage.get_auto_backup_dir() + QLatin1Char('/');
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            check(base.startsWith(path) || path + QLatin1Char('/') == backups,
                  "restore made a folder", path.toUtf8());
            continue;
        }
        const bool allowed = path == storage.get_config_path() ||
                             path == storage.get_latest_backup_path() ||
                             (path.startsWith(backups) && !path.mid(backups.size()).contains('/'));
        check(allowed, "restore wrote outside its places", path.toUtf8());
        if (rules == FileNameRules::Windows)
            check(windows_file_name_allowed(info.fileName()).error.isEmpty(),
                  "restore made a file Windows cannot hold", path.toUtf8());
    }
    const QStringList beside =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    check(beside.size() == 2, "restore wrote beside the storage root",
          beside.join(QLatin1Char(' ')).toUtf8());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir dir;
    const QString zip_path = dir.filePath(QStringLiteral("input.zip"));
    check(bool(write_file_atomic(zip_path, input_bytes(data, size))), "cannot write the input");
    restore_and_check(dir, zip_path, FileNameRules::Posix);
    restore_and_check(dir, zip_path, FileNameRules::Windows);
    return 0;
}
