// The controls row's operations (mode, sort, size) and the theme switch.

#include "app/tavrel_app.h"
#include "model/vocabulary.h"

namespace tavrel {

void TavrelApp::on_mode_changed(const QString& label) {
    int i = get_current_tab_index();
    if (i < 0 || i >= static_cast<int>(doc_->data().size()))
        return;
    doc_->set_category_mode(
        i, std::string(label == QStringLiteral("Copy Only") ? ACTION_COPYONLY : ACTION_AUTOPASTE));
    commit(QStringLiteral("Category mode updated"), Redraw::Board, i);
}

void TavrelApp::on_sort_changed(const QString& label) {
    int i = get_current_tab_index();
    if (i < 0 || i >= static_cast<int>(doc_->data().size()))
        return;
    doc_->set_category_sort_mode(
        i, std::string(value_for_label(SORT_LABEL_TO_VALUE, label.toStdString(), SORT_FAVORITES)));
    commit(QStringLiteral("Sort option updated"), Redraw::Board, i);
}

void TavrelApp::on_size_changed(const QString& label) {
    doc_->set_button_size(
        std::string(value_for_label(SIZE_LABEL_TO_VALUE, label.toStdString(), BUTTON_NORMAL)));
    commit(QStringLiteral("Button size updated"), Redraw::Board, get_current_tab_index());
}

void TavrelApp::toggle_theme() {
    doc_->set_dark_mode(!doc_->dark_mode());
    // The boards are drawn in the new colours at once, not at their next change.
    commit(QString(), Redraw::Board, get_current_tab_index());
}

}  // namespace tavrel
