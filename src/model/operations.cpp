/*
 * Edits the JSON array of categories in place, along with the two archive lists beside it. Records
 * are addressed by index, and an edit that takes one checks it first, answering false or nullopt
 * when it refuses. Inserting, moving or archiving shifts the indexes behind it, so the index an
 * edit returns is the one to use next. Archiving moves a record out of data unchanged. Restoring,
 * and the rows that list the archive, go through the repair helpers, because an archive entry may
 * have any shape.
 */
#include "model/operations.h"

#include <algorithm>
#include <utility>

#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

// A value that is not an array counts as empty, so in_range refuses every index into it. An
// object's own size would count its members instead.
int size_of(const Json& list) {
    return list.is_array() ? static_cast<int>(list.size()) : 0;
}

// Must pass before list[i] is used: Json's [] does not check, and past the end it grows a mutable
// array with nulls and is undefined on a const one.
bool in_range(const Json& list, int i) {
    return i >= 0 && i < size_of(list);
}

// The category at cat_idx when it is a record the operations can work on.
Json* category_at(Json& data, int cat_idx) {
    if (!in_range(data, cat_idx) || !data[cat_idx].is_object())
        return nullptr;
    return &data[cat_idx];
}

const Json* category_at(const Json& data, int cat_idx) {
    if (!in_range(data, cat_idx) || !data[cat_idx].is_object())
        return nullptr;
    return &data[cat_idx];
}

// The category's snippet list when snip_idx addresses one of its snippets.
Json* snippets_with(Json& data, int cat_idx, int snip_idx) {
    // A snippet found there means the category is a record with a list.
    if (!snippet_at(data, cat_idx, snip_idx))
        return nullptr;
    // The pointer leads into data. It holds while data gains or loses no category; changes inside
    // the list itself do not disturb it.
    return &category_snippets_mut(data[cat_idx]);
}

// The caller has checked i. Moving out leaves a null at i, which the erase then removes, so later
// items move down by one.
Json take_at(Json& list, int i) {
    Json item = std::move(list[i]);
    list.erase(static_cast<Json::size_type>(i));
    return item;
}

// These live as long as the program, which lets field return a reference to one of them.
const Json NULL_VALUE = nullptr;
const Json EMPTY_TEXT = "";
const Json UNNAMED = "Unnamed";
const Json NO = false;

// A member of a record, or `fallback` (which must outlive the result) when it is missing.
const Json& field(const Json& obj, const char* key, const Json& fallback = NULL_VALUE) {
    if (!obj.is_object())
        return fallback;
    // A key stored as null is found, so the caller gets that null and not the fallback: {"label":
    // null} does not become "Unnamed" here.
    auto it = obj.find(key);
    return it == obj.end() ? fallback : *it;
}

bool has_string(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_string();
}

bool has_bool(const Json& obj, const char* key) {
    auto it = obj.find(key);
    return it != obj.end() && it->is_boolean();
}

void push_archived_snippet(Json& archived_snippets, const std::string& category, Json snippet) {
    // A missing list, or one that is not an array, starts anew as an empty array, since push_back
    // throws on a string or a number.
    if (!archived_snippets.is_array())
        archived_snippets = Json::array();
    Json entry = Json::object();
    entry["category"] = category;
    entry["snippet"] = std::move(snippet);
    archived_snippets.push_back(std::move(entry));
}

// A typed name prompt answer: nullopt when blank, else the name to store.
std::optional<std::string> name_from_answer(const std::string& answer) {
    // Trimmed before the test, so an answer of spaces alone counts as blank.
    std::string trimmed = trim_text(answer);
    if (trimmed.empty())
        return std::nullopt;
    return normalize_category_name(trimmed);
}

// ---- Archive entries from hand-edited files ----
//
// The program itself only writes intact entries, and those come back exactly as stored. Any
// other entry is rebuilt into a record the rest of the program can rely on (text labels and
// texts, a snippet list of snippet objects), keeping whatever content it holds: a bare value
// becomes the text of an "Unnamed" snippet rather than being dropped.

bool is_intact_snippet(const Json& s) {
    // Two stored forms are intact: the compact one, and an object with all five members. The text
    // may be empty, the label may not.
    if (is_compact_snippet(s))
        return true;
    if (!s.is_object() || !has_string(s, "label") || !has_string(s, "text"))
        return false;
    if (s["label"].get_ref<const std::string&>().empty())
        return false;
    // action_mode only has to be present, whatever its value, while the two flags must be real
    // booleans.
    return has_bool(s, "favorite") && has_bool(s, "archived") && s.contains("action_mode");
}

// An intact snippet comes back as it is. From any other object just the five known members are
// taken, with defaults for missing ones: {"text": "hi"} is passed on as "Unnamed", "hi", not
// favorite, null mode, not archived. Any other value becomes the text.
Json repair_snippet(const Json& value) {
    if (is_intact_snippet(value))
        return value;
    if (value.is_object()) {
        return make_snippet(field(value, "label", UNNAMED), field(value, "text", EMPTY_TEXT),
                            field(value, "favorite", NO), field(value, "action_mode"),
                            field(value, "archived", NO));
    }
    return make_snippet("Unnamed", value);
}

// The entry's category name; nullopt when it names none.
std::optional<std::string> entry_category(const Json& entry) {
    // An entry that is not an object gives null here too, so it names no category either.
    const Json& c = field(entry, "category");
    if (c.is_null())
        return std::nullopt;
    return as_text(c);
}

bool is_intact_snippet_entry(const Json& entry) {
    if (!entry.is_object())
        return false;
    auto c = entry.find("category");
    // A missing or null category is no damage, because restore_archived_snippet has a default for
    // it. A number or a list in its place is.
    if (c != entry.end() && !c->is_string() && !c->is_null())
        return false;
    auto s = entry.find("snippet");
    return s != entry.end() && is_intact_snippet(*s);
}

// Once this is true, record["name"] exists and can be read as a string without throwing.
bool has_usable_name(const Json& record) {
    const Json& n = field(record, "name");
    return n.is_string() && !trim_text(n.get_ref<const std::string&>()).empty();
}

bool is_intact_category(const Json& record) {
    if (!record.is_object() || !has_usable_name(record))
        return false;
    // A record without the key is intact, but one where the key holds null is not. A single
    // damaged snippet makes the whole category count as damaged.
    auto s = record.find("snippets");
    if (s == record.end())
        return true;
    return s->is_array() && std::all_of(s->begin(), s->end(), is_intact_snippet);
}

// A value that truth rejects gives an empty list, and any other lone value a list of one. Items of
// an array are not put to that test, so even a null among them is kept as a snippet.
Json repair_snippet_list(const Json& value) {
    Json list = Json::array();
    if (!truth(value))
        return list;
    if (value.is_array()) {
        for (const Json& s : value)
            list.push_back(repair_snippet(s));
    } else {
        list.push_back(repair_snippet(value));
    }
    return list;
}

// A short one-line view of a damaged entry's content for its row.
std::string preview(const std::string& text) {
    constexpr std::size_t MAX_CODE_POINTS = 40;
    // Cut by code points and not bytes, so a character of several bytes is never split. A text of
    // 40 stays whole; one of 41 keeps its first 40 and gains the ellipsis.
    std::u32string cps = to_u32(text);
    for (char32_t& c : cps)
        if (c == U'\n' || c == U'\r' || c == U'\t')
            c = U' ';
    bool cut = cps.size() > MAX_CODE_POINTS;
    if (cut)
        cps.resize(MAX_CODE_POINTS);
    // Trimmed after the cut and before the ellipsis, so the ellipsis follows the last word
    // directly even when the cut fell on a space.
    std::string out = trim_text(to_utf8(cps));
    if (cut)
        out += "\u2026";
    return out;
}

}  // namespace

// ---- Generic list reordering ---------------------------------------------------------------

bool move_item(Json& list, int from, int to) {
    // Dropping an item on its own place is refused as well, so true means the order has changed.
    if (!in_range(list, from) || !in_range(list, to) || from == to)
        return false;
    // Here `to` is the place in the finished list, and needs no correction for the gap. Moving 0
    // to 2 in A B C D leaves B C D, then gives B C A D. Moving to the last place inserts at the
    // end.
    Json item = take_at(list, from);
    list.insert(list.begin() + to, std::move(item));
    return true;
}

// ---- Snippets ------------------------------------------------------------------------------

std::optional<int> duplicate_snippet(Json& data, int cat_idx, int snip_idx) {
    Json* snippets = snippets_with(data, cat_idx, snip_idx);
    if (!snippets)
        return std::nullopt;
    const Json& src = (*snippets)[snip_idx];
    // The copy is complete before the insert, which may move the list's items and leave src
    // dangling. It starts as not archived, whatever the source says.
    Json copy = make_snippet(snippet_label(src) + " Copy", snippet_member(src, "text"),
                             snippet_favorite(src), snippet_member(src, "action_mode"), false);
    snippets->insert(snippets->begin() + snip_idx + 1, std::move(copy));
    return snip_idx + 1;
}

std::optional<bool> toggle_favorite_snippet(Json& data, int cat_idx, int snip_idx) {
    Json* snippets = snippets_with(data, cat_idx, snip_idx);
    if (!snippets)
        return std::nullopt;
    Json& s = (*snippets)[snip_idx];
    const bool now = !snippet_favorite(s);
    // Goes through change_snippet because the snippet may be stored in its compact form, which
    // need not be an object with this key.
    if (!change_snippet(s, [now](Json& o) { o["favorite"] = now; }))
        return std::nullopt;
    return now;
}

bool archive_snippet(Json& data, Json& archived_snippets, int cat_idx, int snip_idx) {
    Json* snippets = snippets_with(data, cat_idx, snip_idx);
    if (!snippets)
        return false;
    Json snippet = take_at(*snippets, snip_idx);
    // The name is stored, not the index, since indexes shift. Restoring looks it up among the
    // names of that time, so after a rename the snippet goes to the first category instead.
    push_archived_snippet(archived_snippets, category_name(data[cat_idx]), std::move(snippet));
    return true;
}

bool category_has_snippets(const Json& data, int cat_idx) {
    const Json* cat = category_at(data, cat_idx);
    return cat && !category_snippets(*cat).empty();
}

bool archive_last_snippet(Json& data, Json& archived_snippets, int cat_idx) {
    if (!category_has_snippets(data, cat_idx))
        return false;
    // The check above leaves at least one snippet, so this is never -1.
    int last = static_cast<int>(category_snippets(data[cat_idx]).size()) - 1;
    return archive_snippet(data, archived_snippets, cat_idx, last);
}

std::optional<int> move_snippet_to_category(Json& data, int src_cat_idx, int snip_idx,
                                            int dst_cat_idx) {
    if (src_cat_idx == dst_cat_idx)
        return std::nullopt;
    Json* snippets = snippets_with(data, src_cat_idx, snip_idx);
    // Both ends are found before anything is taken, so a bad destination leaves the source list
    // whole. Both pointers stay good because data itself does not change size.
    Json* dst = category_at(data, dst_cat_idx);
    if (!snippets || !dst)
        return std::nullopt;
    Json snippet = take_at(*snippets, snip_idx);
    Json& dst_snippets = category_snippets_mut(*dst);
    dst_snippets.push_back(std::move(snippet));
    return static_cast<int>(dst_snippets.size()) - 1;
}

// ---- Snippet editor ------------------------------------------------------------------------

std::optional<int> append_placeholder_snippet(Json& data, int cat_idx) {
    Json* cat = category_at(data, cat_idx);
    if (!cat)
        return std::nullopt;
    Json& snippets = category_snippets_mut(*cat);
    // The number is the new count, not a search for a free label: with three snippets the new one
    // is "Snippet 4" at index 3, even if that label is already there.
    std::string label = "Snippet " + std::to_string(snippets.size() + 1);
    snippets.push_back(make_snippet(label, "", false, nullptr));
    return static_cast<int>(snippets.size()) - 1;
}

bool discard_snippet(Json& data, int cat_idx, int snip_idx) {
    Json* snippets = snippets_with(data, cat_idx, snip_idx);
    if (!snippets)
        return false;
    // Nothing goes to the archive here, unlike archive_snippet.
    snippets->erase(static_cast<Json::size_type>(snip_idx));
    return true;
}

std::optional<SnippetEdit> snippet_edit_at(const Json& data, int cat_idx, int snip_idx) {
    const Json* s = snippet_at(data, cat_idx, snip_idx);
    // A bare value in the list has an index but no members to edit, so it is refused.
    if (!s || !(s->is_object() || is_compact_snippet(*s)))
        return std::nullopt;
    SnippetEdit edit;
    edit.cat_idx = cat_idx;
    edit.snip_idx = snip_idx;
    edit.label = snippet_label(*s);
    edit.text = snippet_text(*s);
    edit.favorite = snippet_favorite(*s);
    // Without the key, edit.action_mode keeps the value SnippetEdit starts with, and
    // apply_snippet_edit then stores that as the snippet's mode.
    if (snippet_has(*s, "action_mode"))
        edit.action_mode = snippet_member(*s, "action_mode");
    return edit;
}

// Never returns an empty label, which is_intact_snippet would count as damage.
std::string edited_label(const std::string& typed) {
    std::string label = trim_text(typed);
    return label.empty() ? std::string("Unnamed") : label;
}

// The edit holds indexes, not the snippet. If the lists were reordered since snippet_edit_at, the
// change lands on whichever snippet now stands there.
bool apply_snippet_edit(Json& data, const SnippetEdit& edit) {
    Json* snippet = snippet_at(data, edit.cat_idx, edit.snip_idx);
    if (!snippet)
        return false;
    return change_snippet(*snippet, [&edit](Json& o) {
        o["label"] = edited_label(edit.label);
        o["text"] = edit.text;
        o["favorite"] = edit.favorite;
        o["action_mode"] = edit.action_mode;
    });
}

std::optional<int> find_possible_duplicate(const Json& category, int own_snip_idx,
                                           const std::string& label, const std::string& text,
                                           bool compare_texts) {
    // Only the stored labels are trimmed below, so label must come in already trimmed, as
    // edited_label returns it.
    const std::string wanted = lower_text(label);
    const Json& snippets = category_snippets(category);
    for (int i = 0; i < static_cast<int>(snippets.size()); ++i) {
        if (i == own_snip_idx)
            continue;
        const Json& s = snippets[i];
        // Labels match without regard to case, texts only when exactly equal. With compare_texts
        // on, two empty texts match too. The first match wins.
        if (lower_text(trim_text(snippet_label(s))) == wanted ||
            (compare_texts && snippet_text(s) == text))
            return i;
    }
    return std::nullopt;
}

// ---- Categories ----------------------------------------------------------------------------

std::optional<int> add_category(Json& data, const std::string& answer) {
    auto name = name_from_answer(answer);
    if (!name)
        return std::nullopt;
    // Comes after the name is accepted, so a blank answer leaves data as it was.
    if (!data.is_array())
        data = Json::array();
    data.push_back(make_category(*name, get_default_mode_for_category(*name), SORT_MANUAL));
    return static_cast<int>(data.size()) - 1;
}

std::optional<int> duplicate_category(Json& data, int cat_idx) {
    const Json* src = category_at(data, cat_idx);
    if (!src)
        return std::nullopt;
    // Mode and sort are copied as the source shows them, so a source that lacks the keys
    // (a restored record) gives a copy that behaves the same under its new name.
    Json copy = Json::object();
    copy["name"] = category_name(*src) + " Copy";
    copy["mode"] = src->contains("mode") ? (*src)["mode"]
                                         : Json(get_default_mode_for_category(category_name(*src)));
    copy["sort_mode"] =
        src->contains("sort_mode") ? (*src)["sort_mode"] : Json(category_sort_mode(*src));
    // The snippets keep their labels; only the category's name gains " Copy". Members other than
    // these four are not carried over.
    copy["snippets"] = category_snippets(*src);
    // src points into data and is of no use after this insert, so the copy has to be finished
    // first.
    data.insert(data.begin() + cat_idx + 1, std::move(copy));
    return cat_idx + 1;
}

bool rename_category(Json& data, int cat_idx, const std::string& answer) {
    Json* cat = category_at(data, cat_idx);
    auto name = name_from_answer(answer);
    if (!cat || !name)
        return false;
    (*cat)["name"] = *name;
    // A stored mode outlives the rename. A missing one is taken from the new name and written
    // down, so a later rename no longer changes it.
    if (!cat->contains("mode"))
        (*cat)["mode"] = get_default_mode_for_category(*name);
    if (!cat->contains("sort_mode"))
        (*cat)["sort_mode"] = get_default_sort_for_category();
    return true;
}

ArchiveCategoryCheck check_archive_category(const Json& data, int cat_idx) {
    // Only the index is checked, so an element that is not an object goes on to the name test as
    // well.
    if (!in_range(data, cat_idx))
        return ArchiveCategoryCheck::no_category;
    if (is_exact_protected_category(category_name(data[cat_idx])))
        return ArchiveCategoryCheck::protected_name;
    return ArchiveCategoryCheck::allowed;
}

std::string archive_category_question(const Json& category) {
    std::string q = "Archive category \"" + category_name(category) + "\"?";
    std::size_t count = category_snippets(category).size();
    if (count > 0)
        q += "\n\nIt contains " + std::to_string(count) + " snippet(s).";
    return q;
}

std::optional<int> archive_category(Json& data, Json& archived_categories, int cat_idx) {
    if (check_archive_category(data, cat_idx) != ArchiveCategoryCheck::allowed)
        return std::nullopt;
    Json record = take_at(data, cat_idx);
    if (!archived_categories.is_array())
        archived_categories = Json::array();
    archived_categories.push_back(std::move(record));
    // Data can only be empty here if cat_idx was 0, so in_front is -1 and the answer is the first
    // of the default tabs.
    if (data.empty())
        data = default_data();
    // The tab in front of the archived one is selected afterwards. Tickets returns at the
    // front and Emails at position 1; either one shifts that tab when it lands before it.
    int in_front = cat_idx - 1;
    // Noted before ensure_required_categories adds what is missing; afterwards both names would be
    // found and no shift counted.
    bool has_tickets = false, has_emails = false;
    for (const Json& c : data) {
        const std::string name = category_name(c);
        has_tickets |= name == TICKETS_NAME;
        has_emails |= name == EMAILS_NAME;
    }
    ensure_required_categories(data);
    if (in_front < 0)
        return 0;  // the first tab was archived: the new first tab
    // Tickets is counted first, since its shift decides whether Emails lands before the tab. With
    // A and B, archiving B gives in_front 0; the list becomes Tickets, Emails, A, and in_front
    // goes to 1, then 2, which is A.
    if (!has_tickets)
        ++in_front;
    if (!has_emails && in_front >= 1)
        ++in_front;
    return in_front;
}

// ---- Drag-and-drop -------------------------------------------------------------------------

bool switch_to_manual_sort(Json& data, int cat_idx) {
    Json* cat = category_at(data, cat_idx);
    // False also when the sort is manual already, so true means data was changed.
    if (!cat || category_sort_mode(*cat) == SORT_MANUAL)
        return false;
    (*cat)["sort_mode"] = std::string(SORT_MANUAL);
    return true;
}

std::optional<int> reorder_snippet(Json& data, int cat_idx, int from_idx, int target_cat_idx,
                                   int target_idx) {
    if (cat_idx != target_cat_idx)
        return std::nullopt;
    Json* cat = category_at(data, cat_idx);
    // A drop in a category sorted another way is refused until switch_to_manual_sort has been
    // called.
    if (!cat || category_sort_mode(*cat) != SORT_MANUAL)
        return std::nullopt;
    if (!in_range(category_snippets(*cat), from_idx))
        return std::nullopt;
    if (!move_item(category_snippets_mut(*cat), from_idx, target_idx))
        return std::nullopt;
    return target_idx;
}

std::optional<int> reorder_category(Json& data, int from_idx, int to_idx) {
    if (!move_item(data, from_idx, to_idx))
        return std::nullopt;
    return to_idx;
}

// ---- Archive Manager -----------------------------------------------------------------------

Json snippet_from_archive_entry(const Json& entry) {
    if (!entry.is_object())
        return make_snippet("Unnamed", entry);
    auto it = entry.find("snippet");
    if (it != entry.end())
        return repair_snippet(*it);
    // No snippet record: an entry written by hand may hold the snippet's fields itself.
    Json fields = entry;
    // If the entry's own fields make an intact snippet, repair_snippet returns them whole, and the
    // category name would stay behind inside the snippet.
    fields.erase("category");
    return repair_snippet(fields);
}

Json category_from_archive_record(const Json& record) {
    if (is_intact_category(record))
        return record;
    std::string name =
        has_usable_name(record) ? record["name"].get<std::string>() : std::string("Category");
    const Json& mode = field(record, "mode");
    const Json& sort = field(record, "sort_mode");
    // A record that is not an object has no members, so the value itself is read as the snippet
    // list.
    Json snippets = record.is_object() ? repair_snippet_list(field(record, "snippets"))
                                       : repair_snippet_list(record);
    // A mode or sort the program does not know is replaced by the default, the mode's default
    // depending on the name.
    return make_category(name,
                         mode.is_string() && is_action_mode(mode.get<std::string>())
                             ? mode.get<std::string>()
                             : get_default_mode_for_category(name),
                         sort.is_string() && is_sort_mode(sort.get<std::string>())
                             ? sort.get<std::string>()
                             : get_default_sort_for_category(),
                         std::move(snippets));
}

std::string archived_snippet_row(const Json& entry) {
    // The label comes from the same rebuilt snippet that restoring would give, so the row shows
    // what will come back.
    Json snippet = snippet_from_archive_entry(entry);
    std::string row = entry_category(entry).value_or("") + "  |  " + snippet_label(snippet);
    if (!is_intact_snippet_entry(entry)) {
        // The text of an entry filed under a credentials name must not appear in the row. Its
        // content stays empty, and the row ends in plain "(damaged entry)". Elsewhere it reads
        // like "Work  |  Unnamed  (damaged entry: abc)".
        const bool secret = names_credentials(entry_category(entry).value_or(""));
        std::string content = secret ? std::string() : preview(snippet_text(snippet));
        row += content.empty() ? "  (damaged entry)" : "  (damaged entry: " + content + ")";
    }
    return row;
}

std::string archived_category_row(const Json& record) {
    // Counted after the repair, so a lone value in place of the list shows as one snippet.
    Json category = category_from_archive_record(record);
    std::string row = category_name(category) + "  |  " +
                      std::to_string(category_snippets(category).size()) + " snippets";
    if (!is_intact_category(record))
        row += "  (damaged entry)";
    return row;
}

std::optional<int> restore_archived_snippet(Json& data, Json& archived_snippets, int index) {
    // With no category to take it, the entry stays in the archive.
    if (!in_range(archived_snippets, index) || size_of(data) == 0)
        return std::nullopt;
    const Json& entry = archived_snippets[index];
    const std::string target_name = entry_category(entry).value_or(std::string(TICKETS_NAME));
    // The first category takes the snippet when no name matches. Among categories of the same name
    // the first one wins.
    int target = 0;
    for (int i = 0; i < size_of(data); ++i) {
        if (data[i].is_object() && category_name(data[i]) == target_name) {
            target = i;
            break;
        }
    }
    // The fallback at 0 may not be a record. Refusing here, before the erase, keeps the entry in
    // the archive.
    if (!data[target].is_object())
        return std::nullopt;
    // Built before the erase, because entry refers into the list being erased from. The snippet
    // goes to the end of its category, and the index returned is the category's.
    Json snippet = snippet_from_archive_entry(entry);
    archived_snippets.erase(static_cast<Json::size_type>(index));
    category_snippets_mut(data[target]).push_back(std::move(snippet));
    return target;
}

std::optional<int> restore_archived_category(Json& data, Json& archived_categories, int index) {
    if (!in_range(archived_categories, index))
        return std::nullopt;
    // Also built before its source is erased. The category goes to the end as a tab of its own,
    // even when another has the same name.
    Json record = category_from_archive_record(archived_categories[index]);
    archived_categories.erase(static_cast<Json::size_type>(index));
    if (!data.is_array())
        data = Json::array();
    data.push_back(std::move(record));
    return static_cast<int>(data.size()) - 1;
}

bool delete_archived_snippet_permanently(Json& archived_snippets, int index) {
    if (!in_range(archived_snippets, index))
        return false;
    archived_snippets.erase(static_cast<Json::size_type>(index));
    return true;
}

bool delete_archived_category_permanently(Json& archived_categories, int index) {
    if (!in_range(archived_categories, index))
        return false;
    archived_categories.erase(static_cast<Json::size_type>(index));
    return true;
}

// ---- Credentials ---------------------------------------------------------------------------

bool names_credentials(std::string_view name) {
    // Tested as written and again after normalizing, so a spelling that normalizes to the
    // credentials name counts too.
    return is_credentials_category(name) ||
           normalize_category_name(Json(std::string(name))) == CREDENTIALS_NAME;
}

bool holds_credentials(const Json& data, const Json& archived_snippets,
                       const Json& archived_categories) {
    // An empty credentials category holds nothing, so it does not count, whether in use or
    // archived.
    auto category_holds = [](const Json& category) {
        return category.is_object() && names_credentials(category_name(category)) &&
               !category_snippets(category).empty();
    };
    if (data.is_array() && std::any_of(data.begin(), data.end(), category_holds))
        return true;
    if (archived_categories.is_array() &&
        std::any_of(archived_categories.begin(), archived_categories.end(), category_holds))
        return true;
    // Here the category name alone decides: a damaged entry under a credentials name counts too,
    // without a look at its content.
    if (archived_snippets.is_array())
        for (const Json& entry : archived_snippets)
            if (names_credentials(entry_category(entry).value_or("")))
                return true;
    return false;
}

}  // namespace tavrel
