// Reordering snippets and categories by dragging.

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include "app/board.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/operations.h"
#include "model/qt_text.h"

namespace tavrel {

namespace {

// Left-button events of the tab row, passed on to the tab bar afterwards so that a press still
// selects the pressed tab.
class TabDragFilter final : public QObject {
  public:
    TabDragFilter(TavrelApp* app, QObject* parent) : QObject(parent), app_(app) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease)
            return QObject::eventFilter(watched, event);
        auto* me = static_cast<QMouseEvent*>(event);
        PointerEvent pe{me->globalPosition().toPoint(), me->position().toPoint()};
        if (type == QEvent::MouseButtonPress && me->button() == Qt::LeftButton)
            app_->tab_press(pe);
        else if (type == QEvent::MouseMove && (me->buttons() & Qt::LeftButton))
            app_->tab_motion(pe);
        else if (type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton)
            app_->tab_release(pe);
        return false;
    }

  private:
    TavrelApp* app_;
};

}  // namespace

void TavrelApp::install_tab_drag_filter() {
    ui_.tabs->tabBar()->installEventFilter(new TabDragFilter(this, ui_.tabs->tabBar()));
}

// ---- snippets -------------------------------------------------------------------------------

void TavrelApp::snippet_press(const PointerEvent& e, int cat_idx, int snip_idx) {
    drag_->press_snippet(e.global, cat_idx, snip_idx);
}

void TavrelApp::snippet_motion(const PointerEvent& e, int cat_idx, int, const std::string& label) {
    if (drag_->snippet_drag_starts(e.global)) {
        const int ci = drag_->snippet().cat.value_or(cat_idx);
        // Reordering works on storage order, which only the manual sort shows. The board keeps
        // its old order until the drop re-renders it.
        if (doc_->switch_to_manual_sort(ci)) {
            update_category_controls();
            commit(QStringLiteral("Sort switched to Manual so you can drag to reorder"));
        }
        drag_->start_snippet_drag(qs(label));
    }
    drag_->follow_snippet(e.global);
}

void TavrelApp::snippet_release(const PointerEvent& e, int cat_idx, int snip_idx,
                                const std::string&) {
    const SnippetDrag drag = drag_->end_snippet();
    if (!drag.dragging) {
        // No drag: the press was a click, run like a favourite button (same checks, same path).
        run_favorite_by_indices(cat_idx, snip_idx);
        return;
    }
    if (!drag.cat || !drag.index)
        return;

    // The drop target is the snippet button under the pointer: a snippet row's button on a
    // board's viewport. The rows' index widgets (Add/Archive) are children of the viewport
    // and therefore never match.
    QWidget* under = QApplication::widgetAt(e.global);
    for (BoardView* view : ui_.scroll_canvases) {
        if (!under || view->viewport() != under)
            continue;
        const QPoint pos = view->viewport()->mapFromGlobal(e.global);
        const QModelIndex idx = view->indexAt(pos);
        if (!idx.isValid() || !idx.data(IsSnippetButtonRole).toBool())
            break;
        const QRect button =
            BoardDelegate::button_rect(view->visualRect(idx), view->board_model()->geometry());
        if (!button.contains(pos))
            break;
        const int target_cat = idx.data(CatIdxRole).toInt();
        const int target_idx = idx.data(SnipIdxRole).toInt();
        if (doc_->reorder_snippet(*drag.cat, *drag.index, target_cat, target_idx)) {
            commit(QStringLiteral("Snippet reordered"), Redraw::Board, *drag.cat);
        }
        break;
    }
}

void TavrelApp::forget_snippet_press() {
    drag_->end_snippet();
}

// ---- tabs -----------------------------------------------------------------------------------

namespace {

std::optional<int> tab_under(QTabWidget* tabs, const QPoint& bar_pos) {
    const int i = tabs->tabBar()->tabAt(bar_pos);
    if (i < 0)
        return std::nullopt;
    return i;
}

}  // namespace

// The pointer event's local position is relative to the tab row, where the filter sees it.
void TavrelApp::tab_press(const PointerEvent& e) {
    drag_->press_tab(e.global, tab_under(ui_.tabs, e.local));
}

void TavrelApp::tab_motion(const PointerEvent& e) {
    if (!drag_->tab().start_index)
        return;
    if (drag_->tab_drag_starts(e.global)) {
        const int si = *drag_->tab().start_index;
        const std::string name = si < static_cast<int>(doc_->data().size())
                                     ? category_name(doc_->data()[si])
                                     : std::string();
        drag_->start_tab_drag(qs(name));
    }
    drag_->follow_tab(e.global);
}

void TavrelApp::tab_release(const PointerEvent& e) {
    const TabDrag drag = drag_->end_tab();
    if (!drag.dragging)
        return;
    const std::optional<int> target = tab_under(ui_.tabs, e.local);
    if (!drag.start_index || !target)
        return;
    if (std::optional<int> moved = doc_->reorder_category(*drag.start_index, *target)) {
        commit(QStringLiteral("Category reordered"), Redraw::Tabs, *moved);
    }
}

}  // namespace tavrel
