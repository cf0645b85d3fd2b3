#include "model/auto_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "model/config.h"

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

struct Entry {
    qint64 time;  // ms since the epoch: the stamp of our own copies, else the modification time
    QString name;
    QString path;
    bool own;
};

// Newest first; among equal times the later name (a later stamp) counts as newer.
std::vector<Entry> entries_newest_first(const QString& folder) {
    std::vector<Entry> entries;
    for (const QFileInfo& fi : json_entries(folder)) {
        const std::optional<qint64> stamp = stamp_of(fi.fileName());
        entries.push_back({stamp.value_or(fi.lastModified().toMSecsSinceEpoch()), fi.fileName(),
                           fi.filePath(), stamp.has_value()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.time != b.time)
            return a.time > b.time;
        return a.name > b.name;
    });
    return entries;
}

// The five keys that only say where the window was and which tab was shown, each on a line of
// its own at the top level of our text form.
const char* const VIEW_KEYS[] = {"window_width", "window_height", "window_x", "window_y",
                                 "selected_tab_index"};

// Where the lines of the view keys lie: [start, end) of each, in order. Top-level members are
// the only lines indented by exactly four spaces, so a nested record can never be cut by
// mistake. Our own files hold them all near the top.
std::vector<std::pair<qsizetype, qsizetype>> view_key_lines(QByteArrayView text) {
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    for (const char* key : VIEW_KEYS) {
        const QByteArray needle = QByteArray("\n    \"") + key + "\": ";
        const qsizetype at = text.indexOf(needle);
        if (at < 0)
            continue;
        const qsizetype end = text.indexOf('\n', at + 1);
        cuts.emplace_back(at, end < 0 ? text.size() : end);
    }
    std::sort(cuts.begin(), cuts.end());
    return cuts;
}

// The parts of text between the lines of the view keys.
std::vector<QByteArrayView> parts_without_view_keys(QByteArrayView text) {
    std::vector<QByteArrayView> parts;
    qsizetype from = 0;
    for (const auto& [at, end] : view_key_lines(text)) {
        if (at < from)
            continue;
        parts.push_back(text.sliced(from, at - from));
        from = end;
    }
    parts.push_back(text.sliced(from));
    return parts;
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

// Remembers that the file at path (as it is now) holds a text of this hash.
void remember(DatedCopyMemo* memo, const QString& path, size_t hash) {
    if (!memo)
        return;
    *memo = DatedCopyMemo{};
    DatedCopyMemo m{path, -1, 0, file_clock_now_ns(), hash};
    if (file_state(path, m.size, m.mtime_ns))
        *memo = m;
}

}  // namespace

size_t hash_bytes(QByteArrayView bytes, size_t seed) {
    // Four independent lanes over 32-byte blocks, then the rest, then a final mix: the
    // multiply-rotate steps of the well-known 64-bit hashes.
    constexpr std::uint64_t K1 = 0x9E3779B185EBCA87ULL;
    constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
    constexpr std::uint64_t K3 = 0x165667B19E3779F9ULL;
    const auto load = [](const char* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const auto round = [](std::uint64_t acc, std::uint64_t w) {
        return std::rotl(acc + w * K2, 31) * K1;
    };
    const char* p = bytes.data();
    std::size_t n = static_cast<std::size_t>(bytes.size());
    const std::uint64_t s = seed;
    std::uint64_t h = s + K3 + n;
    if (n >= 32) {
        std::uint64_t v1 = s + K1 + K2, v2 = s + K2, v3 = s, v4 = s - K1;
        for (; n >= 32; p += 32, n -= 32) {
            v1 = round(v1, load(p));
            v2 = round(v2, load(p + 8));
            v3 = round(v3, load(p + 16));
            v4 = round(v4, load(p + 24));
        }
        h += std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
        for (std::uint64_t v : {v1, v2, v3, v4})
            h = (h ^ round(0, v)) * K1 + K3;
    }
    for (; n >= 8; p += 8, n -= 8)
        h = std::rotl(h ^ round(0, load(p)), 27) * K1 + K3;
    for (; n > 0; ++p, --n)
        h = std::rotl(h ^ (static_cast<unsigned char>(*p) * K3), 11) * K1;
    h ^= h >> 33;
    h *= K2;
    h ^= h >> 29;
    h *= K3;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

size_t hash_beyond_view(QByteArrayView text) {
    // The length of each part goes in too, so that a view key missing in one text cannot be
    // made up for by its neighbours.
    size_t h = 0;
    for (const QByteArrayView part : parts_without_view_keys(text)) {
        h = hash_bytes(part, h + static_cast<size_t>(part.size()));
    }
    return h;
}

bool backup_folder_usable(const QString& folder) {
    const QFileInfo fi(folder);
    return !fi.isSymLink() && !fi.isJunction() && (!fi.exists() || fi.isDir());
}

bool differs_beyond_view(QByteArrayView a, QByteArrayView b) {
    if (a == b)
        return false;
    // Compared part by part, without copying megabytes of text. Texts that do not hold the
    // same view keys count as different: a copy too many is better than one too few.
    const std::vector<QByteArrayView> pa = parts_without_view_keys(a);
    const std::vector<QByteArrayView> pb = parts_without_view_keys(b);
    if (pa.size() != pb.size())
        return true;
    for (std::size_t i = 0; i < pa.size(); ++i)
        if (pa[i] != pb[i])
            return true;
    return false;
}

QString dated_backup_path(const Storage& storage, const QDateTime& now, const QString& suffix) {
    return QDir(storage.get_auto_backup_dir())
        .filePath(QStringLiteral("tavrel_backup_%1%2.json").arg(file_stamp(now), suffix));
}

void auto_backup_config(const Storage& storage, const QDateTime& now, const QByteArray* written,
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
    // With the bytes at hand the latest copy is written from them rather than read back.
    const QString latest = storage.get_latest_backup_path();
    if (!(written ? write_file_atomic(latest, *written, Flush::Lazy)
                  : copy_file_atomic(config, latest, Flush::Lazy)) ||
        !folder_usable)
        return;

    std::vector<Entry> entries = entries_newest_first(folder);
    // A dated copy only for a change of the data: a moved window or another tab would otherwise
    // push the copies from before a real change out of the folder within minutes.
    std::optional<QByteArray> current;
    if (written)
        current = *written;
    else
        current = read_file(config, nullptr, MAX_CONFIG_BYTES);
    if (!current)
        return;
    bool wanted = true;
    std::optional<size_t> current_hash;
    const auto hash_of_current = [&] {
        if (!current_hash)
            current_hash = hash_beyond_view(*current);
        return *current_hash;
    };
    const auto newest_own =
        std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.own; });
    if (newest_own != entries.end()) {
        qint64 size = -1, mtime_ns = 0;
        if (memo && memo->path == newest_own->path &&
            memo->mtime_ns + FILE_TIME_STEP_MS * 1'000'000 < memo->taken_ns &&
            file_state(newest_own->path, size, mtime_ns) && size == memo->size &&
            mtime_ns == memo->mtime_ns) {
            wanted = memo->hash != hash_of_current();
        } else if (auto previous = read_file_pages(newest_own->path, nullptr, MAX_CONFIG_BYTES)) {
            wanted = differs_beyond_view(*current, previous->view());
        }
        if (!wanted && memo)
            remember(memo, newest_own->path, hash_of_current());
    }

    QString just_written;
    if (wanted) {
        const QString dated = dated_backup_path(storage, now);
        if (!write_file_atomic(dated, *current, Flush::Lazy))
            return;
        just_written = QFileInfo(dated).fileName();
        if (memo)
            remember(memo, dated, hash_of_current());
        // The other entries are those listed above: the new copy is passed over by name below.
    }
    // The copy just made always stays, whatever the clock said when the others were made.
    int kept = just_written.isEmpty() ? 0 : 1;
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity names_case = Qt::CaseInsensitive;  // one file, either spelling
#else
    constexpr Qt::CaseSensitivity names_case = Qt::CaseSensitive;
#endif
    for (const Entry& e : entries) {
        if (!just_written.isEmpty() && e.name.compare(just_written, names_case) == 0)
            continue;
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
        return {};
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
    return {};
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
