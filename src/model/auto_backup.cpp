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

// The five keys that only say where the window was and which tab was shown, each on a line of
// its own at the top level of our text form.
const char* const VIEW_KEYS[] = {"window_width", "window_height", "window_x", "window_y",
                                 "selected_tab_index"};

// How the line of a view key begins: a newline, four spaces and the quoted key.
std::string view_key_start(const char* key) {
    return std::string("\n    \"") + key + "\": ";
}

// Where the lines of the view keys lie: [start, end) of each, in order. Top-level members are
// the only lines indented by exactly four spaces, so a nested record can never be cut by
// mistake. Our own files hold them all near the top.
std::vector<std::pair<qsizetype, qsizetype>> view_key_lines(QByteArrayView text) {
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    for (const char* key : VIEW_KEYS) {
        const std::string needle = view_key_start(key);
        const qsizetype at = text.indexOf(QByteArrayView(needle.data(), qsizetype(needle.size())));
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

namespace {
// The multiply-rotate steps of the well-known 64-bit hashes.
constexpr std::uint64_t K1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t K3 = 0x165667B19E3779F9ULL;

std::uint64_t load8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

std::uint64_t round(std::uint64_t acc, std::uint64_t w) {
    return std::rotl(acc + w * K2, 31) * K1;
}
}  // namespace

ByteHasher::ByteHasher(size_t seed) : seed_(seed) {
    const std::uint64_t s = seed;
    lanes_[0] = s + K1 + K2;
    lanes_[1] = s + K2;
    lanes_[2] = s;
    lanes_[3] = s - K1;
}

void ByteHasher::blocks(const char* p, std::size_t n) {
    // Four independent lanes over 32-byte blocks.
    std::uint64_t v1 = lanes_[0], v2 = lanes_[1], v3 = lanes_[2], v4 = lanes_[3];
    for (; n >= 32; p += 32, n -= 32) {
        v1 = round(v1, load8(p));
        v2 = round(v2, load8(p + 8));
        v3 = round(v3, load8(p + 16));
        v4 = round(v4, load8(p + 24));
    }
    lanes_[0] = v1;
    lanes_[1] = v2;
    lanes_[2] = v3;
    lanes_[3] = v4;
}

void ByteHasher::add(QByteArrayView bytes) {
    const char* p = bytes.data();
    std::size_t n = static_cast<std::size_t>(bytes.size());
    total_ += n;
    if (held_ > 0) {
        const std::size_t take = std::min(n, sizeof block_ - held_);
        std::memcpy(block_ + held_, p, take);
        held_ += take;
        p += take;
        n -= take;
        if (held_ < sizeof block_)
            return;
        blocks(block_, sizeof block_);
        held_ = 0;
    }
    const std::size_t whole = n / 32 * 32;
    blocks(p, whole);
    held_ = n - whole;
    std::memcpy(block_, p + whole, held_);
}

size_t ByteHasher::result() const {
    std::uint64_t h = seed_ + K3 + total_;
    if (total_ >= 32) {
        h += std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
             std::rotl(lanes_[3], 18);
        for (std::uint64_t v : lanes_)
            h = (h ^ round(0, v)) * K1 + K3;
    }
    // Then the rest, then a final mix.
    const char* p = block_;
    std::size_t n = held_;
    for (; n >= 8; p += 8, n -= 8)
        h = std::rotl(h ^ round(0, load8(p)), 27) * K1 + K3;
    for (; n > 0; ++p, --n)
        h = std::rotl(h ^ (static_cast<unsigned char>(*p) * K3), 11) * K1;
    h ^= h >> 33;
    h *= K2;
    h ^= h >> 29;
    h *= K3;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

size_t hash_bytes(QByteArrayView bytes, size_t seed) {
    ByteHasher h(seed);
    h.add(bytes);
    return h.result();
}

namespace {
// The longest of the lines' beginnings that view_key_lines looks for.
std::size_t longest_view_key_start() {
    std::size_t n = 0;
    for (const char* key : VIEW_KEYS)
        n = std::max(n, view_key_start(key).size());
    return n;
}
}  // namespace

void ViewlessHasher::add(QByteArrayView piece) {
    // In slices, so that a text handed over whole is not copied whole.
    constexpr qsizetype SLICE = 64 * 1024;
    for (qsizetype at = 0; at < piece.size(); at += SLICE)
        add_slice(piece.sliced(at, std::min(SLICE, piece.size() - at)));
}

void ViewlessHasher::add_slice(QByteArrayView slice) {
    static const std::size_t keep_back = longest_view_key_start() - 1;
    // What was held back may begin a line of a view key that this slice completes.
    work_.assign(held_);
    work_.append(slice.data(), static_cast<std::size_t>(slice.size()));
    held_.clear();
    const std::string_view text(work_);
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (in_view_line_) {
            // The line ends before its newline; the newline belongs to the next part.
            const std::size_t nl = text.find('\n', pos);
            if (nl == std::string_view::npos)
                return;
            pos = nl;
            in_view_line_ = false;
            part_ = ByteHasher(hash_);
            continue;
        }
        // The first line of each view key counts, as in view_key_lines.
        std::size_t at = std::string_view::npos;
        int which = -1;
        for (int i = 0; i < static_cast<int>(std::size(VIEW_KEYS)); ++i) {
            if (found_ & (1u << i))
                continue;
            const std::size_t hit = text.find(view_key_start(VIEW_KEYS[i]), pos);
            if (hit < at) {
                at = hit;
                which = i;
            }
        }
        if (which < 0) {
            const std::size_t held = std::min(keep_back, text.size() - pos);
            const std::size_t upto = text.size() - held;
            part_.add(QByteArrayView(text.data() + pos, static_cast<qsizetype>(upto - pos)));
            held_.assign(text.substr(upto));
            return;
        }
        part_.add(QByteArrayView(text.data() + pos, static_cast<qsizetype>(at - pos)));
        hash_ = part_.result();
        found_ |= 1u << which;
        in_view_line_ = true;
        pos = at + 1;
    }
}

size_t ViewlessHasher::result() const {
    if (in_view_line_)
        return ByteHasher(hash_).result();  // the text ends in a view key's line
    ByteHasher last = part_;
    last.add(QByteArrayView(held_.data(), static_cast<qsizetype>(held_.size())));
    return last.result();
}

size_t hash_beyond_view(QByteArrayView text) {
    ViewlessHasher h;
    h.add(text);
    return h.result();
}

std::optional<size_t> hash_file_beyond_view(const QString& path, qint64 max_bytes) {
    ViewlessHasher h;
    if (!read_file_pieces(
            path, [&h](QByteArrayView piece) { h.add(piece); }, max_bytes))
        return std::nullopt;
    return h.result();
}

bool stamped_in_future(const QString& name, const QDateTime& now) {
    const std::optional<qint64> stamp = stamp_of(name);
    return stamp && *stamp > now.toMSecsSinceEpoch() + AHEAD_SLACK_MS;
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

void auto_backup_config(const Storage& storage, const QDateTime& now, const WrittenText* written,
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

    std::vector<Entry> entries = entries_newest_first(folder, now);
    // A dated copy only for a change of the data: a moved window or another tab would otherwise
    // push the copies from before a real change out of the folder within minutes. Texts are
    // compared by their hashes beyond the view (64 bits).
    std::optional<size_t> current_hash;
    if (written)
        current_hash = written->hash_beyond_view;
    else
        current_hash = hash_file_beyond_view(config, MAX_CONFIG_BYTES);
    if (!current_hash)
        return;
    bool wanted = true;
    const auto newest_own =
        std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.own; });
    if (newest_own != entries.end()) {
        qint64 size = -1, mtime_ns = 0;
        if (memo && memo->path == newest_own->path &&
            memo->mtime_ns + FILE_TIME_STEP_MS * 1'000'000 < memo->taken_ns &&
            file_state(newest_own->path, size, mtime_ns) && size == memo->size &&
            mtime_ns == memo->mtime_ns) {
            wanted = memo->hash != *current_hash;
        } else if (auto previous = hash_file_beyond_view(newest_own->path, MAX_CONFIG_BYTES)) {
            wanted = *previous != *current_hash;
        }
        if (!wanted && memo)
            remember(memo, newest_own->path, *current_hash);
    }

    QString just_written;
    if (wanted) {
        const QString dated = dated_backup_path(storage, now);
        if (!copy_file_atomic(config, dated, Flush::Lazy))
            return;
        just_written = QFileInfo(dated).fileName();
        if (memo)
            remember(memo, dated, *current_hash);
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
