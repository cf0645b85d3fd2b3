// Rendering the category tabs and their boards from the data.

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/board.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/display_text.h"
#include "model/qt_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

// The shown rows of one board, from the data, the search and the lock as they are now.
std::vector<BoardRow> board_rows(const TavrelApp& app, int ci) {
    // Rows come in a fixed order: banner and its buttons on a credentials board, the Favorites
    // header, the snippets or one Empty row, then AddArchive. Rows that stand for no snippet carry
    // -1. A credentials board without a match thus has four rows: Banner, BannerButtons, Empty,
    // AddArchive.
    std::vector<BoardRow> rows;
    // Rows are made later than they are asked for, so the index is checked against the document as
    // it is now. Out of range gives no rows at all, not even AddArchive.
    if (ci < 0 || ci >= static_cast<int>(app.document().data().size()))
        return rows;
    const Json& cat = app.document().data()[ci];
    const std::string name = category_name(cat);
    const Json& snippets = category_snippets(cat);
    // Four is the most that can be added to the snippets: two banner rows, the Favorites header
    // and AddArchive. An Empty row appears only when no snippet is shown, and then there is no
    // header.
    rows.reserve(snippets.size() + 4);

    std::vector<int> visible;
    // While the texts are hidden only labels are searched; otherwise a match would tell which
    // hidden text contains the typed words.
    const SearchScope scope =
        app.credentials_texts_hidden(name) ? SearchScope::LabelOnly : SearchScope::LabelAndText;
    // si is the place in the stored list, not on screen. It travels into the row, so sorting and
    // filtering do not change which snippet a row stands for.
    for (int si : get_display_order(cat))
        if (snippet_matches_search(snippets[si], app.search_text(), scope))
            visible.push_back(si);

    const bool credentials = is_credentials_category(name);
    if (credentials) {
        // Without a PIN the board does not count as locked, even when credentials_unlocked() is
        // false.
        const bool locked =
            !app.document().credentials_pin().empty() && !app.credentials_unlocked();
        rows.push_back(
            {RowKind::Banner, -1,
             locked ? QStringLiteral("🔐 Locked - Click Unlock or click a snippet and enter PIN")
                    : QStringLiteral("🔐 Credentials - Preview hidden for safety")});
        rows.push_back({RowKind::BannerButtons, -1, {}});
    }
    // The shown order: favourites first only under the favourites sort.
    const bool fav_sort = category_stores_favorites_sort(cat);
    // Two passes keep the display order inside each group: with the order 3, 0, 2, 1 and
    // favourites 0 and 1, the result is 0, 1, 3, 2.
    std::vector<int> shown;
    bool any_fav = false;
    if (fav_sort) {
        for (int si : visible)
            if (snippet_favorite(snippets[si]))
                shown.push_back(si);
        // Must be read between the two passes, while the list holds favourites only.
        any_fav = !shown.empty();
        for (int si : visible)
            if (!snippet_favorite(snippets[si]))
                shown.push_back(si);
    } else {
        shown = std::move(visible);
    }
    if (fav_sort && any_fav)
        rows.push_back({RowKind::FavoritesHeader, -1, QStringLiteral("Favorites")});
    if (shown.empty())
        rows.push_back({RowKind::Empty, -1,
                        app.search_text().empty()
                            ? QStringLiteral("No snippets in this category.")
                            : QStringLiteral("No snippets match your search.")});
    for (int si : shown) {
        const Json& s = snippets[si];
        std::string mode = get_snippet_effective_mode(cat, s);
        std::string caption =
            std::string(mode_icon(mode)) + " " + TavrelApp::format_snippet_button_text(s);
        rows.push_back({RowKind::Snippet, si, qs(trim_text(caption))});
    }
    rows.push_back({RowKind::AddArchive, -1, {}});
    return rows;
}

// The few real buttons of a board.
void place_board_buttons(TavrelApp* app, int ci, BoardModel* model, BoardView* view) {
    // Runs through on_rows_made whenever the model has made its rows. The rows are found by kind,
    // because the banner exists only on a credentials board and the place of AddArchive depends on
    // how many snippets are shown.
    for (int r = 0; r < model->rowCount(); ++r) {
        RowKind kind = model->row(r).kind;
        if (kind == RowKind::BannerButtons) {
            auto* holder = new QWidget;
            auto* l = new QHBoxLayout(holder);
            l->setContentsMargins(4, 0, 4, 4);
            l->setSpacing(4);
            // The caption is fixed when the button is made, so a change of the lock shows here
            // only once the rows are made again.
            auto* lock = new QPushButton(app->credentials_unlocked() ? QStringLiteral("Lock")
                                                                     : QStringLiteral("Unlock"));
            auto* set_pin = new QPushButton(QStringLiteral("Set PIN"));
            for (QPushButton* b : {lock, set_pin}) {
                // Room for ten average characters plus 12 pixels: at an average of 7 pixels that
                // is 82. Both buttons get the same minimum.
                b->setMinimumWidth(QFontMetrics(b->font()).averageCharWidth() * 10 + 12);
                l->addWidget(b);
            }
            l->addStretch(1);
            QObject::connect(lock, &QPushButton::clicked, app,
                             [app] { app->toggle_credentials_lock(); });
            QObject::connect(set_pin, &QPushButton::clicked, app,
                             [app] { app->set_credentials_pin(); });
            // The view takes ownership of the holder, and the buttons are its children, so nothing
            // here has to delete them.
            view->setIndexWidget(model->index(r), holder);
        } else if (kind == RowKind::AddArchive) {
            auto* holder = new QWidget;
            auto* l = new QHBoxLayout(holder);
            l->setContentsMargins(0, 4, 0, 4);
            l->setSpacing(4);
            auto* add = new BarButton(QStringLiteral("Add"), 7, holder);
            auto* arch = new BarButton(QStringLiteral("Archive"), 7, holder);
            const ColorPair add_c = fixed_colors(FixedColor::AddSnippet);
            const ColorPair arch_c = fixed_colors(FixedColor::ArchiveSnippet);
            // darker(110) divides the brightness by 1.1, so a background of value 220 turns into
            // 200, while the text colour stays the same in both pairs.
            add->set_colors(add_c.background, add_c.text, add_c.background.darker(110), add_c.text);
            arch->set_colors(arch_c.background, arch_c.text, arch_c.background.darker(110),
                             arch_c.text);
            add->setAccessibleName(QStringLiteral("Add snippet"));
            arch->setAccessibleName(QStringLiteral("Archive last snippet"));
            l->addStretch(1);
            l->addWidget(add);
            l->addWidget(arch);
            l->addStretch(1);
            // The category index is captured by value and holds only while the tabs keep their
            // order; refresh_tabs makes new boards with new indexes.
            QObject::connect(add, &QPushButton::clicked, app, [app, ci] { app->add_snippet(ci); });
            QObject::connect(arch, &QPushButton::clicked, app,
                             [app, ci] { app->remove_snippet(ci); });
            view->setIndexWidget(model->index(r), holder);
        }
    }
}

}  // namespace

ButtonGeometry TavrelApp::get_button_geometry() const {
    return button_geometry_for(doc_->button_size());
}

ColorPair TavrelApp::get_snippet_button_colors(const std::string& category_name) const {
    return snippet_button_colors(category_name, doc_->dark_mode());
}

// A favourite labelled Mail becomes "★ Mail"; board_rows then puts the mode icon in front.
std::string TavrelApp::format_snippet_button_text(const Json& snippet) {
    std::string label = snippet_label(snippet);
    return snippet_favorite(snippet) ? "\u2605 " + label : label;
}

QString TavrelApp::get_tooltip_text(const Json& category, const Json& snippet,
                                    const std::string& effective_mode) {
    // Tested before the snippet text is touched, so the text stays out of the tooltip whether the
    // lock is open or not.
    if (is_credentials_category(category_name(category)))
        return QStringLiteral(
            "Credentials preview hidden.\n\nUse right-click \u2192 Reveal for 5 Seconds if "
            "needed.");
    // Both values go into one arg() call, which replaces them together. With chained calls a "%2"
    // inside the snippet text would be taken for a placeholder. Any mode other than
    // ACTION_COPYONLY reads as Paste.
    return QStringLiteral("%1\n\nLeft click: %2\nRight click: menu")
        .arg(qs(snippet_text(snippet)),
             effective_mode == ACTION_COPYONLY ? QStringLiteral("Copy") : QStringLiteral("Paste"));
}

void TavrelApp::refresh_tabs(std::optional<int> select) {
    // Read before the tabs are taken down, because the current index is lost with them.
    const int wanted = select.value_or(get_current_tab_index());
    {
        // Removing and adding tabs would send currentChanged again and again during the rebuild;
        // the single post_tab_changed() at the end stands for them all.
        QSignalBlocker block(ui_.tabs);
        // Each page is the parent of its model and view, so deleting it deletes them too. The
        // three lists hold dangling pointers until they are cleared just below.
        for (QWidget* page : ui_.frames)
            delete page;
        ui_.frames.clear();
        ui_.scroll_canvases.clear();
        ui_.board_models.clear();
        while (ui_.tabs->count() > 0)
            ui_.tabs->removeTab(0);
        for (int ci = 0; ci < static_cast<int>(doc_->data().size()); ++ci) {
            auto* page = new QWidget;
            page->setAutoFillBackground(true);
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* model = new BoardModel(ci, page);
            auto* view = new BoardView(this, model, page);
            // Set before refresh() can ask for rows, or the first rows would get no buttons. The
            // captured model and view live as long as their page.
            model->on_rows_made = [this, ci, model, view] {
                place_board_buttons(this, ci, model, view);
            };
            layout->addWidget(view);
            // Shown literally on one line; a long name is shortened, whole in the tooltip.
            const std::string name = category_name(doc_->data()[ci]);
            const QString title = menu_text(name);
            const int at = ui_.tabs->addTab(page, title);
            const QString whole = display_line(qs(name));
            // The title has its ampersands doubled, so the whole name is doubled too before
            // comparing: "R&D" gives "R&&D" and needs no tooltip unless it was shortened. The copy
            // is there because replace() changes the string in place.
            if (QString(whole).replace('&', QStringLiteral("&&")) != title)
                ui_.tabs->setTabToolTip(at, plain_tooltip(whole));
            // The three lists grow together, so one index finds the page, view and model of the
            // same category; refresh() depends on that.
            ui_.frames.push_back(page);
            ui_.scroll_canvases.push_back(view);
            ui_.board_models.push_back(model);
        }
    }
    refresh(wanted);
    if (ui_.tabs->count() > 0) {
        QSignalBlocker block(ui_.tabs);
        // With three tabs a wanted index of 5 selects 2. The count must be above zero, since clamp
        // needs an upper bound that is not below the lower one.
        ui_.tabs->setCurrentIndex(std::clamp(wanted, 0, ui_.tabs->count() - 1));
    }
    // Rebuilding the tabs always counts as a change of the selected tab.
    if (ui_.tabs->count() > 0)
        post_tab_changed();
    update_category_controls();
}

void TavrelApp::refresh(std::optional<int> select) {
    render_favorites_bar();
    const ButtonGeometry geom = get_button_geometry();
    // Boards and categories can differ in number until refresh_tabs has run; the smaller count
    // keeps the index valid in both.
    const int count = std::min<int>(static_cast<int>(ui_.board_models.size()),
                                    static_cast<int>(doc_->data().size()));
    for (int ci = 0; ci < count; ++ci) {
        BoardModel* model = ui_.board_models[ci];
        BoardView* view = ui_.scroll_canvases[ci];
        // The tooltip may describe a row that is about to be replaced.
        view->tooltip()->hide();
        // Only a board on screen is made now; the others when they are shown or asked about.
        model->reset_rows_later([this, ci] { return board_rows(*this, ci); },
                                get_snippet_button_colors(category_name(doc_->data()[ci])), geom);
        if (view->isVisible())
            model->ensure_rows();
    }
    apply_theme();
    update_category_controls();
    if (select && ui_.tabs->count() > 0)
        ui_.tabs->setCurrentIndex(std::clamp(*select, 0, ui_.tabs->count() - 1));
}

}  // namespace tavrel
