#include "model/auto_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "model/config.h"
#include "platform/files.h"

namespace tavrel {

namespace {

bool is_json_name(const QString& name) {
    return name.endsWith(QLatin1String(".json"), Qt::CaseInsensitive);
}

// Backups are plain files: a link could lead retention to delete, or a restore to write, a file
// elsewhere, and a pipe or device would block whoever reads it.
bool is_plain_file(const QFileInfo& fi) {
    return fi.isFile() && !fi.isSymLink();
}

// Files of the folder in listing order (by name, so the order does not depend on the disk).
QFileInfoList json_entries(const QString& dir) {
    QFileInfoList out;
    if (!backup_folder_usable(dir))
        return out;
    const QFileInfoList all = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& fi : all)
        if (is_json_name(fi.fileName()) && is_plain_file(fi))
            out.push_back(fi);
    return out;
}

bool ascii_digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool ascii_alnum(QChar c) {
    return ascii_digit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
// The number in the n ASCII digits at name[at], or -1.
int digits_at(QStringView name, qsizetype at, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (at + i >= name.size() || !ascii_digit(name[at + i]))
            return -1;
        v = v * 10 + (name[at + i].unicode() - '0');
    }
    return v;
}
bool all_alnum(QStringView s) {
    return std::all_of(s.begin(), s.end(), ascii_alnum);
}

// The time a dated copy of ours was made, from its name
// ("tavrel_backup_YYYY-MM-DD_hh-mm-ss[_suffix].json", the suffix of letters, digits and "_");
// nullopt for any other name. Read by hand: names are checked at every save, and the general
// date parser looks up the time zone several times per name.
// "tavrel_backup_YYYY-MM-DD_hh-mm-ss"
constexpr qsizetype STAMPED_PREFIX_LENGTH = 14 + 19;

std::optional<qint64> stamp_of(const QString& name) {
    static const QString prefix = QStringLiteral("tavrel_backup_");
    static const QString ext = QStringLiteral(".json");
    if (!name.startsWith(prefix) || !name.endsWith(ext))
        return std::nullopt;
    const QStringView view(name);
    const qsizetype at = prefix.size();
    // "YYYY-MM-DD_hh-mm-ss": digits with separators at fixed places.
    const int year = digits_at(view, at, 4);
    const int month = digits_at(view, at + 5, 2);
    const int day = digits_at(view, at + 8, 2);
    const int hour = digits_at(view, at + 11, 2);
    const int minute = digits_at(view, at + 14, 2);
    const int second = digits_at(view, at + 17, 2);
    if (std::min({year, month, day, hour, minute, second}) < 0 || view.size() < at + 19)
        return std::nullopt;
    const qsizetype seps[] = {at + 4, at + 7, at + 10, at + 13, at + 16};
    const char want[] = {'-', '-', '_', '-', '-'};
    for (int i = 0; i < 5; ++i)
        if (view[seps[i]] != QLatin1Char(want[i]))
            return std::nullopt;
    // What is left before ".json": nothing, or "_" and letters, digits and "_".
    const QStringView rest = view.sliced(at + 19, view.size() - (at + 19) - ext.size());
    if (!rest.isEmpty() && (rest.size() < 2 || rest[0] != QLatin1Char('_') ||
                            !std::all_of(rest.begin(), rest.end(), [](QChar c) {
                                return ascii_alnum(c) || c == QLatin1Char('_');
                            })))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime t(date, time);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch();
}

// A name our atomic writes leave behind: "<target>" TEMP_FILE_MARK "XXXXXX", or the system's
// own temporary file beside such a name, "<that>.XXXXXX" (X a letter or digit; the target a
// name without slashes).
bool is_our_temp_name(const QString& name) {
    static const QString mark = QLatin1String(TEMP_FILE_MARK);
    const QStringView view(name);
    for (const qsizetype tail : {6, 13}) {
        const qsizetype at = view.size() - tail - mark.size();
        if (at < 1 || view.sliced(at, mark.size()) != mark)
            continue;
        const QStringView random = view.sliced(at + mark.size());
        const bool tail_ok = tail == 6
                                 ? all_alnum(random)
                                 : all_alnum(random.first(6)) && random[6] == QLatin1Char('.') &&
                                       all_alnum(random.sliced(7));
        const QStringView target = view.first(at);
        if (tail_ok && !target.contains(QLatin1Char('/')) && !target.contains(QLatin1Char('\\')))
            return true;
    }
    return false;
}

// How far a time may lie ahead of the clock and still rank a copy: file systems and clocks
// differ by a little.
constexpr qint64 AHEAD_SLACK_MS = 60 * 1000;

struct Entry {
    qint64 time;  // ms since the epoch: the stamp of our own copies, else the modification time
    QString name;
    QString path;
    bool own;
    // Its time lies ahead of the clock (the clock or the time zone went back since it was
    // made, or it came from a computer whose clock was ahead): it ranks below every other copy.
    bool ahead;
    bool before_restore;  // the state before a restore, kept apart from the 15
};

// Newest first; among equal times the later name (a later stamp) counts as newer. Our own copies
// rank by the stamp in their names, which a copy or a restore does not change. A stamp ahead of
// now says nothing about when the copy was made, so the modification time ranks it; when that
// too lies ahead, the copy ranks after all others, so copies made from now on are never pushed
// out by it.
std::vector<Entry> entries_newest_first(const QString& folder, const QDateTime& now) {
    static const QString before_restore = QStringLiteral("_before_restore");
    const qint64 limit = now.toMSecsSinceEpoch() + AHEAD_SLACK_MS;
    std::vector<Entry> entries;
    for (const QFileInfo& fi : json_entries(folder)) {
        const QString name = fi.fileName();
        const std::optional<qint64> stamp = stamp_of(name);
        Entry e{
            0,
            name,
            fi.filePath(),
            stamp.has_value(),
            false,
            stamp && QStringView(name).sliced(STAMPED_PREFIX_LENGTH).startsWith(before_restore)};
        e.time = stamp.value_or(0);
        if (!stamp || e.time > limit) {
            e.time = fi.lastModified().toMSecsSinceEpoch();
            e.ahead = e.time > limit;
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.ahead != b.ahead)
            return b.ahead;
        if (a.time != b.time)
            return a.time > b.time;
        return a.name > b.name;
    });
    return entries;
}

// Size and modification time (in nanoseconds, where the file system keeps them) of a file, to
// tell whether it is still the one a memo describes.
bool file_state(const QString& path, qint64& size, qint64& mtime_ns) {
    std::error_code ec;
    const std::filesystem::path p(path.toStdU16String());
    const auto bytes = std::filesystem::file_size(p, ec);
    if (ec)
        return false;
    const auto time = std::filesystem::last_write_time(p, ec);
    if (ec)
        return false;
    size = static_cast<qint64>(bytes);
    mtime_ns = static_cast<qint64>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    return true;
}

// Now, on the clock of file modification times, in nanoseconds.
qint64 file_clock_now_ns() {
    return static_cast<qint64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::filesystem::file_time_type::clock::now().time_since_epoch())
                                   .count());
}

// Remembers that the file at path (as it is now, holding a text of this hash) holds the data
// as it is now.
void remember(DatedCopyMemo* memo, const QString& path, size_t hash) {
    if (!memo)
        return;
    *memo = DatedCopyMemo{};
    DatedCopyMemo m{path, -1, 0, file_clock_now_ns(), hash, false};
    if (file_state(path, m.size, m.mtime_ns))
        *memo = m;
}

// The memo still stands for the file at path: same size and time, and (while those cannot tell
// yet) the same bytes.
bool memo_stands_for(const DatedCopyMemo& memo, const QString& path) {
    if (memo.path != path)
        return false;
    qint64 size = -1, mtime_ns = 0;
    if (!file_state(path, size, mtime_ns) || size != memo.size || mtime_ns != memo.mtime_ns)
        return false;
    if (memo.mtime_ns + FILE_TIME_STEP_MS * 1'000'000 < memo.taken_ns)
        return true;
    const std::optional<FileHash> now = hash_file(path, MAX_CONFIG_BYTES);
    return now && now->size == memo.size && now->hash == memo.hash;
}

}  // namespace

bool stamped_in_future(const QString& name, const QDateTime& now) {
    const std::optional<qint64> stamp = stamp_of(name);
    return stamp && *stamp > now.toMSecsSinceEpoch() + AHEAD_SLACK_MS;
}

bool backup_folder_usable(const QString& folder) {
    const QFileInfo fi(folder);
    return !fi.isSymLink() && !fi.isJunction() && (!fi.exists() || fi.isDir());
}

QString dated_backup_path(const Storage& storage, const QDateTime& now, const QString& suffix) {
    return QDir(storage.get_auto_backup_dir())
        .filePath(QStringLiteral("tavrel_backup_%1%2.json").arg(file_stamp(now), suffix));
}

void auto_backup_config(const Storage& storage, const QDateTime& now, const WrittenConfig* written,
                        DatedCopyMemo* memo) {
    const QString config = storage.get_config_path();
    if (!QFileInfo::exists(config))
        return;
    const QString folder = storage.get_auto_backup_dir();
    // A backup folder that is a link to another place gets no copies and loses no files.
    const bool folder_usable = backup_folder_usable(folder);
    if (folder_usable && !make_private_path(folder))
        return;
    // The configuration file was just written to disk; its copies need not wait for it again.
    // They are copied from it in pieces: the text of a large file is never held whole.
    const QString latest = storage.get_latest_backup_path();
    if (!copy_file_atomic(config, latest, Flush::Lazy) || !folder_usable)
        return;

    // Without a save's knowledge: what the file holds now.
    AppState read_back;
    WrittenConfig from_file;
    if (!written) {
        Result<QByteArray> bytes = read_file(config, MAX_CONFIG_BYTES);
        if (!bytes)
            return;
        from_file.hash = hash_bytes(bytes.value);
        const LoadOutcome loaded = load_config_bytes(bytes.value, read_back);
        from_file.state = &read_back;
        from_file.selected_tab = read_back.selected_tab_index;
        if (loaded.status != LoadStatus::Loaded || loaded.should_preserve())
            from_file.state = nullptr;  // no configuration: compared with nothing, copied
        written = &from_file;
    }

    std::vector<Entry> entries = entries_newest_first(folder, now);
    // A dated copy only for a change of the data: a moved window or another tab would otherwise
    // push the copies from before a real change out of the folder within minutes.
    bool wanted = true;
    const auto newest_own =
        std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.own; });
    if (newest_own != entries.end()) {
        if (memo && memo_stands_for(*memo, newest_own->path)) {
            wanted = memo->data_changed;
        } else if (written->state) {
            size_t copy_hash = 0;
            wanted = !holds_same_data(newest_own->path, *written->state, &copy_hash);
            if (!wanted && memo)
                remember(memo, newest_own->path, copy_hash);
        }
    }

    QString just_written;
    if (wanted) {
        const QString dated = dated_backup_path(storage, now);
        if (!copy_file_atomic(config, dated, Flush::Lazy))
            return;
        just_written = QFileInfo(dated).fileName();
        if (memo)
            remember(memo, dated, written->hash);
        // The other entries are those listed above: the new copy is passed over by name below.
    }
    // The copy just made always stays, whatever the clock said when the others were made.
    int kept = just_written.isEmpty() ? 0 : 1;
    // The newest states from before a restore stay beside the 15: a restored archive full of
    // copies would otherwise push the state it replaced out at the next save.
    int restore_points = 0;
    // Where letter case does not tell files apart, either spelling is the one file.
    constexpr Qt::CaseSensitivity names_case =
        platform::FILE_NAMES_IGNORE_CASE ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const Entry& e : entries) {
        if (!just_written.isEmpty() && e.name.compare(just_written, names_case) == 0)
            continue;
        if (e.before_restore && restore_points < AUTO_BACKUP_KEEP_BEFORE_RESTORE) {
            ++restore_points;
            continue;
        }
        if (kept < AUTO_BACKUP_KEEP) {
            ++kept;
            continue;
        }
        QFile::remove(e.path);
    }
}

IoResult keep_config_before_restore(const Storage& storage, const QDateTime& now, QString* kept) {
    const QString config = storage.get_config_path();
    if (!QFileInfo::exists(config))
        return IoResult::success();
    const QString folder = storage.get_auto_backup_dir();
    if (!backup_folder_usable(folder) || !make_private_path(folder))
        return IoResult::failure(
            QStringLiteral("the current configuration cannot be kept in %1 before the restore")
                .arg(QDir::toNativeSeparators(folder)));
    QString target = dated_backup_path(storage, now, QStringLiteral("_before_restore"));
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = dated_backup_path(storage, now, QStringLiteral("_before_restore_%1").arg(n));
    if (IoResult r = copy_file_atomic(config, target); !r)
        return IoResult::failure(
            QStringLiteral("the current configuration cannot be kept before the restore: %1")
                .arg(r.error));
    if (kept)
        *kept = target;
    return IoResult::success();
}

std::vector<BackupItem> get_backup_items(const Storage& storage) {
    std::vector<BackupItem> items;
    QFileInfo latest(storage.get_latest_backup_path());
    if (is_plain_file(latest))
        items.push_back({QStringLiteral("Latest Backup"), latest.absoluteFilePath(),
                         latest.lastModified().toSecsSinceEpoch()});
    for (const QFileInfo& fi : json_entries(storage.get_auto_backup_dir()))
        items.push_back(
            {fi.fileName(), fi.absoluteFilePath(), fi.lastModified().toSecsSinceEpoch()});
    std::stable_sort(items.begin(), items.end(),
                     [](const BackupItem& a, const BackupItem& b) { return a.mtime > b.mtime; });
    return items;
}

int remove_stale_temp_files(const Storage& storage, const QDateTime& now, qint64 min_age_secs) {
    int removed = 0;
    // Only names that carry the mark of our own writes.
    auto sweep = [&](const QString& dir) {
        if (!backup_folder_usable(dir))
            return;
        const QFileInfoList found = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& fi : found) {
            if (!is_plain_file(fi) || !is_our_temp_name(fi.fileName()))
                continue;
            if (fi.lastModified().secsTo(now) < min_age_secs)
                continue;
            if (QFile::remove(fi.filePath()))
                ++removed;
        }
    };
    sweep(storage.storage_dir());
    sweep(storage.get_auto_backup_dir());
    return removed;
}

QString backup_row_text(const BackupItem& item) {
    return QStringLiteral("%1   |   %2   |   %3")
        .arg(item.title, display_stamp(QDateTime::fromSecsSinceEpoch(item.mtime)), item.path);
}

}  // namespace tavrel
