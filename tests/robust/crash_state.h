#pragma once
// The states the crash helper saves, one per index, so the driver can tell from a file alone
// which state it holds and rebuild the exact bytes it must have.

#include <QDateTime>
#include <string>

#include "model/app_state.h"
#include "model/config.h"

namespace tavrel::robust {

inline AppState state_at(long long index) {
    AppState s;
    s.data = default_data();
    s.window_x = static_cast<int>(index);
    s.window_width = 500 + static_cast<int>(index % 300);
    s.dark_mode = index % 2 == 0;
    // Sizes from a few bytes to a few hundred kilobytes, so kills land inside writes too.
    const std::size_t size = static_cast<std::size_t>((index * 7919) % 300000);
    std::string text(size, static_cast<char>('a' + index % 26));
    Json& snippets = category_snippets_mut(s.data[0]);
    snippets.push_back(make_snippet("state " + std::to_string(index), text, index % 3 == 0));
    s.archived_snippets.push_back(make_snippet("Grüße \U0001F3AB " + std::to_string(index)));
    return s;
}

inline QByteArray bytes_at(long long index) {
    const AppState s = state_at(index);
    return serialize_config(s, s.selected_tab_index);
}

// Saves step through the seconds, so each one makes a dated backup of its own.
inline QDateTime time_at(long long index) {
    return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(index);
}

}  // namespace tavrel::robust
