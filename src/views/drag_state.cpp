// The record of a press on the board or the tab row, and the ghost label of a drag.

#include "views/drag_state.h"

#include <QWidget>
#include <cstdlib>
#include <utility>

#include "model/display_text.h"
#include "views/theme.h"

namespace tavrel {

namespace {

// Pixels right of and below the pointer, so the label doesn't cover the spot pointed at.
constexpr int GHOST_OFFSET = 6;

// Each axis is tested alone and must exceed the threshold: a move of exactly DRAG_THRESHOLD both
// ways doesn't start a drag.
bool beyond_threshold(const QPoint& global, int start_x, int start_y) {
    return std::abs(global.x() - start_x) > DRAG_THRESHOLD ||
           std::abs(global.y() - start_y) > DRAG_THRESHOLD;
}

// Makes the label as a child of the window, which deletes it at the latest with itself. It isn't
// placed here; the follow methods move it.
QLabel* make_ghost(QWidget* window, const QString& text) {
    auto* ghost = new QLabel(window);
    ghost->setObjectName(QStringLiteral("drag_ghost"));
    ghost->setTextFormat(Qt::PlainText);
    // One line, no direction overrides, and no wider than a long caption.
    ghost->setText(elide_chars(display_line(text), MENU_TEXT_MAX_CHARS));
    QPalette pal = ghost->palette();
    const ColorPair c = fixed_colors(FixedColor::DragGhost);
    pal.setColor(QPalette::Window, c.background);
    pal.setColor(QPalette::WindowText, c.text);
    // The raised frame draws its lit and shaded edges in these two colours.
    pal.setColor(QPalette::Light, c.background.lighter(130));
    pal.setColor(QPalette::Dark, c.background.darker(150));
    ghost->setPalette(pal);
    ghost->setAutoFillBackground(true);
    ghost->setFrameStyle(QFrame::Panel | QFrame::Raised);
    ghost->setLineWidth(1);
    ghost->setContentsMargins(2, 1, 2, 1);
    // Never in the way of the drop lookup or of the events of the dragged widget.
    ghost->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Comes after text, frame and margins, as the size depends on them. A child added to a visible
    // window stays hidden until show(), and raise() puts it above its siblings.
    ghost->adjustSize();
    ghost->show();
    ghost->raise();
    return ghost;
}

void place_ghost(QLabel* ghost, QWidget* window, const QPoint& global) {
    if (!ghost)
        return;
    // The label is a child, so its position is in window coordinates and the screen position has
    // to be mapped.
    ghost->move(window->mapFromGlobal(global) + QPoint(GHOST_OFFSET, GHOST_OFFSET));
}

// Deletes at once instead of through the event loop. The QPointer is already null if the window
// took the label with it, so repeated calls do nothing.
void destroy_ghost(QPointer<QLabel>& ghost) {
    if (ghost) {
        ghost->hide();
        delete ghost.data();
    }
    ghost = nullptr;
}

}  // namespace

void DragState::press_snippet(const QPoint& global, int cat, int index) {
    // The ghost goes before the record is replaced; losing the pointer first would leave the label
    // standing in the window.
    destroy_ghost(snippet_.ghost);
    snippet_ = SnippetDrag{};
    snippet_.cat = cat;
    snippet_.index = index;
    snippet_.start_x = global.x();
    snippet_.start_y = global.y();
}

// The index may be empty; position and ghost are handled as for a snippet.
void DragState::press_tab(const QPoint& global, std::optional<int> index) {
    destroy_ghost(tab_.ghost);
    tab_ = TabDrag{};
    tab_.start_index = index;
    tab_.start_x = global.x();
    tab_.start_y = global.y();
}

// True only until start_snippet_drag sets dragging, so a caller asking on each move gets one start
// per press. The distance counts from the press, not from the last move.
bool DragState::snippet_drag_starts(const QPoint& global) const {
    return !snippet_.dragging && beyond_threshold(global, snippet_.start_x, snippet_.start_y);
}

bool DragState::tab_drag_starts(const QPoint& global) const {
    return !tab_.dragging && beyond_threshold(global, tab_.start_x, tab_.start_y);
}

void DragState::start_snippet_drag(const QString& label) {
    snippet_.dragging = true;
    // A second start replaces the label rather than adding another.
    destroy_ghost(snippet_.ghost);
    snippet_.ghost = make_ghost(window_, label);
}

void DragState::start_tab_drag(const QString& label) {
    tab_.dragging = true;
    destroy_ghost(tab_.ghost);
    tab_.ghost = make_ghost(window_, label);
}

// Does nothing before the drag has started, so it can be called on every move.
void DragState::follow_snippet(const QPoint& global) {
    if (snippet_.dragging)
        place_ghost(snippet_.ghost, window_, global);
}

void DragState::follow_tab(const QPoint& global) {
    if (tab_.dragging)
        place_ghost(tab_.ghost, window_, global);
}

// Hands back the record as the drag left it, with dragging and index intact but the ghost gone,
// and leaves a fresh one. The caller can thus tell a click from a drop, and a second call returns
// an empty record.
SnippetDrag DragState::end_snippet() {
    destroy_ghost(snippet_.ghost);
    return std::exchange(snippet_, SnippetDrag{});
}

TabDrag DragState::end_tab() {
    destroy_ghost(tab_.ghost);
    // The exchange resets the record in the same step, so the next press starts without leftovers.
    return std::exchange(tab_, TabDrag{});
}

}  // namespace tavrel
