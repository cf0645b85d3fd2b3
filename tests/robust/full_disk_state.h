#pragma once
// The states and the write operations shared by the full-disk test and its helper process.

#include <QDateTime>
#include <QString>
#include <string>

#include "model/app_state.h"
#include "model/records.h"

namespace tavrel::robust {

// A board whose text is some kilobytes and hardly compresses: version 0 is on disk before the
// test, version 1 is what the write under test tries to put there.
inline AppState full_disk_state(int version) {
    AppState s;
    s.data = default_data();
    std::string text;
    unsigned x = 2166136261u + static_cast<unsigned>(version);
    while (text.size() < 2300) {
        x = x * 1103515245u + 12345u;
        text += static_cast<char>('a' + (x >> 16) % 26);
    }
    s.data[0]["snippets"].push_back(make_snippet("Note " + std::to_string(version), text));
    s.dark_mode = version % 2 == 1;
    return s;
}

inline const QDateTime FULL_DISK_T0(QDate(2024, 3, 5), QTime(7, 8, 9));

// Files the test lays out beside the storage folder for the operations that read or replace them.
inline QString export_target(const QString& root) {
    return root + QStringLiteral("/exports/old.json");
}
inline QString full_backup_target(const QString& root) {
    return root + QStringLiteral("/exports/old.zip");
}
inline QString restore_source(const QString& root) {
    return root + QStringLiteral("/incoming/restore.json");
}
inline QString full_backup_source(const QString& root) {
    return root + QStringLiteral("/incoming/full.zip");
}

}  // namespace tavrel::robust
