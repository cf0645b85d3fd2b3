#pragma once
// Records hold UTF-8 std::strings; widgets want QString. One spelling for the conversion.

#include <QString>
#include <string_view>

namespace tavrel {

inline QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace tavrel
