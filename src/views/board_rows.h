#pragma once
// What a board shows of one category: its rows, a snippet's caption and its hover text. Pure
// functions of the record and of what the application says about the search and the lock.

#include <QString>
#include <string>
#include <vector>

#include "model/records.h"
#include "views/board.h"

namespace tavrel {

struct BoardRowsInput {
    // The search the boards show: trimmed and lower-cased, empty for none.
    std::string search;
    // The category's texts are not to be told, not even by whether a search finds them.
    bool texts_hidden = false;
    // A PIN is set and the lock is closed.
    bool locked = false;
};

std::vector<BoardRow> board_rows(const Json& category, const BoardRowsInput& in);
// "★ " before a favourite's label.
std::string snippet_button_text(const Json& snippet);
QString snippet_tooltip_text(const Json& category, const Json& snippet,
                             const std::string& effective_mode);

}  // namespace tavrel
