#pragma once
// Reading an exchange file's bytes as JSON, with a short reason for the user when that fails.

#include <QByteArray>
#include <QString>
#include <optional>

#include "model/records.h"

namespace tavrel {

// Parses UTF-8 JSON text; a leading byte-order mark is accepted, as editors like to add one.
// On failure returns nothing and sets *error to the reader's own description.
std::optional<Json> parse_json_bytes(const QByteArray& bytes, QString* error);

}  // namespace tavrel
