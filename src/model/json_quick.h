#pragma once
// Inside of json_text.cpp, for it, its test and its fuzz target only: everything else reads and
// writes our JSON text through read_config_text and write_config_text (json_text.h).
//
// A quick reader and writer for the JSON text of our own files. The general library stays the
// authority: the reader gives up (returns nothing) on anything it is not sure to read exactly
// as the library would, and the caller then asks the library, which also words the errors. The
// writer produces the library's pretty text byte for byte and hands it the rare values whose
// form it does not repeat itself (fractions, invalid UTF-8).

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/json_text.h"
#include "model/records.h"

namespace tavrel {

// The value of a JSON text, the same tree the library builds (key order, duplicate keys,
// integer kinds included), or nothing when the text is not plain, well-formed JSON that this
// reader handles. Gives up on nesting deeper than MAX_JSON_DEPTH.
std::optional<Json> parse_json_quick(std::string_view text);

// Appends value.dump(4, ' ', false, replace) as if the value stood `level` levels deep: every
// line after the first is indented by 4 * level more spaces.
void append_json_pretty(std::string& out, const Json& value, int level = 0);
void append_json_pretty(QByteArray& out, const Json& value, int level = 0);

// Writes the same text as append_json_pretty, and plain text between the values, in pieces of
// about 48 KiB handed to take as soon as each is complete: a text of megabytes is never held
// whole.
class JsonPieceWriter {
  public:
    explicit JsonPieceWriter(JsonPieces take);
    ~JsonPieceWriter();
    JsonPieceWriter(const JsonPieceWriter&) = delete;
    JsonPieceWriter& operator=(const JsonPieceWriter&) = delete;

    void raw(std::string_view text);
    void pretty(const Json& value, int level = 0);
    // Hands on the rest. False when take refused any piece.
    bool finish();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel
