// What the main window shows, handed to it from the data: tabs, boards, favourites, the More
// menu, the controls row and the theme.

#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

// The three functions keep references to the document, the gate and the search string, not copies.
// All three must outlive the returned source, and a temporary string passed as the search would
// leave the rows function reading freed memory.
BoardSource board_source(const Document& doc, const CredentialsGate& gate,
                         const std::string& search) {
    BoardSource source;
    // The rows are made from the state at the moment they are asked for, which is the state a
    // render would see, since every change of the data ends with a render.
    source.rows = [&doc, &gate, &search](int ci) -> std::vector<BoardRow> {
        // With three categories the indexes 0 to 2 pass; -1 or 3 gives an empty board instead of a
        // read outside the array.
        if (ci < 0 || ci >= static_cast<int>(doc.data().size()))
            return {};
        const Json& cat = doc.data()[ci];
        const std::string name = category_name(cat);
        BoardRowsInput in;
        in.search = search;
        in.texts_hidden = gate.texts_hidden(name);
        // Without a PIN the rows are not marked locked, even while the gate is closed.
        in.locked = !doc.credentials_pin().empty() && !gate.is_open();
        return board_rows(cat, in);
    };
    source.tooltip = [&doc](int ci, int si) -> QString {
        const Json* s = snippet_at(doc.data(), ci, si);
        if (!s)
            return {};
        const Json& cat = doc.data()[ci];
        return snippet_tooltip_text(cat, *s, get_snippet_effective_mode(cat, *s));
    };
    source.label = [&doc](int ci, int si) -> QString {
        const Json* s = snippet_at(doc.data(), ci, si);
        return s ? qs(snippet_label(*s)) : QString();
    };
    source.credentials_unlocked = [&gate] { return gate.is_open(); };
    return source;
}

// The wanted index is read before the rebuild, which may change the tab in front. Names go over in
// storage order, so tab i stands for category i.
void TavrelApp::refresh_tabs(std::optional<int> select) {
    const int wanted = select.value_or(get_current_tab_index());
    std::vector<std::string> names;
    names.reserve(doc_->data().size());
    for (const Json& cat : doc_->data())
        names.push_back(category_name(cat));
    window_->rebuild_tabs(names);
    refresh(wanted);
    window_->select_tab_after_rebuild(wanted);
    // refresh() sets the controls before it selects the tab, so they are set once more for the
    // category that ended up in front.
    update_category_controls();
}

void TavrelApp::refresh(std::optional<int> select) {
    std::vector<FavoriteItem> favorites;
    // The limit is tested before each push, so the bar gets at most FAVORITES_BAR_MAX entries, the
    // first ones found. Each carries its category and snippet index, which is what a click hands
    // back to run_favorite_by_indices().
    for (const FavoriteEntry& fav : get_all_favorites(doc_->data())) {
        if (static_cast<int>(favorites.size()) == FAVORITES_BAR_MAX)
            break;
        favorites.push_back(
            {qs(snippet_label(category_snippets(doc_->data()[fav.cat_idx])[fav.snip_idx])),
             fav.cat_idx, fav.snip_idx});
    }
    window_->render_favorites(favorites, doc_->dark_mode());
    // One colour pair for each category in storage order, so that entry i belongs to board i.
    std::vector<ColorPair> colors;
    colors.reserve(doc_->data().size());
    for (const Json& cat : doc_->data())
        colors.push_back(snippet_button_colors(category_name(cat), doc_->dark_mode()));
    window_->render_boards(colors, button_geometry_for(doc_->button_size()));
    apply_theme();
    update_category_controls();
    if (select)
        window_->select_tab(*select);
}

void TavrelApp::refresh_more_menu() {
    MoreMenuState s;
    s.tray_available = window_->tray()->available();
    s.profile_mode = storage().using_profile_mode();
    s.start_minimized = doc_->start_minimized();
    s.unlock_credentials_on_start = doc_->unlock_credentials_on_start();
    s.always_on_top = doc_->always_on_top();
    s.lock_window_size = doc_->lock_window_size();
    window_->render_more_menu(s);
}

void TavrelApp::update_category_controls() {
    // With no category in front the controls keep what they last showed.
    const Json* cat = get_current_category();
    if (!cat)
        return;
    CategoryControls c;
    c.mode = category_shown_mode(*cat);
    c.sort_mode = category_sort_mode(*cat);
    c.button_size = doc_->button_size();
    c.credentials = category_name(*cat) == CREDENTIALS_NAME;
    c.profile_mode = storage().using_profile_mode();
    window_->render_category_controls(c);
}

void TavrelApp::apply_theme() {
    const Json* cat = get_current_category();
    // The theme is applied even without a category, with an empty name, so switching between dark
    // and light does not depend on a tab being there.
    window_->apply_theme(doc_->dark_mode(), cat ? category_name(*cat) : std::string());
}

}  // namespace tavrel
