#pragma once
// Small helpers shared by the tests that need no window: file contents, category names, UTF-8.

#include <QFile>
#include <QString>
#include <QStringList>
#include <string>

#include "model/records.h"

namespace tavrel::testing {

// Whole content of a file; "<missing>" when it cannot be read, so a comparison says why.
inline QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The names of a category list, in order.
inline QStringList category_names(const Json& data) {
    QStringList out;
    for (const Json& c : data)
        out << QString::fromStdString(category_name(c));
    return out;
}

inline std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

}  // namespace tavrel::testing
