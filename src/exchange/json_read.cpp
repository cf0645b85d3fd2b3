/*
 * Parses raw bytes as JSON by passing them and the error pointer unchanged to parse_json_text.
 */
#include "exchange/json_read.h"

#include "model/config.h"

namespace tavrel {

std::optional<Json> parse_json_bytes(const QByteArray& raw, QString* error) {
    return parse_json_text(raw, error);
}

}  // namespace tavrel
