#pragma once
// The limit on the exchange files an import reads (read through read_config_text, json_text.h).

#include <QtGlobal>

namespace tavrel {

// Category, snippet and bundle files larger than this are refused before they are read: the
// parsed form of a file takes several times its size in memory. A whole board of ten thousand
// snippets exports to about 4 MB.
inline constexpr qint64 MAX_IMPORT_BYTES = 64LL * 1024 * 1024;

}  // namespace tavrel
