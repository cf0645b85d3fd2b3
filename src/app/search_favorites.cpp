// Search, the favourites bar and the favourite hotkeys.

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/favorites_bar.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/text_rules.h"

namespace tavrel {

namespace {

constexpr int FAVORITES_BAR_MAX = 8;

}  // namespace

void TavrelApp::on_search_changed() {
    // Restarting a single-shot timer cancels the pending run.
    search_job_->start(SEARCH_DEBOUNCE_MS);
}

void TavrelApp::apply_search() {
    search_text_ = lower_text(trim_text(ui_.search_entry->text().toStdString()));
    refresh(get_current_tab_index());
}

void TavrelApp::clear_search() {
    // Emptying an already empty box emits no change, yet it still counts as one.
    if (ui_.search_entry->text().isEmpty())
        on_search_changed();
    else
        ui_.search_entry->clear();
}

void TavrelApp::render_favorites_bar() {
    QLayout* layout = ui_.favorites_bar->layout();
    if (!layout)
        return;
    // A bar button may be the sender of the click that led here: delete later, not now.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }

    // As tall with "None" as with buttons, so the header does not jump when favourites come and go.
    const QMargins m = layout->contentsMargins();
    ui_.favorites_bar->setMinimumHeight(FavoriteButton::bar_height(ui_.favorites_bar->font()) +
                                        m.top() + m.bottom());

    auto* title = new QLabel(QStringLiteral("★ Favorites:"), ui_.favorites_bar);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(title);

    const std::vector<FavoriteEntry> favorites = get_all_favorites(doc_->data());
    if (favorites.empty()) {
        auto* none = new QLabel(QStringLiteral("None"), ui_.favorites_bar);
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(none);
    } else {
        const int shown = std::min<int>(static_cast<int>(favorites.size()), FAVORITES_BAR_MAX);
        for (int n = 0; n < shown; ++n) {
            const FavoriteEntry& fav = favorites[n];
            std::string label =
                snippet_label(category_snippets(doc_->data()[fav.cat_idx])[fav.snip_idx]);
            if (label.empty())
                label = "Unnamed";
            auto* button = new FavoriteButton(n + 1, qs(label), ui_.favorites_bar);
            const int ci = fav.cat_idx, si = fav.snip_idx;
            connect(button, &QPushButton::clicked, this,
                    [this, ci, si] { run_favorite_by_indices(ci, si); });
            layout->addWidget(button);
        }
    }
    apply_favorites_bar_theme(ui_.favorites_bar, palette_for(doc_->dark_mode()));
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
