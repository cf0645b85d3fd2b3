// Search, and running a favourite by its place or its hotkey.

#include "app/tavrel_app.h"
#include "model/text_rules.h"

namespace tavrel {

void TavrelApp::apply_search() {
    search_text_ = lower_text(trim_text(window_->search_box_text().toStdString()));
    refresh(get_current_tab_index());
}

void TavrelApp::run_favorite_by_indices(int cat_idx, int snip_idx) {
    const Json* found = snippet_at(doc_->data(), cat_idx, snip_idx);
    if (!found)
        return;
    const Json& cat = doc_->data()[cat_idx];
    const Json& s = *found;
    // Copies: the guard may re-render, and the action must not read a record that moved.
    const std::string name = category_name(cat);
    const std::string mode = get_snippet_effective_mode(cat, s);
    const std::string text = snippet_text(s);
    run_snippet_action(name, mode, text);
}

void TavrelApp::run_favorite_hotkey(int position) {
    const std::vector<FavoriteEntry> favorites = get_all_favorites(doc_->data());
    if (position < 0 || position >= static_cast<int>(favorites.size()))
        return;
    run_favorite_by_indices(favorites[position].cat_idx, favorites[position].snip_idx);
}

}  // namespace tavrel
