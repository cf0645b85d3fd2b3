#include "model/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "model/auto_backup.h"
#include "model/json_text.h"
#include "model/storage.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

int clamp_to_int(long double v) {
    constexpr long double lo = std::numeric_limits<int>::min();
    constexpr long double hi = std::numeric_limits<int>::max();
    if (v < lo)
        return std::numeric_limits<int>::min();
    if (v > hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

// Whole number in decimal digits with optional sign and surrounding white space.
std::optional<long double> parse_int_text(const std::string& s) {
    std::size_t i = 0, n = s.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (i < n && space(s[i]))
        ++i;
    while (n > i && space(s[n - 1]))
        --n;
    if (i == n)
        return std::nullopt;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') {
        neg = s[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    long double value = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        value = value * 10 + (s[i] - '0');
    }
    return neg ? -value : value;
}

std::optional<int> read_int(const Json& v) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned())
            return clamp_to_int(static_cast<long double>(v.get<unsigned long long>()));
        return clamp_to_int(static_cast<long double>(v.get<long long>()));
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        return clamp_to_int(std::trunc(static_cast<long double>(d)));
    }
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string()) {
        if (auto parsed = parse_int_text(v.get<std::string>()))
            return clamp_to_int(*parsed);
    }
    return std::nullopt;
}

std::string read_pin(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    // 0 means no PIN, like null, false and "".
    if (v.is_number_integer())
        return v == 0 ? std::string() : v.dump();
    // A float, true, an array or an object is no usable PIN: read as no PIN.
    return {};
}

void apply_builtin(AppState& state) {
    state.data = default_data();
    state.credentials_pin.clear();
}

}  // namespace

namespace {

// Reads the settings and records out of a parsed file (or the reason it did not parse).
LoadOutcome load_parsed(Result<Json> parsed, AppState& state) {
    if (!parsed || !parsed.value.is_object()) {
        apply_builtin(state);
        ensure_required_categories(state.data);
        return {LoadStatus::Unreadable,
                parsed ? QStringLiteral("the file does not hold a JSON object") : parsed.error};
    }
    Json& root = parsed.value;
    auto get = [&root](const char* key) -> Json* {
        auto it = root.find(key);
        return it == root.end() ? nullptr : &*it;
    };
    auto read_bool = [&](const char* key, bool def) {
        const Json* v = get(key);
        return v ? truth(*v) : def;
    };
    auto read_int_key = [&](const char* key, int def) {
        const Json* v = get(key);
        if (!v)
            return def;
        return read_int(*v).value_or(def);
    };
    state.dark_mode = read_bool("dark_mode", true);
    state.always_on_top = read_bool("always_on_top", true);
    state.lock_window_size = read_bool("lock_window_size", false);
    state.pin_corner = get("pin_corner") ? *get("pin_corner") : Json(nullptr);
    state.window_width = read_int_key("window_width", DEFAULT_WIDTH);
    state.window_height = read_int_key("window_height", DEFAULT_HEIGHT);
    state.window_x = read_int_key("window_x", DEFAULT_X);
    state.window_y = read_int_key("window_y", DEFAULT_Y);
    state.selected_tab_index = read_int_key("selected_tab_index", 0);
    state.credentials_pin = get("credentials_pin") ? read_pin(*get("credentials_pin")) : "";
    {
        const Json* v = get("button_size");
        state.button_size = v && v->is_string() && is_button_size(v->get<std::string>())
                                ? v->get<std::string>()
                                : std::string(BUTTON_NORMAL);
    }
    state.start_minimized = read_bool("start_minimized", false);
    state.unlock_credentials_on_start = read_bool("unlock_credentials_on_start", false);
    {
        const Json* v = get("archived_categories");
        state.archived_categories = v && v->is_array() ? *v : Json::array();
        v = get("archived_snippets");
        state.archived_snippets = v && v->is_array() ? *v : Json::array();
    }
    LoadOutcome outcome{LoadStatus::Loaded, {}};
    {
        Json* v = get("categories");
        bool usable = false;
        if (v && v->is_array()) {
            try {
                const bool has_objects =
                    std::any_of(v->begin(), v->end(), [](const Json& c) { return c.is_object(); });
                // The parsed tree is thrown away afterwards: move the texts, do not copy them.
                state.data = normalize_data(std::move(*v));
                usable = has_objects;
            } catch (const NormalizeError& e) {
                state.data = default_data();
                outcome.error = QString::fromStdString(e.what());
            }
        } else {
            state.data = default_data();
            if (v)
                outcome.error = QStringLiteral("the categories are not a list");
        }
        // Missing, null or [] hold nothing of the user's; anything else that gave way to the
        // built-in categories does.
        outcome.categories_replaced = !usable && v && truth(*v);
    }
    ensure_required_categories(state.data);
    return outcome;
}

}  // namespace

FileFingerprint fingerprint_of(const QString& path, QByteArrayView bytes) {
    return fingerprint_with_hash(path, hash_bytes(bytes));
}

FileFingerprint fingerprint_with_hash(const QString& path, size_t hash) {
    const QFileInfo fi(path);
    FileFingerprint fp;
    fp.path = path;
    if (fi.isSymLink())
        fp.link_target = fi.symLinkTarget();
    fp.exists = fi.exists();
    if (fp.exists) {
        fp.size = fi.size();
        fp.mtime_ms = fi.lastModified().toMSecsSinceEpoch();
        fp.seen_at_ms = QDateTime::currentMSecsSinceEpoch();
        fp.hashed = true;
        fp.hash = hash;
    }
    return fp;
}

LoadOutcome load_config_bytes(const QByteArray& raw, AppState& state) {
    return load_parsed(read_config_text(raw), state);
}

LoadOutcome load_config_file(const QString& path, AppState& state, FileFingerprint* seen) {
    if (seen) {
        *seen = FileFingerprint{};
        seen->path = path;
        if (const QFileInfo fi(path); fi.isSymLink())
            seen->link_target = fi.symLinkTarget();
    }
    if (!QFileInfo::exists(path)) {
        apply_builtin(state);
        ensure_required_categories(state.data);
        return {LoadStatus::Missing, {}};
    }
    Result<PageBuffer> bytes = read_file_pages(path, MAX_CONFIG_BYTES);
    if (!bytes) {
        apply_builtin(state);
        ensure_required_categories(state.data);
        // Kept aside by the caller; only a later change of it is news to the next save.
        if (seen) {
            const QFileInfo fi(path);
            seen->exists = true;
            seen->size = fi.size();
            seen->mtime_ms = fi.lastModified().toMSecsSinceEpoch();
        }
        return {LoadStatus::Unreadable, bytes.error};
    }
    if (seen)
        *seen = fingerprint_of(path, bytes.value.view());
    Result<Json> parsed = read_config_text(bytes.value.view());
    bytes.value = PageBuffer();  // the text is not needed while the records are made
    LoadOutcome outcome = load_parsed(std::move(parsed), state);
    if (seen)
        seen->holds_config = outcome.status == LoadStatus::Loaded && !outcome.should_preserve();
    return outcome;
}

namespace {

// The text of the whole file, handed to take in pieces; false when take refused one.
bool put_config_text(const AppState& s, int selected_tab, const JsonPieces& take) {
    const Json head[] = {s.dark_mode,
                         s.always_on_top,
                         s.lock_window_size,
                         s.pin_corner,
                         s.window_width,
                         s.window_height,
                         s.window_x,
                         s.window_y,
                         selected_tab,
                         s.credentials_pin,
                         s.button_size,
                         s.start_minimized,
                         s.unlock_credentials_on_start};
    // The three lists are written in place rather than copied into one big object first.
    return write_config_text({{"dark_mode", &head[0]},
                              {"always_on_top", &head[1]},
                              {"lock_window_size", &head[2]},
                              {"pin_corner", &head[3]},
                              {"window_width", &head[4]},
                              {"window_height", &head[5]},
                              {"window_x", &head[6]},
                              {"window_y", &head[7]},
                              {"selected_tab_index", &head[8]},
                              {"credentials_pin", &head[9]},
                              {"button_size", &head[10]},
                              {"start_minimized", &head[11]},
                              {"unlock_credentials_on_start", &head[12]},
                              {"archived_categories", &s.archived_categories},
                              {"archived_snippets", &s.archived_snippets},
                              {"categories", &s.data}},
                             take);
}

}  // namespace

QByteArray serialize_config(const AppState& s, int selected_tab) {
    QByteArray out;
    put_config_text(s, selected_tab, [&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    return out;
}

Result<QString> preserve_unreadable_config(const QString& path, const QDateTime& now) {
    if (!QFileInfo::exists(path))
        return Result<QString>::failure(QStringLiteral("there is no file to keep"));
    QFileInfo info(path);
    QString target = info.dir().filePath(
        QStringLiteral("tavrel_config_unreadable_%1.json").arg(file_stamp(now)));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(
            QStringLiteral("tavrel_config_unreadable_%1_%2.json").arg(file_stamp(now)).arg(n));
    // On disk before the save that follows may replace the original.
    if (IoResult copied = copy_file_atomic(path, target); !copied)
        return Result<QString>::failure(copied.error);
    return Result<QString>::success(target);
}

namespace {

// The file at path is something else than what was last read or written there.
bool changed_behind_our_back(const QString& path, const FileFingerprint& known) {
    const QFileInfo fi(path);
    if (!fi.exists())
        return false;  // gone: nothing to lose
    if (!known.exists)
        return true;  // appeared
    // Right after our own write another write may leave the same size and time (times step in
    // jiffies here, in two seconds on FAT): then only the content tells.
    // A file we could not read is known by size and time alone.
    const bool stamp_decides =
        known.mtime_ms + FILE_TIME_STEP_MS < known.seen_at_ms || !known.hashed;
    if (stamp_decides && known.path == path && fi.size() == known.size &&
        fi.lastModified().toMSecsSinceEpoch() == known.mtime_ms)
        return false;
    // Touched, written again too soon to tell by time, or another path (after a switch of
    // storage mode): the content decides.
    // Read in pieces: the file may be megabytes, and nothing of it is kept.
    ByteHasher now;
    qint64 size = 0;
    const IoResult read = read_file_pieces(
        path,
        [&](QByteArrayView piece) {
            now.add(piece);
            size += piece.size();
        },
        MAX_CONFIG_BYTES);
    return !read || size != known.size || now.result() != known.hash;
}

// The path of the copy.
Result<QString> keep_conflicting_file(const QString& path, const QDateTime& now) {
    const QDir dir = QFileInfo(path).dir();
    const QString stamp = file_stamp(now);
    QString target = dir.filePath(QStringLiteral("tavrel_config_conflict_%1.json").arg(stamp));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target =
            dir.filePath(QStringLiteral("tavrel_config_conflict_%1_%2.json").arg(stamp).arg(n));
    if (IoResult copied = copy_file_atomic(path, target); !copied)
        return Result<QString>::failure(copied.error);
    return Result<QString>::success(target);
}

}  // namespace

Links config_link_use(const QString& path, const FileFingerprint* known) {
    const QFileInfo link(path);
    if (!link.isSymLink())
        return Links::Follow;
    // Still the link to the file that loaded or that we wrote: no need to read it again.
    if (known && known->holds_config && known->path == path &&
        known->link_target == link.symLinkTarget())
        return Links::Follow;
    // Otherwise what the link leads to now decides. Written through, a link to a file of the
    // user's (or someone else's) that is no configuration would replace that file.
    Result<PageBuffer> bytes = read_file_pages(path, MAX_CONFIG_BYTES);
    if (!bytes)
        return Links::Replace;
    Result<Json> parsed = read_config_text(bytes.value.view());
    bytes.value = PageBuffer();
    AppState scratch;
    const LoadOutcome outcome = load_parsed(std::move(parsed), scratch);
    return outcome.status == LoadStatus::Loaded && !outcome.should_preserve() ? Links::Follow
                                                                              : Links::Replace;
}

IoResult save_config_file(const Storage& storage, const AppState& state, int selected_tab,
                          const QDateTime& now, FileFingerprint* known, QString* conflict_copy) {
    const QString path = storage.get_config_path();
    const bool changed = known && changed_behind_our_back(path, *known);
    if (changed) {
        const Result<QString> kept = keep_conflicting_file(path, now);
        if (!kept)
            return IoResult::failure(
                QStringLiteral("the configuration file was changed by another program and could "
                               "not be kept aside (%1), so it was not overwritten")
                    .arg(kept.error));
        if (conflict_copy)
            *conflict_copy = kept.value;
    }
    // Made while it is written, in pieces: the text of ten thousand snippets is megabytes, and
    // it would otherwise stand in memory beside the records it was made from.
    ByteHasher whole;
    ViewlessHasher beyond_view;
    const Links links = config_link_use(path, changed ? nullptr : known);
    IoResult written = write_file_atomic(
        path,
        [&](QFileDevice& out) -> IoResult {
            const bool complete = put_config_text(state, selected_tab, [&](QByteArrayView piece) {
                whole.add(piece);
                beyond_view.add(piece);
                return out.write(piece.data(), piece.size()) == piece.size();
            });
            if (!complete)
                return IoResult::failure(
                    QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
            return IoResult::success();
        },
        Flush::ToDisk, links);
    if (!written)
        return written;
    const WrittenText text{whole.result(), beyond_view.result()};
    if (known) {
        DatedCopyMemo memo = std::move(known->dated_copy);
        *known = fingerprint_with_hash(path, text.hash);
        known->holds_config = true;
        known->dated_copy = std::move(memo);
    }
    auto_backup_config(storage, now, &text, known ? &known->dated_copy : nullptr);
    return written;
}

QString build_geometry_string(const AppState& s) {
    return QStringLiteral("%1x%2+%3+%4")
        .arg(s.window_width)
        .arg(s.window_height)
        .arg(s.window_x)
        .arg(s.window_y);
}

}  // namespace tavrel
