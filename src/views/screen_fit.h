#pragma once
// Keeping windows reachable: a window that would reach past the usable area of its screen is
// moved in first and shrunk only when it is larger, never below its own minimum. A window that
// fits is left exactly where it is. Dialogs that can get smaller than their contents scroll.

#include <QList>
#include <QMargins>
#include <QObject>
#include <QRect>

class QWidget;

namespace tavrel {

// One screen as the window system describes it, in logical pixels: its whole area, the part
// not taken by panels, and its scale (device pixels per logical pixel).
struct ScreenArea {
    QRect geometry;
    QRect available;
    qreal dpr = 1.0;
};

// `frame_pos` is the top-left corner of the window's frame and `client` the size inside it,
// both logical; `frame` the decoration around the client. Returns the frame position and
// client size that keep the whole frame inside `available`, as little changed as possible.
QRect fit_into(const QRect& frame_pos_and_client, const QMargins& frame, const QRect& available,
               const QSize& minimum);

// The stored geometry (device pixels: frame position and client size) placed on the screen whose
// device area holds its top-left corner, or on the first screen (the primary one) when none
// does, then fitted into that screen's usable area.
QRect place_stored_geometry(const QRect& stored_device, const QList<ScreenArea>& screens,
                            const QMargins& frame, const QSize& minimum);

// The screens of this session, the primary one first.
QList<ScreenArea> current_screens();

// Fits a shown top-level window into its screen now.
void fit_window_to_screen(QWidget* window);

// Fits every dialog and small window of the program as it is shown (installed on the
// application). Windows that place themselves carry the property below and are left alone.
class ScreenFitter : public QObject {
  public:
    using QObject::QObject;
    static constexpr const char* OWN_PLACEMENT = "tavrel_own_placement";

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tavrel
