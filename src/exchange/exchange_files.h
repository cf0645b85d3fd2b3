#pragma once
// Category files and snippet files: one category or one snippet in a JSON file of its own, in
// the same text form as the configuration file. Imports only build the record to append; the
// caller appends it, saves and re-renders.

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

#include "model/file_io.h"
#include "model/records.h"

namespace tavrel {

// What an import gives back: the record to append, or the failure's own description ({e} of
// the error box).
using ImportResult = Result<Json>;

// ---- Category files -------------------------------------------------------------------------

// The category record exactly as held, in the configuration file's text form.
QByteArray category_file_bytes(const Json& category);
// Writes atomically, replacing any file there. The caller reports nothing on failure; the
// reason is there for whoever wants it.
IoResult write_category_file(const QString& path, const Json& category);

// Builds the category to append from a category file's bytes. file_path names the category
// when the file has no `name`: its file name without folder and last extension. A file that is
// not UTF-8 JSON, not an object, or has a `snippets` number/boolean/null fails.
ImportResult parse_category_file(const QByteArray& bytes, const QString& file_path);
// Reads the file and parses it; an unreadable file fails with the file system's reason.
ImportResult read_category_file(const QString& path);

// "{name}.json": emoji, blanks and colons kept; "/" and "\" become "-", control and
// direction characters are dropped, and a very long name is cut to fit a file name.
QString category_file_suggested_name(const Json& category);

// ---- Snippet files --------------------------------------------------------------------------

// The four keys label, text, favorite, action_mode; `archived` is never written.
Json snippet_file_json(const Json& snippet);
QByteArray snippet_file_bytes(const Json& snippet);
IoResult write_snippet_file(const QString& path, const Json& snippet);

// Builds the snippet to append. A top level that is not an object fails with
// "Invalid snippet file"; the imported snippet is never archived.
ImportResult parse_snippet_file(const QByteArray& bytes);
ImportResult read_snippet_file(const QString& path);

// "{label}.json", the label treated as the category name is.
QString snippet_file_suggested_name(const Json& snippet);

// Storage index of the first snippet the board shows for this category under the search
// (display order, archived snippets never shown); nothing when no snippet is shown.
// search_text is the app's search text: already trimmed and lower-cased, empty for none.
std::optional<int> first_visible_snippet(const Json& category, const std::string& search_text,
                                         SearchScope scope = SearchScope::LabelAndText);

}  // namespace tavrel
