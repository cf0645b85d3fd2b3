/*
 * Reads, builds and repairs the JSON list of categories and their snippets. Stored data enters
 * through normalize_data, which rebuilds the categories with known modes and packs snippets of the
 * usual shape into byte blocks. The snippet accessors test for that packed form first and
 * otherwise look the key up, with null standing in for a missing one. The packing, unpacking and
 * shape-checking functions share one key order and one byte layout, so they must change together.
 * ensure_required_categories compares names exactly, so it relies on the spelling that
 * normalize_category_name gives.
 */
#include "model/records.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

// Counts open brackets in one pass and skips strings, so [{"a":"]"}] reaches depth 2 and the
// bracket inside the string does not count. It judges depth alone: a "]" may close a "{" here.
bool json_depth_ok(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Most of a file is text inside strings: jump from quote to quote. A quote ends the
            // string unless an odd number of backslashes stands right before it.
            const std::size_t start = i + 1;
            // Two backslashes before a quote are an escaped backslash, so the string ends there;
            // one backslash escapes the quote and the search goes on. The count stops at start, so
            // it cannot reach in front of the string. On leaving, i rests on the closing quote,
            // which the outer loop then steps over; otherwise it would be taken for an opening
            // one.
            for (;;) {
                i = text.find('"', i + 1);
                // An unclosed string runs to the end of the text, so no further bracket can count.
                // True says nothing about the text being valid JSON.
                if (i == std::string_view::npos)
                    return true;
                std::size_t slashes = 0;
                while (i - slashes > start && text[i - slashes - 1] == '\\')
                    ++slashes;
                if (slashes % 2 == 0)
                    break;
            }
        } else if (c == '[' || c == '{') {
            // Level 512 still passes; the 513th open bracket ends the scan at once, whatever
            // follows.
            if (++depth > MAX_JSON_DEPTH)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

bool truth(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            // A large unsigned number may turn negative in this conversion, but it cannot become
            // zero.
            return v.get<long long>() != 0;
        case Json::value_t::number_float:
            return v.get<double>() != 0.0;
        case Json::value_t::string:
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
            return !v.empty();
        // Binary values land here, so a compact snippet counts as true.
        default:
            return true;
    }
}

std::string as_text(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw. The number 5 gives "5" and true gives "true".
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Returns a reference into obj, or to one shared null when obj is not an object or lacks the key.
// A stored null and a missing key therefore look the same to the caller; where the difference
// matters, contains is asked as well. The reference lasts only as long as obj stays unchanged.
const Json& member(const Json& obj, const char* key) {
    static const Json null_value;
    if (!obj.is_object())
        return null_value;
    auto it = obj.find(key);
    return it == obj.end() ? null_value : *it;
}

const Json& empty_array() {
    static const Json arr = Json::array();
    return arr;
}

// ---- The compact form ----
// Bytes: flags (1) | label size (4, little end first) | label | text size (4) | text | mode.
// The mode is the rest, present when MODE_TEXT is set (null otherwise).
enum CompactFlag : unsigned char { FAVORITE = 1, ARCHIVED = 2, MODE_TEXT = 4 };

// Bytes 2, 1, 0, 0 give 2 + 256 = 258. Each byte is widened to unsigned before the shift, as a
// high byte of 128 or more would otherwise shift into the sign bit of an int.
std::uint32_t read_size(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// Writes the low 32 bits only, lowest byte first, to match read_size. Callers must keep n within
// 0xFFFFFFFF.
void put_size(std::vector<std::uint8_t>& out, std::size_t n) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(n >> shift));
}

// A stored snippet that make_snippet would give back unchanged: the five keys in their order,
// a label that is non-empty text, a text, and the two flags as booleans.
bool in_snippet_form(const Json& s) {
    // The value must be an object, or get_ref throws; compact_snippet tests that first. An ordered
    // object keeps its members in a vector, which is why they can be reached by position below.
    const auto& m = s.get_ref<const Json::object_t&>();
    // This must come before the access by position: at[4] exists only when there are five members.
    if (m.size() != 5)
        return false;
    const auto at = m.begin();
    // The type of action_mode is not tested here; compact_snippet does that itself.
    const Json& label = at[0].second;
    return at[0].first == "label" && label.is_string() &&
           !label.get_ref<const std::string&>().empty() && at[1].first == "text" &&
           at[1].second.is_string() && at[2].first == "favorite" && at[2].second.is_boolean() &&
           at[3].first == "action_mode" && at[4].first == "archived" && at[4].second.is_boolean();
}

}  // namespace

// Walks the block from front to back, each size telling where the next part starts. Nothing is
// checked against the end of the block, so v must have been laid out by make_compact_snippet. The
// views stay valid only while v is neither changed nor destroyed.
CompactParts compact_parts(const Json& v) {
    const auto& bytes = v.get_binary();
    const unsigned char* p = bytes.data();
    const unsigned char* end = p + bytes.size();
    const unsigned char flags = p[0];
    const std::uint32_t label_size = read_size(p + 1);
    const unsigned char* label = p + 5;
    const std::uint32_t text_size = read_size(label + label_size);
    const unsigned char* text = label + label_size + 4;
    const unsigned char* mode = text + text_size;
    auto view = [](const unsigned char* from, std::size_t n) {
        return std::string_view(reinterpret_cast<const char*>(from), n);
    };
    // The values fill CompactParts by position, so their order must follow its declaration; two
    // swapped booleans would still compile.
    return {view(label, label_size),
            view(text, text_size),
            (flags & FAVORITE) != 0,
            (flags & MODE_TEXT) != 0,
            view(mode, static_cast<std::size_t>(end - mode)),
            (flags & ARCHIVED) != 0};
}

Json compact_snippet(Json&& snippet) {
    // The object test has to stand first, as in_snippet_form expects an object. A snippet that is
    // already compact is no object and comes back as it is.
    if (!snippet.is_object() || !in_snippet_form(snippet))
        return std::move(snippet);
    const auto m = snippet.get_ref<const Json::object_t&>().begin();
    const std::string& label = m[0].second.get_ref<const std::string&>();
    const std::string& text = m[1].second.get_ref<const std::string&>();
    const Json& mode = m[3].second;
    constexpr std::size_t MAX_SIZE = 0xFFFFFFFFu;
    // A mode of another type, such as a number, has no place in the block, and a longer size would
    // lose its upper bits in put_size.
    if (!(mode.is_null() || mode.is_string()) || label.size() > MAX_SIZE || text.size() > MAX_SIZE)
        return std::move(snippet);
    // The pointer keeps null apart from empty text: a mode of "" sets MODE_TEXT and adds no bytes,
    // while null leaves the flag unset.
    const std::string* mode_text = mode.is_string() ? &mode.get_ref<const std::string&>() : nullptr;
    return make_compact_snippet(label, text, m[2].second.get<bool>(), mode_text,
                                m[4].second.get<bool>());
}

Json make_compact_snippet(std::string_view label, std::string_view text, bool favorite,
                          const std::string* mode, bool archived) {
    std::vector<std::uint8_t> bytes;
    // The 9 is one flag byte plus two sizes of four bytes. A favorite with label "Hi", text "abc"
    // and no mode takes 9 + 2 + 3 = 14 bytes: 1, then 2 0 0 0, "Hi", 3 0 0 0, "abc".
    bytes.reserve(9 + label.size() + text.size() + (mode ? mode->size() : 0));
    bytes.push_back(static_cast<std::uint8_t>((favorite ? FAVORITE : 0) |
                                              (archived ? ARCHIVED : 0) | (mode ? MODE_TEXT : 0)));
    put_size(bytes, label.size());
    bytes.insert(bytes.end(), label.begin(), label.end());
    put_size(bytes, text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (mode)
        bytes.insert(bytes.end(), mode->begin(), mode->end());
    return Json::binary(std::move(bytes), COMPACT_SNIPPET);
}

Json expanded_snippet(const Json& v) {
    if (!is_compact_snippet(v))
        return v;
    // The parts only point into v, so each text is copied into a string of its own below.
    const CompactParts c = compact_parts(v);
    Json s = Json::object();
    // Members are appended straight to the underlying vector, without a search for an equal key.
    // The order must be the one in_snippet_form expects, or change_snippet could not pack the
    // record again.
    auto& members = s.get_ref<Json::object_t&>();
    members.reserve(5);
    members.emplace_back("label", std::string(c.label));
    members.emplace_back("text", std::string(c.text));
    members.emplace_back("favorite", c.favorite);
    members.emplace_back("action_mode", c.has_mode ? Json(std::string(c.mode)) : Json(nullptr));
    members.emplace_back("archived", c.archived);
    return s;
}

void expand_compact_snippets(Json& tree) {
    if (is_compact_snippet(tree)) {
        // The new object is complete before the assignment replaces the block it was read from.
        tree = expanded_snippet(tree);
        return;
    }
    // Goes one call deeper for each level of nesting. Other values hold no items and stay as they
    // are.
    if (tree.is_array() || tree.is_object())
        for (Json& item : tree)
            expand_compact_snippets(item);
}

Json with_snippets_expanded(Json tree) {
    expand_compact_snippets(tree);
    return tree;
}

// Returns a copy, so changing the result does not change the snippet.
Json snippet_member(const Json& snippet, const char* key) {
    if (!is_compact_snippet(snippet))
        return member(snippet, key);
    const CompactParts c = compact_parts(snippet);
    const std::string_view k(key);
    if (k == "label")
        return std::string(c.label);
    if (k == "text")
        return std::string(c.text);
    if (k == "favorite")
        return c.favorite;
    if (k == "archived")
        return c.archived;
    // A compact snippet without a mode falls through to the null at the end, as does an unknown
    // key.
    if (k == "action_mode" && c.has_mode)
        return std::string(c.mode);
    return nullptr;
}

bool snippet_has(const Json& snippet, const char* key) {
    if (!is_compact_snippet(snippet))
        return snippet.is_object() && snippet.contains(key);
    const std::string_view k(key);
    // action_mode counts as present even when it is null, because the object form holds the key
    // with a null value.
    return k == "label" || k == "text" || k == "favorite" || k == "action_mode" || k == "archived";
}

namespace {

// Labels and texts stored as other values become their text form, so the rest of the program
// can treat them as text. Takes its values by value so a loader can move them in.
std::string text_or(Json&& v, const char* fallback) {
    // The test is on truth, not on type: a label of 0, null, "" or [] becomes the fallback, while
    // 7 becomes "7".
    if (!truth(v))
        return fallback;
    if (v.is_string())
        return std::move(v.get_ref<std::string&>());
    return as_text(v);
}

// Builds the object form with the five keys in packing order. The flags become real booleans, so a
// stored 1 turns into true, but action_mode is kept as given; a value that is neither null nor
// text later keeps the record from being packed.
Json build_snippet(Json label, Json text, const Json& favorite, Json action_mode,
                   const Json& archived) {
    Json s = Json::object();
    auto& members = s.get_ref<Json::object_t&>();
    members.reserve(5);
    members.emplace_back("label", text_or(std::move(label), "Unnamed"));
    members.emplace_back("text", text_or(std::move(text), ""));
    members.emplace_back("favorite", truth(favorite));
    members.emplace_back("action_mode", std::move(action_mode));
    members.emplace_back("archived", truth(archived));
    return s;
}

}  // namespace

Json make_snippet(const Json& label, const Json& text, const Json& favorite,
                  const Json& action_mode, const Json& archived) {
    // The label, text and mode are copied here, since build_snippet takes them by value and moves
    // them on.
    return build_snippet(label, text, favorite, action_mode, archived);
}

std::string snippet_label(const Json& snippet) {
    if (is_compact_snippet(snippet))
        return std::string(compact_parts(snippet).label);
    return as_text(member(snippet, "label"));
}
std::string snippet_text(const Json& snippet) {
    if (is_compact_snippet(snippet))
        return std::string(compact_parts(snippet).text);
    return as_text(member(snippet, "text"));
}
bool snippet_favorite(const Json& snippet) {
    if (is_compact_snippet(snippet))
        return compact_parts(snippet).favorite;
    return truth(member(snippet, "favorite"));
}
bool snippet_archived(const Json& snippet) {
    if (is_compact_snippet(snippet))
        return compact_parts(snippet).archived;
    return truth(member(snippet, "archived"));
}

Json make_category(const std::string& name, std::string_view mode, std::string_view sort_mode,
                   Json snippets) {
    // The keys keep the order in which they are first set, and so are written out in it.
    Json c = Json::object();
    c["name"] = name;
    c["mode"] = std::string(mode);
    c["sort_mode"] = std::string(sort_mode);
    c["snippets"] = std::move(snippets);
    return c;
}

std::string category_name(const Json& category) {
    return as_text(member(category, "name"));
}

const Json& category_snippets(const Json& category) {
    const Json& s = member(category, "snippets");
    // The shared empty list lets callers loop without a test for missing or odd records.
    return s.is_array() ? s : empty_array();
}

Json& category_snippets_mut(Json& category) {
    // Adds the key when it is missing, and a list of another type is replaced by an empty one, so
    // calling this can change the record. The category must be an object or null; indexing another
    // value by key throws.
    Json& s = category["snippets"];
    if (!s.is_array())
        s = Json::array();
    return s;
}

std::string category_shown_mode(const Json& category) {
    // A stored null counts as present and gives "", not the fallback.
    if (category.is_object() && category.contains("mode"))
        return as_text(category["mode"]);
    return std::string(ACTION_AUTOPASTE);
}

bool category_stores_favorites_sort(const Json& category) {
    const Json& s = member(category, "sort_mode");
    return s.is_string() && s == SORT_FAVORITES;
}

// A missing list reads as empty, so its size check refuses each index before an address is taken.
// The pointer goes stale once the list or the record's place in it changes.
const Json* snippet_at(const Json& data, int cat_idx, int snip_idx) {
    if (!data.is_array() || cat_idx < 0 || cat_idx >= static_cast<int>(data.size()))
        return nullptr;
    const Json& snippets = category_snippets(data[cat_idx]);
    if (snip_idx < 0 || snip_idx >= static_cast<int>(snippets.size()))
        return nullptr;
    return &snippets[snip_idx];
}

Json* snippet_at(Json& data, int cat_idx, int snip_idx) {
    // Points into `data` itself, never at the shared empty list.
    return const_cast<Json*>(snippet_at(std::as_const(data), cat_idx, snip_idx));
}

std::string category_mode(const Json& category) {
    const Json& m = member(category, "mode");
    // The presence test decides, not the value: a stored mode that is not a known one is returned
    // as it stands.
    if (category.is_object() && category.contains("mode"))
        return as_text(m);
    return get_default_mode_for_category(category_name(category));
}

std::string category_sort_mode(const Json& category) {
    if (category.is_object() && category.contains("sort_mode"))
        return as_text(category["sort_mode"]);
    return std::string(SORT_FAVORITES);
}

std::string normalize_category_name(const Json& value) {
    if (!value.is_string())
        return "Category";
    std::string trimmed = trim_text(value.get_ref<const std::string&>());
    // Invisible characters do not make a name that looks protected an ordinary one: a second
    // "🔐 Credentials" tab without the lock and with previews would pass for the real one.
    std::string low = lower_text(trim_text(strip_format_characters(trimmed)));
    // " EMAILS " is trimmed and lower-cased to "emails" and so gets the full protected spelling.
    // The lock, ticket and envelope forms match too, which makes a second pass over a normalized
    // name harmless to it.
    if (low == "tickets" || low == "\U0001F3AB tickets")
        return std::string(TICKETS_NAME);
    if (low == "emails" || low == "\u2709\uFE0F emails")
        return std::string(EMAILS_NAME);
    if (low == "credentials" || low == "\U0001F510 credentials")
        return std::string(CREDENTIALS_NAME);
    // An ordinary name loses only its outer blanks; its case and its invisible characters stay, as
    // low serves for comparison alone.
    return trimmed.empty() ? std::string("Category") : trimmed;
}

bool is_exact_protected_category(std::string_view name) {
    // Compares byte for byte, so "tickets" is not protected until normalize_category_name has
    // rewritten it.
    return name == TICKETS_NAME || name == EMAILS_NAME || name == CREDENTIALS_NAME;
}
bool is_credentials_category(std::string_view name) {
    return name == CREDENTIALS_NAME;
}

std::string get_default_mode_for_category(std::string_view name) {
    return std::string(is_credentials_category(name) ? ACTION_COPYONLY : ACTION_AUTOPASTE);
}
std::string get_default_sort_for_category() {
    return std::string(SORT_MANUAL);
}

// The first two categories get DEFAULT_BUTTONS samples each, numbered from 1, and the credentials
// category starts empty. The samples are plain objects, not compact ones.
Json default_data() {
    auto samples = [] {
        Json list = Json::array();
        for (int n = 1; n <= DEFAULT_BUTTONS; ++n)
            list.push_back(make_snippet("Snippet " + std::to_string(n),
                                        "Text for snippet " + std::to_string(n)));
        return list;
    };
    Json data = Json::array();
    data.push_back(
        make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL, samples()));
    data.push_back(
        make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_MANUAL, samples()));
    data.push_back(make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL));
    return data;
}

void ensure_required_categories(Json& data) {
    if (!data.is_array())
        data = Json::array();
    bool has_tickets = false, has_emails = false, has_credentials = false;
    for (const Json& c : data) {
        std::string name = category_name(c);
        has_tickets |= name == TICKETS_NAME;
        has_emails |= name == EMAILS_NAME;
        has_credentials |= name == CREDENTIALS_NAME;
    }
    // The order of the insertions gives the final order. A list holding only "Work" becomes
    // tickets, Work; then tickets, emails, Work; and last the credentials go to the end. Required
    // categories that already exist are not moved.
    if (!has_tickets)
        data.insert(data.begin(),
                    make_category(std::string(TICKETS_NAME), ACTION_AUTOPASTE, SORT_MANUAL));
    if (!has_emails) {
        auto pos = data.empty() ? data.begin() : data.begin() + 1;
        data.insert(pos, make_category(std::string(EMAILS_NAME), ACTION_AUTOPASTE, SORT_MANUAL));
    }
    if (!has_credentials)
        data.push_back(make_category(std::string(CREDENTIALS_NAME), ACTION_COPYONLY, SORT_MANUAL));
    // Fills in missing keys only; a value that is present stays, even an odd one. Without a stored
    // sort_mode, category_sort_mode would read the record as sorted by favorites rather than
    // manually.
    for (Json& c : data) {
        if (!c.is_object())
            continue;
        if (!c.contains("mode"))
            c["mode"] = get_default_mode_for_category(category_name(c));
        if (!c.contains("sort_mode"))
            c["sort_mode"] = get_default_sort_for_category();
    }
}

namespace {

// One pass for both overloads; with a mutable input the labels and texts are moved, not copied.
template <class In>
Result<Json> normalize_list(In& stored) {
    // Follows from the overload: a const list deduces a const type and is copied, while the other
    // is emptied as the loop goes. A failure part-way therefore leaves a movable list partly
    // emptied, and its caller must not use it again.
    constexpr bool MOVE = !std::is_const_v<In>;
    Json out = Json::array();
    if (stored.is_array()) {
        for (auto& item : stored) {
            // Items that are not objects are dropped, and keys other than the four rebuilt below
            // are not carried over. Categories that end up with the same name are not merged.
            if (!item.is_object())
                continue;
            // The presence test must come first, because reading a missing key of a const object
            // with [] is undefined.
            std::string name =
                item.contains("name") ? normalize_category_name(item["name"]) : "Category";
            Json snippets = Json::array();
            if (auto raw_it = item.find("snippets"); raw_it != item.end()) {
                auto& raw = *raw_it;
                // One such value fails the whole list. A missing list, a string or an object
                // instead gives a category without snippets.
                if (raw.is_number() || raw.is_boolean() || raw.is_null())
                    return Result<Json>::failure(QString::fromStdString(
                        "category \"" + name + "\" has an invalid snippet list"));
                if (raw.is_array()) {
                    snippets.get_ref<Json::array_t&>().reserve(raw.size());
                    for (auto& s : raw) {
                        // Most records of our own files: taken over whole.
                        if (is_compact_snippet(s)) {
                            if constexpr (MOVE)
                                snippets.push_back(std::move(s));
                            else
                                snippets.push_back(s);
                            continue;
                        }
                        if (!s.is_object())
                            continue;
                        // The fallback covers a missing key only; a stored null is passed on, and
                        // build_snippet then turns a null label into "Unnamed". Each call takes a
                        // different key, so the order in which the arguments are evaluated does
                        // not matter.
                        auto get = [&s](const char* key, Json fallback) -> Json {
                            auto it = s.find(key);
                            if (it == s.end())
                                return fallback;
                            if constexpr (MOVE)
                                return std::move(*it);
                            else
                                return *it;
                        };
                        snippets.push_back(compact_snippet(build_snippet(
                            get("label", "Unnamed"), get("text", ""), get("favorite", false),
                            get("action_mode", nullptr), get("archived", false))));
                        // The stored record is done with: its memory serves the next one.
                        if constexpr (MOVE)
                            s = nullptr;
                    }
                }
            }
            const Json& mode = member(item, "mode");
            // An unknown mode is replaced rather than kept, and the default depends on the
            // normalized name: copy-only for credentials, autopaste for the others.
            std::string m = mode.is_string() && is_action_mode(mode.template get<std::string>())
                                ? mode.template get<std::string>()
                                : get_default_mode_for_category(name);
            const Json& sort = member(item, "sort_mode");
            std::string so = sort.is_string() && is_sort_mode(sort.template get<std::string>())
                                 ? sort.template get<std::string>()
                                 : get_default_sort_for_category();
            out.push_back(make_category(name, m, so, std::move(snippets)));
        }
    }
    // Reached when the input is no array, is empty or holds no objects, so a successful result has
    // at least one category.
    if (out.empty())
        return Result<Json>::success(default_data());
    return Result<Json>::success(std::move(out));
}

}  // namespace

Result<Json> normalize_data(const Json& stored) {
    return normalize_list(stored);
}

Result<Json> normalize_data(Json&& stored) {
    // A named parameter is an lvalue of non-const type, which is what selects the moving variant.
    return normalize_list(stored);
}

std::string get_snippet_effective_mode(const Json& category, const Json& snippet) {
    if (is_compact_snippet(snippet)) {
        const CompactParts c = compact_parts(snippet);
        // The snippet's own mode wins only when it is a known one; null or unknown text falls back
        // to the category.
        if (c.has_mode && is_action_mode(c.mode))
            return std::string(c.mode);
        return category_mode(category);
    }
    const Json& am = member(snippet, "action_mode");
    if (am.is_string() && is_action_mode(am.get<std::string>()))
        return am.get<std::string>();
    return category_mode(category);
}

// Returns positions in the stored list rather than records, and leaves the list itself alone.
// Archived snippets are included, and a sort mode other than the two tested keeps the stored
// order.
std::vector<int> get_display_order(const Json& category) {
    const Json& snippets = category_snippets(category);
    const int n = static_cast<int>(snippets.size());
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    const std::string sort = category_sort_mode(category);
    if (sort == SORT_ALPHA) {
        // The keys are made once for each snippet, since the sort compares each of them several
        // times. Equal labels keep their stored order.
        std::vector<std::string> keys(n);
        for (int i = 0; i < n; ++i)
            keys[i] = lower_text(snippet_label(snippets[i]));
        // std::string compares bytes; UTF-8 byte order equals code-point order.
        std::stable_sort(order.begin(), order.end(),
                         [&keys](int a, int b) { return keys[a] < keys[b]; });
    } else if (sort == SORT_FAVORITES) {
        // With favorites at positions 1 and 3 of four snippets, the order becomes 1, 3, 0, 2; each
        // group keeps its stored order.
        std::stable_partition(order.begin(), order.end(),
                              [&snippets](int i) { return snippet_favorite(snippets[i]); });
    }
    return order;
}

bool snippet_matches_search(const Json& snippet, const std::string& search_text,
                            SearchScope scope) {
    // Stands before the empty-search test, so archived snippets stay hidden when there is no
    // search too.
    if (snippet_archived(snippet))
        return false;
    if (search_text.empty())
        return true;
    if (scope == SearchScope::LabelOnly)
        return lower_text(snippet_label(snippet)).find(search_text) != std::string::npos;
    // The line break keeps a match from running from label into text: "bc" is not found in "ab"
    // followed by "cd".
    std::string hay = lower_text(snippet_label(snippet) + "\n" + snippet_text(snippet));
    return hay.find(search_text) != std::string::npos;
}

std::vector<FavoriteEntry> get_all_favorites(const Json& data) {
    struct Keyed {
        FavoriteEntry e;
        std::string key;
    };
    std::vector<Keyed> found;
    if (data.is_array()) {
        for (int ci = 0; ci < static_cast<int>(data.size()); ++ci) {
            const Json& snippets = category_snippets(data[ci]);
            for (int si = 0; si < static_cast<int>(snippets.size()); ++si) {
                const Json& s = snippets[si];
                if (snippet_favorite(s) && !snippet_archived(s))
                    found.push_back({{ci, si}, lower_text(snippet_label(s))});
            }
        }
    }
    // Equal labels stay in the order of category, then snippet, in which the loops found them. The
    // returned indices hold only until categories or snippets are added, removed or moved.
    std::stable_sort(found.begin(), found.end(),
                     [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    std::vector<FavoriteEntry> out;
    out.reserve(found.size());
    for (auto& k : found)
        out.push_back(k.e);
    return out;
}

}  // namespace tavrel
