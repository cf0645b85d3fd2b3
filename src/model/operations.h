#pragma once
// Data operations behind the snippet menu, the editor's save step, the category operations,
// the Archive Manager and drag-and-drop. They take the lists and change or read them; asking
// questions, saving, re-rendering and the status line stay with the caller.
//
// Every operation checks its indices and changes nothing when they do not fit; the result then
// says "nothing changed" (std::nullopt or false), so a caller can skip save, refresh and status.

#include <optional>
#include <string>

#include "model/records.h"

namespace tavrel {

// ---- Generic list reordering -----------------------------------------------------------------

// Takes the item out at `from` and inserts it at `to`, counted in the list that is left: an
// item moved forward lands right after the item that was at `to`, one moved back right before
// it. False (no change) when `list` is not an array, an index is out of range or they are equal.
bool move_item(Json& list, int from, int to);

// ---- Snippets --------------------------------------------------------------------------------

// Snippet menu "Duplicate": inserts "{label} Copy" with the same text, favourite flag and
// action mode right after the source. Returns the copy's storage index (select the category's
// tab).
std::optional<int> duplicate_snippet(Json& data, int cat_idx, int snip_idx);

// Snippet menu "Favorite"/"Unfavorite": flips the flag and returns its new value.
std::optional<bool> toggle_favorite_snippet(Json& data, int cat_idx, int snip_idx);

// Snippet menu "Archive": moves the snippet, unchanged, into an archived-snippet entry that
// carries the category's name as it is now. True when a snippet was archived.
bool archive_snippet(Json& data, Json& archived_snippets, int cat_idx, int snip_idx);

// Board "Archive" button: archives the last snippet in storage order, whatever the sort or the
// search shows. False when the category is empty; the caller asks its question only when
// category_has_snippets() is true.
bool archive_last_snippet(Json& data, Json& archived_snippets, int cat_idx);
bool category_has_snippets(const Json& data, int cat_idx);

// Snippet menu "Move To Category": appends the record, unchanged, to the destination. Returns
// its storage index there (select the destination's tab); nullopt when source and destination
// are the same category.
std::optional<int> move_snippet_to_category(Json& data, int src_cat_idx, int snip_idx,
                                            int dst_cat_idx);

// ---- Snippet editor --------------------------------------------------------------------------

// "Add" and "Save + New": appends an empty "Snippet {n}" (n = the category's snippet count,
// hidden and archived ones included, plus one). Returns its storage index.
std::optional<int> append_placeholder_snippet(Json& data, int cat_idx);

// Editor "Cancel" on a new, never saved snippet: removes the placeholder again.
bool discard_snippet(Json& data, int cat_idx, int snip_idx);

// What the snippet editor shows and hands back: the snippet it edits, named by category and
// storage index, and the form's values. action_mode is null ("Use Category Default"),
// "autopaste" or "copyonly"; read from a record it is the stored value as it is, which may be
// none of these.
struct SnippetEdit {
    int cat_idx = -1;
    int snip_idx = -1;
    std::string label;
    std::string text;
    bool favorite = false;
    Json action_mode;
};

// The values of the snippet at (cat_idx, snip_idx) for the editor; nullopt when there is no
// snippet record there.
std::optional<SnippetEdit> snippet_edit_at(const Json& data, int cat_idx, int snip_idx);

// The label an edit saves: the typed one trimmed, "Unnamed" when that leaves nothing.
std::string edited_label(const std::string& typed);

// Editor save step: writes the label (as edited_label makes it), text, favourite flag and action
// mode into the snippet the edit names; its other keys stay as they are. False (no change) when
// there is no snippet record there.
bool apply_snippet_edit(Json& data, const SnippetEdit& edit);

// Editor save step: the storage index of the first other snippet of the category whose
// trimmed, lower-cased label equals `label` lower-cased, or whose text equals `text` exactly.
// `label` is the label as it will be saved (already trimmed, "Unnamed" when blank). The snippet
// at `own_snip_idx` never counts; archived and search-hidden ones do. nullopt: no question.
// With compare_texts false only labels count: for locked credentials, whose texts the question
// must not confirm one guess at a time.
std::optional<int> find_possible_duplicate(const Json& category, int own_snip_idx,
                                           const std::string& label, const std::string& text,
                                           bool compare_texts = true);

// ---- Categories ------------------------------------------------------------------------------

// "Add Category": appends a category named by the typed answer (trimmed, protected forms
// recognised) with its default mode and manual sort. Returns its index (select it); nullopt
// for a blank answer.
std::optional<int> add_category(Json& data, const std::string& answer);

// "Duplicate Category": inserts a deep copy named "{name} Copy" right after the source.
// Returns cat_idx + 1 (select it).
std::optional<int> duplicate_category(Json& data, int cat_idx);

// "Rename": sets the name from the typed answer (trimmed, protected forms recognised); a
// record without mode or sort mode receives the defaults. True also when the name is
// unchanged; false for a blank answer (no change, no status).
bool rename_category(Json& data, int cat_idx, const std::string& answer);

enum class ArchiveCategoryCheck {
    allowed,         // ask archive_category_question(), then call archive_category()
    no_category,     // nothing to do
    protected_name,  // show the "Protected Category" information box
};
ArchiveCategoryCheck check_archive_category(const Json& data, int cat_idx);

// Text of the "Archive Category" question: the name in double quotes and, for a category that
// holds snippets, the count line.
std::string archive_category_question(const Json& category);

// "Archive Category": moves the record, unchanged, to the end of `archived_categories`, puts
// the built-in categories back when the list is left empty and ensures the required
// categories. Returns the tab to select: the one that was in front of the archived one, at its
// index after the required categories returned (0 when the first tab was archived); nullopt
// when refused (protected name or bad index).
std::optional<int> archive_category(Json& data, Json& archived_categories, int cat_idx);

// ---- Drag-and-drop ---------------------------------------------------------------------------

// Start of a snippet drag: reordering needs manual sort. True when the sort mode was switched
// (save and report "Sort switched to Manual so you can drag to reorder").
bool switch_to_manual_sort(Json& data, int cat_idx);

// Snippet drop: moves the snippet by storage indices when the category is sorted manually, the
// target lies in the same category and is another snippet. Returns the snippet's new storage
// index; nullopt for every drop that changes nothing (no save, no status).
std::optional<int> reorder_snippet(Json& data, int cat_idx, int from_idx, int target_cat_idx,
                                   int target_idx);

// Tab drop: moves the category from one tab position to another. Returns the moved category's
// new index (select it); nullopt when nothing changed.
std::optional<int> reorder_category(Json& data, int from_idx, int to_idx);

// ---- Archive Manager -------------------------------------------------------------------------

// Rows of the two lists: "{category}  |  {label}" and "{name}  |  {count} snippets". Entries
// a hand-edited file has damaged show what restoring them would give, marked as damaged. Never
// throw.
// The text of an entry archived from the Credentials category is never part of its row.
std::string archived_snippet_row(const Json& entry);
std::string archived_category_row(const Json& record);

// What restoring an entry puts back: the stored record unchanged when it is intact, otherwise a
// record rebuilt from whatever it holds (see operations.cpp).
Json snippet_from_archive_entry(const Json& entry);
Json category_from_archive_record(const Json& record);

// "Restore" of an archived snippet: appends it to the first category bearing the entry's
// category name ("🎫 Tickets" when the entry names none), else to the first category. Returns
// the target category index (select it).
std::optional<int> restore_archived_snippet(Json& data, Json& archived_snippets, int index);

// "Restore" of an archived category: appends it as the last category. Returns its index
// (select it).
std::optional<int> restore_archived_category(Json& data, Json& archived_categories, int index);

// "Delete Permanently": removes the entry. True when an entry was removed.
bool delete_archived_snippet_permanently(Json& archived_snippets, int index);
bool delete_archived_category_permanently(Json& archived_categories, int index);

// ---- Credentials ---------------------------------------------------------------------------

// True for the Credentials name and for every name that reads as it once invisible characters
// are ignored (names kept as they were, such as archived ones, are not normalised).
bool names_credentials(std::string_view name);
// True when the lists hold a credential: a snippet of a Credentials category, an archived
// snippet taken from one, or an archived Credentials category with snippets.
bool holds_credentials(const Json& data, const Json& archived_snippets = Json::array(),
                       const Json& archived_categories = Json::array());

}  // namespace tavrel
