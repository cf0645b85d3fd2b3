#include "exchange/json_read.h"

namespace tavrel {

std::optional<Json> parse_json_bytes(const QByteArray& raw, QString* error) {
    QByteArrayView bytes(raw);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    if (!json_depth_ok(std::string_view(bytes.data(), bytes.size()))) {
        if (error)
            *error = QStringLiteral("the file nests deeper than %1 levels").arg(MAX_JSON_DEPTH);
        return std::nullopt;
    }
    try {
        // The reader rejects invalid UTF-8 inside strings, so "not UTF-8" fails here too.
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::exception& e) {
        // Drop the library's "[json.exception.parse_error.101] " prefix; the rest reads well.
        QString why = QString::fromUtf8(e.what());
        if (why.startsWith(QLatin1Char('['))) {
            qsizetype end = why.indexOf(QLatin1String("] "));
            if (end > 0)
                why = why.mid(end + 2);
        }
        if (error)
            *error = why;
        return std::nullopt;
    }
}

}  // namespace tavrel
