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

// Offset of the first byte that is not part of well-formed UTF-8, or -1. Only asked after the
// parser failed, so valid files pay nothing for it.
qsizetype first_invalid_utf8(QByteArrayView text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            hi = c == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
        } else {
            return i;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k < len; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        i += len;
    }
    return -1;
}

QString describe_parse_failure(QByteArrayView text, const Json::exception& e) {
    const qsizetype bad = first_invalid_utf8(text);
    if (bad >= 0) {
        const QByteArrayView before = text.first(bad);
        const qsizetype line_start = before.lastIndexOf('\n') + 1;
        return QStringLiteral("the file is not UTF-8 text: invalid byte at line %1, column %2")
            .arg(before.count('\n') + 1)
            .arg(bad - line_start + 1);
    }
    // Drop the library's "[json.exception.parse_error.101] " prefix; the rest reads well.
    QString why = QString::fromUtf8(e.what());
    if (why.startsWith(QLatin1Char('['))) {
        const qsizetype end = why.indexOf(QLatin1String("] "));
        if (end > 0)
            why = why.mid(end + 2);
    }
    if (dynamic_cast<const Json::parse_error*>(&e)) {
        if (why.startsWith(QLatin1String("parse error ")))
            why = why.mid(12);
        return QStringLiteral("the file is not valid JSON: %1").arg(why);
    }
    if (dynamic_cast<const Json::out_of_range*>(&e))  // 1e400 and the like
        return QStringLiteral("the file holds a number too large to read: %1").arg(why);
    return QStringLiteral("the file cannot be read: %1").arg(why);
}

}  // namespace

std::optional<Json> parse_json_text(QByteArrayView bytes, QString* error) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);  // tolerate an editor's BOM
    auto fail = [error](QString why) {
        if (error)
            *error = std::move(why);
        return std::nullopt;
    };
    const std::string_view text(bytes.data(), static_cast<std::size_t>(bytes.size()));
    try {
        // Our own files take the quick way (which keeps to the depth limit itself); anything it
        // does not read goes to the library, which also describes what is wrong.
        if (auto quick = parse_json_quick(text))
            return quick;
        if (!json_depth_ok(text))
            return fail(QStringLiteral("the file nests deeper than %1 levels").arg(MAX_JSON_DEPTH));
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        return fail(describe_parse_failure(bytes, e));
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("there is not enough memory to read the file"));
    }
}

namespace {

// Reads the settings and records out of a parsed file (nothing when it did not parse).
LoadOutcome load_parsed(std::optional<Json> parsed, const QString& why, AppState& state) {
    if (!parsed || !parsed->is_object()) {
        apply_builtin(state);
        ensure_required_categories(state.data);
        return {LoadStatus::Unreadable,
                parsed ? QStringLiteral("the file does not hold a JSON object") : why};
    }
    Json& root = *parsed;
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
    QString why;
    std::optional<Json> parsed = parse_json_text(raw, &why);
    return load_parsed(std::move(parsed), why, state);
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
    QString why;
    std::optional<PageBuffer> bytes = read_file_pages(path, &why, MAX_CONFIG_BYTES);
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
        return {LoadStatus::Unreadable, why};
    }
    if (seen)
        *seen = fingerprint_of(path, bytes->view());
    std::optional<Json> parsed = parse_json_text(bytes->view(), &why);
    bytes.reset();  // the text is not needed while the records are made
    LoadOutcome outcome = load_parsed(std::move(parsed), why, state);
    if (seen)
        seen->holds_config = outcome.status == LoadStatus::Loaded && !outcome.should_preserve();
    return outcome;
}

QByteArray dump_json(const Json& value, int indent) {
    if (indent == 4) {
        QByteArray out;
        append_json_pretty(out, value);
        return out;
    }
    std::string text = value.dump(indent, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace {

// The text of the whole file, into a writer that may hand it on in pieces. The view settings
// come from view (the window and tab of another text, when two are compared beyond the view).
void write_config_text(const AppState& s, const AppState& view, int selected_tab,
                       JsonPieceWriter& out) {
    Json head = Json::object();
    for (const Setting& setting : settings())
        head[setting.name] =
            setting.write(setting.kind == ChangeKind::View ? view : s, selected_tab);
    // The three lists are written in place rather than copied into one big object first.
    const std::string head_text = head.dump(4, ' ', false, Json::error_handler_t::replace);
    out.raw(std::string_view(head_text).substr(0, head_text.size() - 2));  // no "\n}"
    const std::pair<const char*, const Json*> lists[] = {
        {"archived_categories", &s.archived_categories},
        {"archived_snippets", &s.archived_snippets},
        {"categories", &s.data}};
    for (const auto& [key, value] : lists) {
        out.raw(",\n    \"");
        out.raw(key);
        out.raw("\": ");
        out.pretty(*value, 1);
    }
    out.raw("\n}");
}

}  // namespace

QByteArray serialize_config(const AppState& s, int selected_tab) {
    QByteArray out;
    JsonPieceWriter writer([&out](QByteArrayView piece) {
        out.append(piece);
        return true;
    });
    write_config_text(s, s, selected_tab, writer);
    writer.finish();
    return out;
}

QString preserve_unreadable_config(const QString& path, const QDateTime& now) {
    if (!QFileInfo::exists(path))
        return {};
    QFileInfo info(path);
    QString target = info.dir().filePath(
        QStringLiteral("tavrel_config_unreadable_%1.json").arg(file_stamp(now)));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().filePath(
            QStringLiteral("tavrel_config_unreadable_%1_%2.json").arg(file_stamp(now)).arg(n));
    // On disk before the save that follows may replace the original.
    if (!copy_file_atomic(path, target))
        return {};
    return target;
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

QString keep_conflicting_file(const QString& path, const QDateTime& now, QString* error) {
    const QDir dir = QFileInfo(path).dir();
    const QString stamp = file_stamp(now);
    QString target = dir.filePath(QStringLiteral("tavrel_config_conflict_%1.json").arg(stamp));
    for (int n = 2; QFileInfo::exists(target); ++n)
        target =
            dir.filePath(QStringLiteral("tavrel_config_conflict_%1_%2.json").arg(stamp).arg(n));
    IoResult copied = copy_file_atomic(path, target);
    if (!copied) {
        *error = copied.error;
        return {};
    }
    return target;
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
    std::optional<PageBuffer> bytes = read_file_pages(path, nullptr, MAX_CONFIG_BYTES);
    if (!bytes)
        return Links::Replace;
    std::optional<Json> parsed = parse_json_text(bytes->view(), nullptr);
    bytes.reset();
    AppState scratch;
    const LoadOutcome outcome = load_parsed(std::move(parsed), {}, scratch);
    return outcome.status == LoadStatus::Loaded && !outcome.should_preserve() ? Links::Follow
                                                                              : Links::Replace;
}

IoResult save_config_file(const Storage& storage, const AppState& state, int selected_tab,
                          const QDateTime& now, FileFingerprint* known, QString* conflict_copy) {
    const QString path = storage.get_config_path();
    const bool changed = known && changed_behind_our_back(path, *known);
    if (changed) {
        QString why;
        const QString kept = keep_conflicting_file(path, now, &why);
        if (kept.isEmpty())
            return IoResult::failure(
                QStringLiteral("the configuration file was changed by another program and could "
                               "not be kept aside (%1), so it was not overwritten")
                    .arg(why));
        if (conflict_copy)
            *conflict_copy = kept;
    }
    // Made while it is written, in pieces: the text of ten thousand snippets is megabytes, and
    // it would otherwise stand in memory beside the records it was made from.
    ByteHasher whole;
    const Links links = config_link_use(path, changed ? nullptr : known);
    IoResult written = write_file_atomic(
        path,
        [&](QFileDevice& out) -> IoResult {
            JsonPieceWriter writer([&](QByteArrayView piece) {
                whole.add(piece);
                return out.write(piece.data(), piece.size()) == piece.size();
            });
            write_config_text(state, state, selected_tab, writer);
            if (!writer.finish())
                return IoResult::failure(
                    QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
            return {};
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

bool holds_same_data(const QString& path, const AppState& state, size_t* copy_hash) {
    if (copy_hash)
        *copy_hash = 0;
    std::optional<PageBuffer> bytes = read_file_pages(path, nullptr, MAX_CONFIG_BYTES);
    if (!bytes)
        return false;
    const size_t hash = hash_bytes(bytes->view());
    if (copy_hash)
        *copy_hash = hash;
    AppState view;
    const qsizetype size = bytes->view().size();
    const LoadOutcome outcome = load_parsed(parse_json_text(bytes->view(), nullptr), {}, view);
    bytes.reset();
    if (outcome.status != LoadStatus::Loaded || outcome.should_preserve())
        return false;
    // The state written with the copy's window and tab must give the copy's very bytes.
    ByteHasher text;
    qsizetype written = 0;
    JsonPieceWriter writer([&](QByteArrayView piece) {
        text.add(piece);
        written += piece.size();
        return true;
    });
    write_config_text(state, view, view.selected_tab_index, writer);
    writer.finish();
    return written == size && text.result() == hash;
}

QString build_geometry_string(const AppState& s) {
    return QStringLiteral("%1x%2+%3+%4")
        .arg(s.window_width)
        .arg(s.window_height)
        .arg(s.window_x)
        .arg(s.window_y);
}

}  // namespace tavrel
