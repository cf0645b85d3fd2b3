#pragma once
// The JSON text of our files: the configuration file, category, snippet and bundle files. Four
// spaces per level, UTF-8 as itself, invalid UTF-8 replaced, no final line end. Reading and
// writing take a quick way for the common case (several times faster than the general library
// on large files) and leave the rest to the library, which stays the authority on what the text
// means and words what is wrong with it. Nothing outside this pair knows how the text is laid out.

#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <utility>
#include <vector>

#include "model/file_io.h"
#include "model/records.h"

namespace tavrel {

// Parses UTF-8 JSON text. A leading byte-order mark is skipped (editors like to add one); text
// nested deeper than MAX_JSON_DEPTH is refused before the parser sees it. A failure carries a
// short reason for the user (not UTF-8, not JSON, a number out of range, out of memory).
Result<Json> read_config_text(QByteArrayView bytes);

// read_config_text for a text that is not needed afterwards, such as a file just read: the
// memory of the part already read is given back to the system every RELEASE_STEP bytes as the
// reading goes on (on Linux), so a text of tens of megabytes does not stand whole in memory
// beside the values made from it. The rare text the quick way does not read after some of it
// was given back is asked for again from `again` (the file read anew), and read from that.
inline constexpr std::size_t RELEASE_STEP = std::size_t{1} << 20;
Result<Json> read_config_text_once(QByteArray&& bytes,
                                   const std::function<Result<QByteArray>()>& again);

// The text of value.
QByteArray write_config_text(const Json& value);

// One member of an object written in place: its key and its value, which is not copied.
using JsonMember = std::pair<const char*, const Json*>;
// Takes the next piece of a text being written; false when it could not be kept (a full disk).
using JsonPieces = std::function<bool(QByteArrayView piece)>;
// The text of the object made of these members in this order, handed to take in pieces of
// about 48 KiB as each is complete, so a text of megabytes is never held whole. False when take
// refused a piece, after which nothing more is handed on.
bool write_config_text(const std::vector<JsonMember>& members, const JsonPieces& take);

}  // namespace tavrel
