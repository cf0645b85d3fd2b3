// The controls row (mode, sort, size) and the two colour themes.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>

#include "app/board.h"
#include "app/favorites_bar.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

void set_colors(QWidget* w, const QColor& bg, const QColor& fg = QColor()) {
    if (!w)
        return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, bg);
    if (fg.isValid())
        pal.setColor(QPalette::WindowText, fg);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

}  // namespace

void TavrelApp::update_category_controls() {
    const Json* cat = get_current_category();
    if (!cat || !ui_.mode_dropdown)
        return;
    QSignalBlocker b1(ui_.mode_dropdown), b2(ui_.sort_dropdown), b3(ui_.size_dropdown);
    const std::string mode = category_shown_mode(*cat);
    ui_.mode_dropdown->setCurrentText(mode == ACTION_COPYONLY ? QStringLiteral("Copy Only")
                                                              : QStringLiteral("Auto Paste"));
    std::string_view icon = mode_icon(mode);
    ui_.mode_icon_label->setText(qs(icon.empty() ? AUTOPASTE_ICON : icon));
    const std::string sort = category_sort_mode(*cat);
    ui_.sort_dropdown->setCurrentText(
        qs(label_for_value(SORT_LABEL_TO_VALUE, sort, "Favorites First")));
    ui_.size_dropdown->setCurrentText(
        qs(label_for_value(SIZE_LABEL_TO_VALUE, doc_->button_size(), "Normal")));
    update_storage_ui();
    ui_.pin_credentials_btn->setVisible(category_name(*cat) == CREDENTIALS_NAME);
}

void TavrelApp::on_mode_changed() {
    int i = get_current_tab_index();
    if (i < 0 || i >= static_cast<int>(doc_->data().size()))
        return;
    doc_->set_category_mode(
        i, std::string(ui_.mode_dropdown->currentText() == QStringLiteral("Copy Only")
                           ? ACTION_COPYONLY
                           : ACTION_AUTOPASTE));
    commit(QStringLiteral("Category mode updated"), Redraw::Board, i);
}

void TavrelApp::on_sort_changed() {
    int i = get_current_tab_index();
    if (i < 0 || i >= static_cast<int>(doc_->data().size()))
        return;
    doc_->set_category_sort_mode(
        i,
        std::string(value_for_label(
            SORT_LABEL_TO_VALUE, ui_.sort_dropdown->currentText().toStdString(), SORT_FAVORITES)));
    commit(QStringLiteral("Sort option updated"), Redraw::Board, i);
}

void TavrelApp::on_size_changed() {
    doc_->set_button_size(std::string(value_for_label(
        SIZE_LABEL_TO_VALUE, ui_.size_dropdown->currentText().toStdString(), BUTTON_NORMAL)));
    commit(QStringLiteral("Button size updated"), Redraw::Board, get_current_tab_index());
}

void TavrelApp::toggle_theme() {
    doc_->set_dark_mode(!doc_->dark_mode());
    apply_theme();
    commit(QString());
}

void TavrelApp::apply_theme() {
    if (!ui_.top)
        return;
    const Palette& p = palette_for(doc_->dark_mode());
    set_colors(ui_.root, p.bg);
    for (QWidget* w :
         {static_cast<QWidget*>(ui_.top), static_cast<QWidget*>(ui_.search_row),
          static_cast<QWidget*>(ui_.top_row), static_cast<QWidget*>(ui_.bottom),
          static_cast<QWidget*>(ui_.bottom_row_1), static_cast<QWidget*>(ui_.bottom_row_2)})
        set_colors(w, p.bar_bg);
    if (ui_.favorites_bar->parentWidget())
        set_colors(ui_.favorites_bar->parentWidget(), p.bar_bg);
    set_colors(ui_.favorites_bar, p.accent_bg);
    set_colors(ui_.controls_row, p.accent_bg);
    set_colors(ui_.title_label, p.bar_bg, p.title_fg);
    ui_.title_label->setFont(QFont(QStringLiteral("Segoe UI"), 21, QFont::Bold));
    set_colors(ui_.status_label, p.bar_bg, p.btn_fg);
    for (QLabel* l :
         {ui_.mode_label, ui_.sort_label, ui_.size_label, ui_.mode_icon_label, ui_.sort_icon_label,
          ui_.size_icon_label, ui_.storage_icon_label, ui_.storage_mode_label})
        set_colors(l, p.accent_bg, p.btn_fg);
    {
        QPalette pal = ui_.search_entry->palette();
        pal.setColor(QPalette::Base, p.entry_bg);
        pal.setColor(QPalette::Text, p.btn_fg);
        pal.setColor(QPalette::PlaceholderText, p.btn_fg.darker(doc_->dark_mode() ? 160 : 60));
        ui_.search_entry->setPalette(pal);
        ui_.search_entry->setStyleSheet(
            QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                           " padding: 3px 4px; }")
                .arg(p.entry_bg.name(), p.btn_fg.name(), p.btn_bg.name()));
    }

    struct Fixed {
        BarButton* b;
        FixedColor colors;
    };
    const Fixed fixed[] = {{ui_.theme_btn, FixedColor::ThemeButton},
                           {ui_.rename_cat_btn, FixedColor::RenameCategory},
                           {ui_.pin_btn, FixedColor::PinCorner},
                           {ui_.add_cat_btn, FixedColor::AddCategory},
                           {ui_.remove_cat_btn, FixedColor::RemoveCategory},
                           {ui_.more_btn, FixedColor::More},
                           {ui_.backup_btn, FixedColor::Backup},
                           {ui_.restore_btn, FixedColor::Restore},
                           {ui_.backup_manager_btn, FixedColor::BackupManager},
                           {ui_.clear_search_btn, FixedColor::ClearSearch},
                           {ui_.pin_credentials_btn, FixedColor::PinCredentials}};
    for (const Fixed& f : fixed) {
        const ColorPair c = fixed_colors(f.colors);
        f.b->set_colors(c.background, c.text, p.btn_bg, p.btn_fg);
    }

    const Json* cat = get_current_category();
    ColorPair accent =
        get_tab_accent_colors(cat ? category_name(*cat) : std::string(), doc_->dark_mode());
    const QString tab_sheet = notebook_style_sheet(doc_->dark_mode(), accent);
    // Only the tab bar is style-sheeted; the boards keep plain palettes (cheaper to paint).
    if (ui_.tabs->tabBar()->styleSheet() != tab_sheet)
        ui_.tabs->tabBar()->setStyleSheet(tab_sheet);
    set_colors(ui_.tabs, p.bg);
    for (QComboBox* c : {ui_.mode_dropdown, ui_.sort_dropdown, ui_.size_dropdown})
        apply_dropdown_theme(c, doc_->dark_mode());
    apply_favorites_bar_theme(ui_.favorites_bar, p);

    for (QWidget* page : ui_.frames)
        set_colors(page, p.bg);
    for (BoardView* v : ui_.scroll_canvases)
        apply_board_theme(v, p);
}

}  // namespace tavrel
