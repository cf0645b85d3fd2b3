// The shown rows of a board, from a category record, the search and the lock.

#include "views/board_rows.h"

#include "model/qt_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

std::vector<BoardRow> board_rows(const Json& cat, const BoardRowsInput& in) {
    std::vector<BoardRow> rows;
    const std::string name = category_name(cat);
    const Json& snippets = category_snippets(cat);
    // The most rows besides snippets: two for the banner, one for either the header or the empty
    // text, and the Add/Archive row.
    rows.reserve(snippets.size() + 4);

    // Holds storage indexes in display order, not positions on the board.
    std::vector<int> visible;
    // With hidden texts only labels are searched, since a hit on the text would give away part of
    // it.
    const SearchScope scope = in.texts_hidden ? SearchScope::LabelOnly : SearchScope::LabelAndText;
    for (int si : get_display_order(cat))
        if (snippet_matches_search(snippets[si], in.search, scope))
            visible.push_back(si);

    // Doesn't depend on the search, so the banner stays when nothing matches.
    if (is_credentials_category(name)) {
        rows.push_back(
            {RowKind::Banner, -1,
             in.locked ? QStringLiteral("🔐 Locked - Click Unlock or click a snippet and enter PIN")
                       : QStringLiteral("🔐 Credentials - Preview hidden for safety")});
        rows.push_back({RowKind::BannerButtons, -1, {}});
    }
    // The shown order: favourites first only under the favourites sort.
    const bool fav_sort = category_stores_favorites_sort(cat);
    std::vector<int> shown;
    bool any_fav = false;
    // Two passes keep the display order within each group: visible 3, 0, 2 with 2 a favourite
    // becomes 2, 3, 0.
    if (fav_sort) {
        for (int si : visible)
            if (snippet_favorite(snippets[si]))
                shown.push_back(si);
        // Must be read between the passes, while shown holds nothing but favourites.
        any_fav = !shown.empty();
        for (int si : visible)
            if (!snippet_favorite(snippets[si]))
                shown.push_back(si);
    } else {
        // visible isn't used again after this, so its storage can be taken over.
        shown = std::move(visible);
    }
    if (fav_sort && any_fav)
        rows.push_back({RowKind::FavoritesHeader, -1, QStringLiteral("Favorites")});
    if (shown.empty())
        rows.push_back({RowKind::Empty, -1,
                        in.search.empty() ? QStringLiteral("No snippets in this category.")
                                          : QStringLiteral("No snippets match your search.")});
    for (int si : shown) {
        const Json& s = snippets[si];
        std::string mode = get_snippet_effective_mode(cat, s);
        std::string caption = std::string(mode_icon(mode)) + " " + snippet_button_text(s);
        // The row keeps the storage index, which the view's signals pass on. Trimming removes the
        // joining blank if the icon or the label is empty.
        rows.push_back({RowKind::Snippet, si, qs(trim_text(caption))});
    }
    rows.push_back({RowKind::AddArchive, -1, {}});
    return rows;
}

std::string snippet_button_text(const Json& snippet) {
    std::string label = snippet_label(snippet);
    return snippet_favorite(snippet) ? "\u2605 " + label : label;
}

QString snippet_tooltip_text(const Json& category, const Json& snippet,
                             const std::string& effective_mode) {
    // Checked before the snippet's text is read, so no part of it gets into the hover text.
    if (is_credentials_category(category_name(category)))
        return QStringLiteral(
            "Credentials preview hidden.\n\nUse right-click \u2192 Reveal for 5 Seconds if "
            "needed.");
    // Both values go into one arg call, which replaces the markers in a single pass; a snippet
    // that itself contains %2 stays as written. Any mode other than ACTION_COPYONLY is shown as
    // Paste.
    return QStringLiteral("%1\n\nLeft click: %2\nRight click: menu")
        .arg(qs(snippet_text(snippet)),
             effective_mode == ACTION_COPYONLY ? QStringLiteral("Copy") : QStringLiteral("Paste"));
}

}  // namespace tavrel
