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
#include "model/settings.h"
#include "model/storage.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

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
    for (const Setting& setting : settings()) {
        if (const Json* v = get(setting.name))
            setting.read(state, *v);
        else
            setting.reset(state);
    }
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
            const bool has_objects =
                std::any_of(v->begin(), v->end(), [](const Json& c) { return c.is_object(); });
            // The parsed tree is thrown away afterwards: move the texts, do not copy them.
            Result<Json> normalized = normalize_data(std::move(*v));
            if (normalized) {
                state.data = std::move(normalized.value);
                usable = has_objects;
            } else {
                state.data = default_data();
                outcome.error = std::move(normalized.error);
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
    Result<QByteArray> bytes = read_file(path, MAX_CONFIG_BYTES);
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
        *seen = fingerprint_of(path, bytes.value);
    // The text is not needed while the records are made: it goes as it is read.
    Result<Json> parsed = read_config_text_once(std::move(bytes.value), [&path, seen] {
        Result<QByteArray> anew = read_file(path, MAX_CONFIG_BYTES);
        // What is read is what the next save compares the file with.
        if (anew && seen)
            *seen = fingerprint_of(path, anew.value);
        return anew;
    });
    LoadOutcome outcome = load_parsed(std::move(parsed), state);
    if (seen)
        seen->holds_config = outcome.status == LoadStatus::Loaded && !outcome.should_preserve();
    return outcome;
}

namespace {

// The text of the whole file, handed to take in pieces; false when take refused one. The view
// settings come from view (the window and tab of another text, when two are compared by data).
bool put_config_text(const AppState& s, const AppState& view, int selected_tab,
                     const JsonPieces& take) {
    const std::span<const Setting> all = settings();
    std::vector<Json> head;
    head.reserve(all.size());
    for (const Setting& setting : all)
        head.push_back(setting.write(setting.kind == ChangeKind::View ? view : s, selected_tab));
    std::vector<JsonMember> members;
    members.reserve(all.size() + 3);
    for (size_t n = 0; n < all.size(); ++n)
        if (!head[n].is_discarded())
            members.push_back({all[n].name, &head[n]});
    // The three lists are written in place rather than copied into one big object first.
    members.push_back({"archived_categories", &s.archived_categories});
    members.push_back({"archived_snippets", &s.archived_snippets});
    members.push_back({"categories", &s.data});
    return write_config_text(members, take);
}

}  // namespace

QByteArray serialize_config(const AppState& s, int selected_tab) {
    QByteArray out;
    put_config_text(s, s, selected_tab, [&out](QByteArrayView piece) {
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
    const std::optional<FileHash> now = hash_file(path, MAX_CONFIG_BYTES);
    return !now || now->size != known.size || now->hash != known.hash;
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
    Result<QByteArray> bytes = read_file(path, MAX_CONFIG_BYTES);
    if (!bytes)
        return Links::Replace;
    Result<Json> parsed = read_config_text(bytes.value);
    bytes.value = QByteArray();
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
    const Links links = config_link_use(path, changed ? nullptr : known);
    IoResult written = write_file_atomic(
        path,
        [&](QFileDevice& out) -> IoResult {
            const bool complete =
                put_config_text(state, state, selected_tab, [&](QByteArrayView piece) {
                    whole.add(piece);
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
    const WrittenConfig text{&state, selected_tab, whole.result()};
    if (known) {
        DatedCopyMemo memo = std::move(known->dated_copy);
        *known = fingerprint_with_hash(path, text.hash);
        known->holds_config = true;
        known->dated_copy = std::move(memo);
    }
    auto_backup_config(storage, now, &text, known ? &known->dated_copy : nullptr);
    return written;
}

namespace {

// The window and tab settings of a dated copy, read from its head alone: every file of ours
// writes the settings first and the three lists after them, from the line that opens
// "archived_categories" on. Nothing when the head is not that.
std::optional<AppState> view_settings_of(const QString& path) {
    constexpr qint64 MAX_HEAD_BYTES = qint64{1} << 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray head = file.read(MAX_HEAD_BYTES);
    const qsizetype lists = head.indexOf("\n    \"archived_categories\": ");
    if (lists < 0)
        return std::nullopt;
    head.truncate(lists);
    if (head.endsWith(','))
        head.chop(1);
    head += "\n}";
    AppState view;
    const LoadOutcome outcome = load_parsed(read_config_text(head), view);
    if (outcome.status != LoadStatus::Loaded)
        return std::nullopt;
    return view;
}

}  // namespace

bool holds_same_data(const QString& path, const AppState& state, size_t* copy_hash) {
    if (copy_hash)
        *copy_hash = 0;
    // Hashed in pieces, with only the settings at its head read: a copy of a hundred thousand
    // snippets is neither held whole nor read into a second state beside the one in use.
    const std::optional<FileHash> copy = hash_file(path, MAX_CONFIG_BYTES);
    if (!copy)
        return false;
    if (copy_hash)
        *copy_hash = copy->hash;
    const std::optional<AppState> view = view_settings_of(path);
    if (!view)
        return false;
    // The state written with the copy's window and tab must give the copy's very bytes; such
    // a copy is a whole configuration of ours, whatever its lists hold.
    ByteHasher text;
    qsizetype written = 0;
    put_config_text(state, *view, view->selected_tab_index, [&](QByteArrayView piece) {
        text.add(piece);
        written += piece.size();
        return true;
    });
    return written == copy->size && text.result() == copy->hash;
}

QString build_geometry_string(const AppState& s) {
    return QStringLiteral("%1x%2+%3+%4")
        .arg(s.window_width)
        .arg(s.window_height)
        .arg(s.window_x)
        .arg(s.window_y);
}

}  // namespace tavrel
