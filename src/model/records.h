#pragma once
// The records of the data (snippets, categories, archived-snippet entries) are ordered JSON
// objects, so that unknown keys and odd values survive a round trip. The accessors below apply
// the fallback rules in one place; no other code reads raw keys.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "model/file_io.h"  // Result

namespace tavrel {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects a file may have. Copying and writing a value recurse
// once per level, so a deeper file would overflow the stack; our own files nest six deep.
inline constexpr int MAX_JSON_DEPTH = 512;
// False when the JSON text nests arrays and objects deeper than MAX_JSON_DEPTH. Checked before
// parsing, on the raw text.
bool json_depth_ok(std::string_view text);

// Truth value of a stored value: false, null, 0, "", [] and {} are false; all else is true.
bool truth(const Json& v);

// Text form of a stored value for places that need text: strings as they are, null and a
// missing value as "", anything else as its compact JSON text.
std::string as_text(const Json& v);

// ---- Snippet record -------------------------------------------------------------------------
Json make_snippet(const Json& label = "", const Json& text = "", const Json& favorite = false,
                  const Json& action_mode = nullptr, const Json& archived = false);

std::string snippet_label(const Json& snippet);  // "" when missing
std::string snippet_text(const Json& snippet);   // "" when missing
bool snippet_favorite(const Json& snippet);
bool snippet_archived(const Json& snippet);

// ---- Compact snippet --------------------------------------------------------------------------
// A snippet in its usual form (the five keys in their order, a non-empty text label, a text,
// both flags as booleans, no mode or a mode as text) is held as one block of bytes rather than
// as an object of five members: about 80 bytes of structure a snippet instead of 460. The
// accessors read both forms; the writer writes the compact form as the very object it stands
// for. Any other record stays an object, exactly as it came.
inline constexpr Json::binary_t::subtype_type COMPACT_SNIPPET = 0x5354;
inline bool is_compact_snippet(const Json& v) {
    return v.is_binary() && v.get_binary().has_subtype() &&
           v.get_binary().subtype() == COMPACT_SNIPPET;
}
// The compact form of snippet where it has one; snippet itself otherwise.
Json compact_snippet(Json&& snippet);
// A compact snippet of these parts (mode null when it is null); label is not empty, and label
// and text are shorter than 4 GiB.
Json make_compact_snippet(std::string_view label, std::string_view text, bool favorite,
                          const std::string* mode, bool archived);
// The parts of a compact snippet, pointing into it.
struct CompactParts {
    std::string_view label;
    std::string_view text;
    bool favorite;
    bool has_mode;  // the mode is text; null otherwise
    std::string_view mode;
    bool archived;
};
CompactParts compact_parts(const Json& compact);
// The object form of v; v itself when it is not a compact snippet.
Json expanded_snippet(const Json& v);
// Turns every compact snippet inside tree into its object form.
void expand_compact_snippets(Json& tree);
// tree with every compact snippet in it as an object: what the library would have read.
Json with_snippets_expanded(Json tree);
// The value of a snippet's member (either form); null when it has none.
Json snippet_member(const Json& snippet, const char* key);
// Whether the snippet has the member (either form).
bool snippet_has(const Json& snippet, const char* key);
// Runs change on the snippet's object form; a compact snippet stays compact where it can.
// False (and nothing changed) when the record is neither an object nor a compact snippet.
template <class Change>
bool change_snippet(Json& snippet, Change&& change) {
    if (snippet.is_object()) {
        change(snippet);
        return true;
    }
    if (!is_compact_snippet(snippet))
        return false;
    snippet = expanded_snippet(snippet);
    change(snippet);
    snippet = compact_snippet(std::move(snippet));
    return true;
}

// ---- Category record ------------------------------------------------------------------------
Json make_category(const std::string& name, std::string_view mode, std::string_view sort_mode,
                   Json snippets = Json::array());

std::string category_name(const Json& category);  // "" when missing
// The category's snippet list; an empty array for records without a usable list.
const Json& category_snippets(const Json& category);
Json& category_snippets_mut(Json& category);
// The stored mode as text, or the default mode of the name when the record has none.
std::string category_mode(const Json& category);
// The stored mode as text, "autopaste" when the record has none: what the mode list shows
// (a snippet's own action falls back to the name's default mode, see category_mode).
std::string category_shown_mode(const Json& category);
// The stored sort mode as text; "favorites" when the record has none. This is how a category is
// read; a record that gets the key filled in gets get_default_sort_for_category() instead.
std::string category_sort_mode(const Json& category);
// True only when the record stores "favorites" itself (the board's "Favorites" header).
bool category_stores_favorites_sort(const Json& category);

std::string normalize_category_name(const Json& value);
bool is_exact_protected_category(std::string_view name);
bool is_credentials_category(std::string_view name);

std::string get_default_mode_for_category(std::string_view name);
std::string get_default_sort_for_category();

// The snippet at `snip_idx` of the category at `cat_idx`; null when either is out of range.
// The record may be any value; callers that change it check that it is an object.
const Json* snippet_at(const Json& data, int cat_idx, int snip_idx);
Json* snippet_at(Json& data, int cat_idx, int snip_idx);

// ---- Collections ----------------------------------------------------------------------------
Json default_data();
void ensure_required_categories(Json& data);

// Rebuilds a stored category list; fails when a category's `snippets` is a number, a boolean or
// null, with the reason for the user.
Result<Json> normalize_data(const Json& stored);
// Same, taking the labels and texts out of a list that is not needed afterwards.
Result<Json> normalize_data(Json&& stored);

std::string get_snippet_effective_mode(const Json& category, const Json& snippet);
std::vector<int> get_display_order(const Json& category);
// search_text is already trimmed and lower-cased; empty means no search. LabelOnly is for
// texts the user may not see (locked credentials): whether a row stays shown must not tell
// what its text holds.
enum class SearchScope { LabelAndText, LabelOnly };
bool snippet_matches_search(const Json& snippet, const std::string& search_text,
                            SearchScope scope = SearchScope::LabelAndText);

struct FavoriteEntry {
    int cat_idx;
    int snip_idx;
};
std::vector<FavoriteEntry> get_all_favorites(const Json& data);

}  // namespace tavrel
