// Reordering snippets and categories by dragging.

#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <cstdlib>

#include "app/board.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/display_text.h"
#include "model/operations.h"
#include "model/qt_text.h"

namespace tavrel {

namespace {

constexpr int GHOST_OFFSET = 6;

bool beyond_threshold(const PointerEvent& e, int start_x, int start_y) {
    return std::abs(e.global.x() - start_x) > DRAG_THRESHOLD ||
           std::abs(e.global.y() - start_y) > DRAG_THRESHOLD;
}

// The floating label that follows the pointer; a child of the main window, so the window's
// edges cut it off.
QLabel* make_ghost(QWidget* root, const QString& text) {
    auto* ghost = new QLabel(root);
    ghost->setObjectName(QStringLiteral("drag_ghost"));
    ghost->setTextFormat(Qt::PlainText);
    // One line, no direction overrides, and no wider than a long caption.
    ghost->setText(elide_chars(display_line(text), MENU_TEXT_MAX_CHARS));
    QPalette pal = ghost->palette();
    const ColorPair c = fixed_colors(FixedColor::DragGhost);
    pal.setColor(QPalette::Window, c.background);
    pal.setColor(QPalette::WindowText, c.text);
    pal.setColor(QPalette::Light, c.background.lighter(130));
    pal.setColor(QPalette::Dark, c.background.darker(150));
    ghost->setPalette(pal);
    ghost->setAutoFillBackground(true);
    ghost->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ghost->setLineWidth(1);
    ghost->setContentsMargins(2, 1, 2, 1);
    // Never in the way of the drop lookup or of the events of the dragged widget.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    ghost->adjustSize();
    ghost->show();
    ghost->raise();
    return ghost;
}

void place_ghost(QLabel* ghost, QWidget* root, const QPoint& global) {
    if (!ghost)
        return;
    ghost->move(root->mapFromGlobal(global) + QPoint(GHOST_OFFSET, GHOST_OFFSET));
}

void destroy_ghost(QPointer<QLabel>& ghost) {
    if (ghost) {
        ghost->hide();
        delete ghost.data();
    }
    ghost = nullptr;
}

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
    destroy_ghost(snippet_drag.ghost);
    snippet_drag = SnippetDrag{};
    snippet_drag.cat = cat_idx;
    snippet_drag.index = snip_idx;
    snippet_drag.start_x = e.global.x();
    snippet_drag.start_y = e.global.y();
}

void TavrelApp::snippet_motion(const PointerEvent& e, int cat_idx, int, const std::string& label) {
    if (!snippet_drag.dragging && beyond_threshold(e, snippet_drag.start_x, snippet_drag.start_y)) {
        const int ci = snippet_drag.cat.value_or(cat_idx);
        // Reordering works on storage order, which only the manual sort shows. The board keeps
        // its old order until the drop re-renders it.
        if (switch_to_manual_sort(data, ci)) {
            update_category_controls();
            commit(QStringLiteral("Sort switched to Manual so you can drag to reorder"));
        }
        snippet_drag.dragging = true;
        destroy_ghost(snippet_drag.ghost);
        snippet_drag.ghost = make_ghost(ui_.root, qs(label));
    }
    if (snippet_drag.dragging)
        place_ghost(snippet_drag.ghost, ui_.root, e.global);
}

void TavrelApp::snippet_release(const PointerEvent& e, int cat_idx, int snip_idx,
                                const std::string&) {
    if (snippet_drag.dragging) {
        const std::optional<int> src_cat = snippet_drag.cat;
        const std::optional<int> src_idx = snippet_drag.index;
        destroy_ghost(snippet_drag.ghost);
        snippet_drag = SnippetDrag{};
        if (!src_cat || !src_idx)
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
            if (reorder_snippet(data, *src_cat, *src_idx, target_cat, target_idx)) {
                commit(QStringLiteral("Snippet reordered"), Redraw::Board, *src_cat);
            }
            break;
        }
        return;
    }

    // No drag: the press was a click, run like a favourite button (same checks, same path).
    snippet_drag = SnippetDrag{};
    run_favorite_by_indices(cat_idx, snip_idx);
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
    destroy_ghost(tab_drag.ghost);
    tab_drag = TabDrag{};
    tab_drag.start_index = tab_under(ui_.tabs, e.local);
    tab_drag.start_x = e.global.x();
    tab_drag.start_y = e.global.y();
}

void TavrelApp::tab_motion(const PointerEvent& e) {
    if (!tab_drag.start_index)
        return;
    if (!tab_drag.dragging && beyond_threshold(e, tab_drag.start_x, tab_drag.start_y)) {
        tab_drag.dragging = true;
        const int si = *tab_drag.start_index;
        const std::string name =
            si < static_cast<int>(data.size()) ? category_name(data[si]) : std::string();
        destroy_ghost(tab_drag.ghost);
        tab_drag.ghost = make_ghost(ui_.root, qs(name));
    }
    if (tab_drag.dragging)
        place_ghost(tab_drag.ghost, ui_.root, e.global);
}

void TavrelApp::tab_release(const PointerEvent& e) {
    const TabDrag drag = tab_drag;
    destroy_ghost(tab_drag.ghost);
    tab_drag = TabDrag{};
    if (!drag.dragging)
        return;
    const std::optional<int> target = tab_under(ui_.tabs, e.local);
    if (!drag.start_index || !target)
        return;
    if (std::optional<int> moved = reorder_category(data, *drag.start_index, *target)) {
        commit(QStringLiteral("Category reordered"), Redraw::Tabs, *moved);
    }
}

}  // namespace tavrel
