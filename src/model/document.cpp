/*
 * Holds the program state and funnels its changes into one signal. A setter goes through assign(),
 * which drops equal values; most structural changes are done by the free functions of the same
 * name, whose result data_if() turns into an announcement. Both end in note(), which emits at once
 * or, while a Batch is open, remembers the kind for the outermost Batch to emit. The state is
 * written before the signal goes out, so a listener reads the new values. Code added here that
 * edits state_ directly has to call note() itself, or listeners will not hear of the change.
 */
#include "model/document.h"

#include "model/operations.h"

namespace tavrel {

// Fills the state directly, without note(): the starting content is not announced as a change.
Document::Document(QObject* parent) : QObject(parent) {
    state_.data = default_data();
    ensure_required_categories(state_.data);
}

// The pointer leads into state_.data itself, so do not hold it across a change to the categories.
const Json* Document::category(int index) const {
    if (index < 0 || index >= category_count())
        return nullptr;
    return &state_.data[static_cast<size_t>(index)];
}

// Within a batch the strongest kind wins: View then Data leaves Data pending, and a View after
// that does not lower it.
void Document::note(ChangeKind kind) {
    if (batch_depth_ > 0) {
        // Data outweighs view: a save for the data writes the view too.
        if (!pending_ || kind == ChangeKind::Data)
            pending_ = kind;
        return;
    }
    emit changed(kind);
}

Document::Batch::Batch(Document& doc) : doc_(doc) {
    ++doc_.batch_depth_;
}

// An inner batch only lowers the depth and leaves pending_ to the outer one; a batch without
// changes ends silently. replace() relies on this: it notes its change before fill runs, yet the
// signal waits until fill is done.
Document::Batch::~Batch() {
    if (--doc_.batch_depth_ > 0 || !doc_.pending_)
        return;
    const ChangeKind kind = *doc_.pending_;
    // Cleared before the signal, with the depth already back at 0: a listener that changes the
    // document gets its own announcement, and this one is not repeated.
    doc_.pending_.reset();
    emit doc_.changed(kind);
}

template <class T>
void Document::assign(T& field, T value, ChangeKind kind) {
    if (field == value)
        return;
    field = std::move(value);
    note(kind);
}

namespace {
ChangeKind kind_of(const char* key) {
    const Setting* s = find_setting(key);
    // A key missing from the settings table counts as Data, the kind that outweighs View in a
    // batch.
    return s ? s->kind : ChangeKind::Data;
}
}  // namespace

void Document::set_dark_mode(bool on) {
    assign(state_.dark_mode, on, kind_of("dark_mode"));
}
void Document::set_always_on_top(bool on) {
    assign(state_.always_on_top, on, kind_of("always_on_top"));
}
void Document::set_lock_window_size(bool on) {
    assign(state_.lock_window_size, on, kind_of("lock_window_size"));
}
void Document::set_pin_corner(Json corner) {
    assign(state_.pin_corner, std::move(corner), kind_of("pin_corner"));
}
void Document::set_credentials_pin(std::string pin) {
    assign(state_.credentials_pin, std::move(pin), kind_of("credentials_pin"));
}
void Document::set_button_size(std::string size) {
    assign(state_.button_size, std::move(size), kind_of("button_size"));
}
void Document::set_start_minimized(bool on) {
    assign(state_.start_minimized, on, kind_of("start_minimized"));
}
void Document::set_unlock_credentials_on_start(bool on) {
    assign(state_.unlock_credentials_on_start, on, kind_of("unlock_credentials_on_start"));
}
std::string Document::palette_hotkey() const {
    return palette_hotkey_of(state_);
}
void Document::set_palette_hotkey(std::string key) {
    // Wrapped in an optional, so an empty key (summon key off) is stored as a value and stays
    // distinct from none stored (the default applies). Storing the default key explicitly where
    // none was stored is therefore a change too.
    assign(state_.palette_hotkey, std::optional<std::string>(std::move(key)),
           kind_of("palette_hotkey"));
}
void Document::set_window_geometry(int width, int height, int x, int y) {
    // Up to four fields change but listeners hear of it once: a move from x 100, y 50 to x 120, y
    // 60 at the same size notes two changes and emits one signal.
    Batch batch(*this);
    assign(state_.window_width, width, kind_of("window_width"));
    assign(state_.window_height, height, kind_of("window_height"));
    assign(state_.window_x, x, kind_of("window_x"));
    assign(state_.window_y, y, kind_of("window_y"));
}
void Document::set_selected_tab_index(int index) {
    assign(state_.selected_tab_index, index, kind_of("selected_tab_index"));
}

// ---- categories ----------------------------------------------------------------------------

std::optional<int> Document::add_category(const std::string& answer) {
    // data_if() tests whether the optional holds a value, not the value itself, so index 0 counts
    // as a change. The namespace must be spelled out here and below, because the member hides the
    // free function of the same name.
    return data_if(tavrel::add_category(state_.data, answer));
}

std::optional<int> Document::duplicate_category(int cat_idx) {
    return data_if(tavrel::duplicate_category(state_.data, cat_idx));
}

bool Document::rename_category(int cat_idx, const std::string& answer) {
    const Json* before = category(cat_idx);
    // A copy, because the rename works on the stored category in place and nothing would be left
    // to compare with. A bad index gives a null Json here; the comparison below is reached only
    // after the rename has succeeded.
    const Json old = before ? *before : Json();
    const bool r = tavrel::rename_category(state_.data, cat_idx, answer);
    // The same name again changes nothing (but is no refusal).
    if (r && state_.data[static_cast<size_t>(cat_idx)] != old)
        note(ChangeKind::Data);
    return r;
}

std::optional<int> Document::archive_category(int cat_idx) {
    return data_if(tavrel::archive_category(state_.data, state_.archived_categories, cat_idx));
}

std::optional<int> Document::reorder_category(int from_idx, int to_idx) {
    return data_if(tavrel::reorder_category(state_.data, from_idx, to_idx));
}

int Document::append_category(Json category) {
    state_.data.push_back(std::move(category));
    note(ChangeKind::Data);
    return category_count() - 1;
}

bool Document::set_category_mode(int cat_idx, const std::string& mode) {
    if (!category(cat_idx))
        return false;
    Json& cat = state_.data[static_cast<size_t>(cat_idx)];
    // A category without the key counts as different from any mode: the first call with "copy"
    // stores it and returns true, a second one returns false and announces nothing.
    if (cat.contains("mode") && cat["mode"] == mode)
        return false;
    cat["mode"] = mode;
    note(ChangeKind::Data);
    return true;
}

bool Document::set_category_sort_mode(int cat_idx, const std::string& sort_mode) {
    if (!category(cat_idx))
        return false;
    Json& cat = state_.data[static_cast<size_t>(cat_idx)];
    if (cat.contains("sort_mode") && cat["sort_mode"] == sort_mode)
        return false;
    cat["sort_mode"] = sort_mode;
    note(ChangeKind::Data);
    return true;
}

bool Document::switch_to_manual_sort(int cat_idx) {
    return data_if(tavrel::switch_to_manual_sort(state_.data, cat_idx));
}

// ---- snippets ------------------------------------------------------------------------------

std::optional<int> Document::duplicate_snippet(int cat_idx, int snip_idx) {
    return data_if(tavrel::duplicate_snippet(state_.data, cat_idx, snip_idx));
}

std::optional<bool> Document::toggle_favorite_snippet(int cat_idx, int snip_idx) {
    // The result holds a bool, but data_if() looks only at whether there is one: a toggle that
    // yields false is still announced, and only an empty result is not.
    return data_if(tavrel::toggle_favorite_snippet(state_.data, cat_idx, snip_idx));
}

bool Document::archive_snippet(int cat_idx, int snip_idx) {
    return data_if(
        tavrel::archive_snippet(state_.data, state_.archived_snippets, cat_idx, snip_idx));
}

bool Document::archive_last_snippet(int cat_idx) {
    return data_if(tavrel::archive_last_snippet(state_.data, state_.archived_snippets, cat_idx));
}

std::optional<int> Document::move_snippet_to_category(int src_cat_idx, int snip_idx,
                                                      int dst_cat_idx) {
    return data_if(
        tavrel::move_snippet_to_category(state_.data, src_cat_idx, snip_idx, dst_cat_idx));
}

std::optional<int> Document::append_placeholder_snippet(int cat_idx) {
    return data_if(tavrel::append_placeholder_snippet(state_.data, cat_idx));
}

bool Document::discard_snippet(int cat_idx, int snip_idx) {
    return data_if(tavrel::discard_snippet(state_.data, cat_idx, snip_idx));
}

std::optional<int> Document::reorder_snippet(int cat_idx, int from_idx, int target_cat_idx,
                                             int target_idx) {
    return data_if(
        tavrel::reorder_snippet(state_.data, cat_idx, from_idx, target_cat_idx, target_idx));
}

std::optional<int> Document::append_snippet(int cat_idx, Json snippet) {
    if (!category(cat_idx))
        return std::nullopt;
    // A reference into the stored category, so the push_back below changes the document itself.
    Json& list = category_snippets_mut(state_.data[static_cast<size_t>(cat_idx)]);
    list.push_back(std::move(snippet));
    note(ChangeKind::Data);
    return static_cast<int>(list.size()) - 1;
}

bool Document::apply_snippet_edit(const SnippetEdit& edit) {
    const Json* record = snippet_at(state_.data, edit.cat_idx, edit.snip_idx);
    if (!record)
        return false;
    // Compared as objects: an edit that keeps the content keeps it in either form.
    const Json before = expanded_snippet(*record);
    if (!tavrel::apply_snippet_edit(state_.data, edit))
        return false;
    // The record is looked up anew, since the edit may have replaced what the earlier pointer led
    // to. Unlike set_snippet, an edit without effect still returns true; it is merely not
    // announced.
    if (expanded_snippet(*snippet_at(state_.data, edit.cat_idx, edit.snip_idx)) != before)
        note(ChangeKind::Data);
    return true;
}

bool Document::set_snippet(int cat_idx, int snip_idx, Json snippet) {
    if (!category(cat_idx))
        return false;
    Json& list = category_snippets_mut(state_.data[static_cast<size_t>(cat_idx)]);
    // Checked against the list as it is now; an index equal to the size is refused, because this
    // replaces a record and does not append.
    if (snip_idx < 0 || snip_idx >= static_cast<int>(list.size()))
        return false;
    Json& slot = list[static_cast<size_t>(snip_idx)];
    // A compact record is replaced by a compact one, where the new one has that form.
    if (is_compact_snippet(slot))
        snippet = compact_snippet(std::move(snippet));
    // The direct comparison comes first and spares the expansion when the records are equal. The
    // second finds the same content in a different form, so a mere change of form is neither
    // stored nor announced.
    if (slot == snippet || expanded_snippet(slot) == expanded_snippet(snippet))
        return false;
    slot = std::move(snippet);
    note(ChangeKind::Data);
    return true;
}

// ---- archives ------------------------------------------------------------------------------

std::optional<int> Document::restore_archived_snippet(int index) {
    return data_if(tavrel::restore_archived_snippet(state_.data, state_.archived_snippets, index));
}

std::optional<int> Document::restore_archived_category(int index) {
    return data_if(
        tavrel::restore_archived_category(state_.data, state_.archived_categories, index));
}

bool Document::delete_archived_snippet_permanently(int index) {
    // Only the archive is handed over, so index counts within it and the live categories stay as
    // they are. The archives belong to the stored state, hence a Data change.
    return data_if(tavrel::delete_archived_snippet_permanently(state_.archived_snippets, index));
}

bool Document::delete_archived_category_permanently(int index) {
    return data_if(tavrel::delete_archived_category_permanently(state_.archived_categories, index));
}

}  // namespace tavrel
