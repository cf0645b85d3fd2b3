#pragma once
// Press-and-drag on the snippet board and on the tab row: where the press began, whether it has
// turned into a drag, and the floating label that follows the pointer while it does. What a
// drop changes is up to the caller; this only keeps the record of the press.

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>

class QWidget;

namespace tavrel {

// Pointer travel, in pixels on either axis, beyond which a press becomes a drag.
inline constexpr int DRAG_THRESHOLD = 8;

struct SnippetDrag {
    std::optional<int> cat;
    std::optional<int> index;
    int start_x = 0, start_y = 0;
    bool dragging = false;
    QPointer<QLabel> ghost;
};

struct TabDrag {
    std::optional<int> start_index;
    int start_x = 0, start_y = 0;
    bool dragging = false;
    QPointer<QLabel> ghost;
};

class DragState {
  public:
    // The ghost label is a child of `window`, so the window's edges cut it off.
    explicit DragState(QWidget* window) : window_(window) {}
    DragState(const DragState&) = delete;
    DragState& operator=(const DragState&) = delete;

    const SnippetDrag& snippet() const { return snippet_; }
    const TabDrag& tab() const { return tab_; }

    // A new press forgets whatever the last one left behind.
    void press_snippet(const QPoint& global, int cat, int index);
    void press_tab(const QPoint& global, std::optional<int> index);
    // True for a motion that carries a press past DRAG_THRESHOLD while no drag runs yet; the
    // caller then starts the drag.
    bool snippet_drag_starts(const QPoint& global) const;
    bool tab_drag_starts(const QPoint& global) const;
    // Marks the press as a drag and shows the ghost with this text.
    void start_snippet_drag(const QString& label);
    void start_tab_drag(const QString& label);
    // Moves the ghost of a running drag to the pointer.
    void follow_snippet(const QPoint& global);
    void follow_tab(const QPoint& global);
    // The press is over (dropped, clicked or given up): removes the ghost and returns the record
    // as it was.
    SnippetDrag end_snippet();
    TabDrag end_tab();

  private:
    QWidget* window_;
    SnippetDrag snippet_;
    TabDrag tab_;
};

}  // namespace tavrel
