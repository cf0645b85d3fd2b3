// Included first into every test program built with MinGW (see tests/CMakeLists.txt).
//
// Qt for Windows declares a QDebug operator for the Windows MSG structure. Checking whether a
// Json value can be streamed into QDebug (QCOMPARE's failure text, metatypes of data columns)
// then tries the library's implicit conversion to MSG, which MinGW rejects with a hard error
// because MSG is an incomplete type there. Json values are compared as they are and printed
// without QDebug instead.
#pragma once
#include <QtCore/qtypeinfo.h>
#include <nlohmann/json.hpp>

class QDebug;
template <>
struct QTypeTraits::has_ostream_operator<QDebug, nlohmann::ordered_json> : std::false_type {};
