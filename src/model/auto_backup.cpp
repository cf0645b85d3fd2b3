#include "model/auto_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace tavrel {

namespace {

bool is_json_name(const QString& name) {
    return name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

// Files of the folder in listing order (by name, so the order does not depend on the disk).
QFileInfoList json_entries(const QString& dir) {
    QFileInfoList out;
    const QFileInfoList all =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& fi : all)
        if (is_json_name(fi.fileName()))
            out.push_back(fi);
    return out;
}

}  // namespace

void auto_backup_config(const Storage& storage, const QDateTime& now) {
    const QString config = storage.get_config_path();
    if (!QFileInfo::exists(config))
        return;
    const QString folder = storage.get_auto_backup_dir();
    if (!make_private_path(folder))
        return;
    // The configuration file was just written to disk; its copies need not wait for it again.
    if (!copy_file_atomic(config, storage.get_latest_backup_path(), Flush::Lazy))
        return;
    const QString dated =
        QDir(folder).filePath(QStringLiteral("tavrel_backup_%1.json").arg(file_stamp(now)));
    if (!copy_file_atomic(config, dated, Flush::Lazy))
        return;

    struct Entry {
        qint64 mtime;
        QString name;
        QString path;
    };
    std::vector<Entry> entries;
    for (const QFileInfo& fi : json_entries(folder))
        entries.push_back({fi.lastModified().toMSecsSinceEpoch(), fi.fileName(), fi.filePath()});
    // Newest first; among equal times the later name (a later stamp) counts as newer.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.mtime != b.mtime)
            return a.mtime > b.mtime;
        return a.name > b.name;
    });
    for (std::size_t i = AUTO_BACKUP_KEEP; i < entries.size(); ++i)
        QFile::remove(entries[i].path);
}

std::vector<BackupItem> get_backup_items(const Storage& storage) {
    std::vector<BackupItem> items;
    QFileInfo latest(storage.get_latest_backup_path());
    if (latest.exists())
        items.push_back({QStringLiteral("Latest Backup"), latest.absoluteFilePath(),
                         latest.lastModified().toSecsSinceEpoch()});
    const QString folder = storage.get_auto_backup_dir();
    if (QFileInfo(folder).isDir()) {
        for (const QFileInfo& fi : json_entries(folder))
            items.push_back(
                {fi.fileName(), fi.absoluteFilePath(), fi.lastModified().toSecsSinceEpoch()});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const BackupItem& a, const BackupItem& b) { return a.mtime > b.mtime; });
    return items;
}

int remove_stale_temp_files(const Storage& storage, const QDateTime& now, qint64 min_age_secs) {
    int removed = 0;
    auto sweep = [&](const QString& dir, const QStringList& patterns) {
        const QFileInfoList found = QDir(dir).entryInfoList(patterns, QDir::Files | QDir::Hidden);
        for (const QFileInfo& fi : found) {
            if (fi.lastModified().secsTo(now) < min_age_secs) continue;
            if (QFile::remove(fi.filePath())) ++removed;
        }
    };
    // QSaveFile names its temporary file "<target>.XXXXXX" (six random characters).
    sweep(storage.storage_dir(), {QStringLiteral("%1.??????").arg(CONFIG_FILE),
                                  QStringLiteral("%1.??????").arg(LATEST_BACKUP_FILE)});
    sweep(storage.get_auto_backup_dir(), {QStringLiteral("tavrel_backup_*.json.??????")});
    return removed;
}

QString backup_row_text(const BackupItem& item) {
    return QStringLiteral("%1   |   %2   |   %3")
        .arg(item.title, display_stamp(QDateTime::fromSecsSinceEpoch(item.mtime)), item.path);
}

}  // namespace tavrel
