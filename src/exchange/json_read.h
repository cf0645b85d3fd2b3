#pragma once
// Reading an exchange file's bytes as JSON, with a short reason for the user when that fails.

#include <QByteArray>
#include <QString>
#include <optional>

#include "model/records.h"

namespace tavrel {

// Category, snippet and bundle files larger than this are refused before they are read: the
// parsed form of a file takes several times its size in memory. A whole board of ten thousand
// snippets exports to about 4 MB.
inline constexpr qint64 MAX_IMPORT_BYTES = 64LL * 1024 * 1024;

// Parses UTF-8 JSON text; a leading byte-order mark is accepted, as editors like to add one.
// On failure returns nothing and sets *error to the reader's own description.
std::optional<Json> parse_json_bytes(const QByteArray& bytes, QString* error);

}  // namespace tavrel
