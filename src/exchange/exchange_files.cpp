/*
 * Reads and writes a single category or a single snippet as a JSON file of its own, suggests names
 * for those files and finds the first displayed snippet that matches a search. Each export builds
 * its bytes first and then writes them atomically. Each import reads the file under a size limit
 * and passes the bytes to a parser that can also be called without a file. The parsers return a
 * new value or an error; adding the result to the configuration is left to the caller.
 */
#include "exchange/exchange_files.h"

#include <QFileInfo>

#include "exchange/json_read.h"
#include "model/config.h"
#include "model/display_text.h"
#include "model/json_text.h"

namespace tavrel {

namespace {

// File name without folder and without its last extension; leading dots do not start an
// extension (".json" stays ".json").
QString name_from_file_path(const QString& file_path) {
    QString base = QFileInfo(file_path).fileName();
    qsizetype first = 0;
    while (first < base.size() && base[first] == QLatin1Char('.'))
        ++first;
    // The last dot counts only when it lies behind the leading ones: "notes.v2.json" gives
    // "notes.v2" and ".a.json" gives ".a", while "..json" stays whole. Without a dot the index is
    // -1 and nothing is cut.
    qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > first)
        base.truncate(dot);
    return base;
}

// Name offered by a save chooser: folder separators become "-", control and direction
// characters are dropped, and the name is cut so that it stays within the 255 bytes most file
// systems allow for a name.
QString suggested_file_name(const QString& stem) {
    constexpr qsizetype MAX_NAME_BYTES = 255;
    const QString suffix = QStringLiteral(".json");
    // The suffix is paid for first, which leaves 250 bytes for the stem, counted as UTF-8. 83
    // characters of three bytes take 249, and an 84th ends the name.
    qsizetype budget = MAX_NAME_BYTES - suffix.size();
    QString out;
    out.reserve(stem.size());
    for (qsizetype i = 0; i < stem.size(); ++i) {
        char32_t c = stem[i].unicode();
        qsizetype units = 1;
        // A surrogate pair is taken as one code point, so the cut cannot fall between its halves
        // and it counts as four bytes.
        if (stem[i].isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(stem[i], stem[i + 1]);
            units = 2;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_bidi_control(c)) {
            // A dropped character uses none of the budget. The loop adds one itself, so only the
            // second unit of a pair is skipped here.
            i += units - 1;
            continue;
        }
        const qsizetype bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes > budget)
            break;
        budget -= bytes;
        if (c == '/' || c == '\\')
            out += QLatin1Char('-');
        else
            out += stem.mid(i, units);
        i += units - 1;
    }
    // The suffix is added even when nothing of the stem is left, which then gives just ".json".
    return out + suffix;
}

ImportResult read_then(const QString& path, auto&& parse) {
    Result<QByteArray> bytes = read_file(path, MAX_IMPORT_BYTES);
    if (!bytes)
        return ImportResult::failure(bytes.error);
    return parse(bytes.value);
}

}  // namespace

QByteArray category_file_bytes(const Json& category) {
    return write_config_text(category);
}

IoResult write_category_file(const QString& path, const Json& category) {
    return write_file_atomic(path, category_file_bytes(category));
}

ImportResult parse_category_file(const QByteArray& bytes, const QString& file_path) {
    Result<Json> root = read_config_text(bytes);
    if (!root)
        return root;
    if (!root.value.is_object())
        return ImportResult::failure(QStringLiteral("Invalid category file"));

    Json item = std::move(root.value);
    // Only an absent name is taken from the file, so "Work.json" without one becomes "Work". A
    // name that is present, even null, is left to normalize_data.
    if (!item.contains("name"))
        item["name"] = name_from_file_path(file_path).toStdString();
    // A category file reads by the same rules as one category of the configuration file.
    Json one = Json::array();
    // normalize_data works on a list of categories, so the single one is wrapped here and taken
    // out again at the end.
    one.push_back(std::move(item));
    Result<Json> normalized = normalize_data(std::move(one));
    if (!normalized)
        return ImportResult::failure(std::move(normalized.error));
    return ImportResult::success(std::move(normalized.value.at(0)));
}

ImportResult read_category_file(const QString& path) {
    return read_then(path, [&path](const QByteArray& b) { return parse_category_file(b, path); });
}

QString category_file_suggested_name(const Json& category) {
    return suggested_file_name(QString::fromStdString(category_name(category)));
}

Json snippet_file_json(const Json& snippet) {
    Json out = Json::object();
    // A null label is written as "Unnamed", so the file holds a string here in either case.
    out["label"] = snippet_member(snippet, "label").is_null() ? std::string("Unnamed")
                                                              : snippet_label(snippet);
    out["text"] = snippet_text(snippet);
    out["favorite"] = snippet_favorite(snippet);
    // Written as held, so a null stays null; parse_snippet_file also falls back to null when the
    // member is absent.
    out["action_mode"] = snippet_member(snippet, "action_mode");
    return out;
}

QByteArray snippet_file_bytes(const Json& snippet) {
    return write_config_text(snippet_file_json(snippet));
}

IoResult write_snippet_file(const QString& path, const Json& snippet) {
    return write_file_atomic(path, snippet_file_bytes(snippet));
}

ImportResult parse_snippet_file(const QByteArray& bytes) {
    Result<Json> root = read_config_text(bytes);
    if (!root)
        return root;
    if (!root.value.is_object())
        return ImportResult::failure(QStringLiteral("Invalid snippet file"));
    const Json& r = root.value;
    // The fallback stands in only for an absent key; a value of the wrong type goes on to
    // make_snippet as it is. The last argument of that call is fixed and not read from the file.
    auto get = [&r](const char* key, Json fallback) {
        auto it = r.find(key);
        return it == r.end() ? fallback : *it;
    };
    // A missing label says where the snippet came from; an empty one becomes "Unnamed".
    return ImportResult::success(make_snippet(get("label", "Imported Snippet"), get("text", ""),
                                              get("favorite", false), get("action_mode", nullptr),
                                              false));
}

ImportResult read_snippet_file(const QString& path) {
    return read_then(path, [](const QByteArray& b) { return parse_snippet_file(b); });
}

QString snippet_file_suggested_name(const Json& snippet) {
    // Goes through the exported form so that the name offered matches the label in the file,
    // including "Unnamed".
    return suggested_file_name(
        QString::fromStdString(snippet_file_json(snippet)["label"].get<std::string>()));
}

std::optional<int> first_visible_snippet(const Json& category, const std::string& search_text,
                                         SearchScope scope) {
    const Json& snippets = category_snippets(category);
    // Walks the display order but returns the index into the stored snippets: with the order 2, 0,
    // 1 and matches at 0 and 1, the result is 0. An empty category or no match gives nullopt.
    for (int idx : get_display_order(category))
        if (snippet_matches_search(snippets[idx], search_text, scope))
            return idx;
    return std::nullopt;
}

}  // namespace tavrel
