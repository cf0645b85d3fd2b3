#pragma once
// Where the main window sits and how it may be resized: the stored geometry in device pixels,
// the corner pin, the size lock, always on top, and the watch that puts a freshly mapped window
// back where it was asked for once the window manager has framed it.

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <optional>

#include "model/document.h"

class QTimer;
class QWidget;

namespace tavrel {

inline constexpr int MIN_WIDTH = 460;
inline constexpr int MIN_HEIGHT = 420;
// A window may ask for more than MIN_WIDTH (its rows of controls need it) by this property.
inline constexpr const char* MIN_WIDTH_PROPERTY = "tavrel_min_width";

class WindowPlacement : public QObject {
  public:
    // `state` holds the stored geometry and the window settings; both outlive this object.
    WindowPlacement(Document& doc, QWidget* window, QObject* parent = nullptr);

    // The stored geometry is in device pixels, the window manager's units; Qt places windows in
    // logical pixels, scaled by `dpr` about the top-left `origin` of their screen.
    static int to_device_px(int logical, qreal dpr, int origin = 0);
    static int to_logical_px(int device, qreal dpr, int origin = 0);
    // Top-left point for a window of `window` size pinned to `corner` of `screen`; any other
    // truthy value counts as bottom right. Never left of or above the screen.
    static QPoint corner_position(const Json& corner, const QRect& screen, const QSize& window);

    // The stored geometry as Qt's frame position and client size.
    QRect logical_geometry() const;
    // The same, fitted into the usable area of the screen it is on (a stored place on a screen
    // that is gone counts as on the primary one): equal to logical_geometry() when it fits.
    QRect placed_geometry() const;
    // Stores a logical frame position and client size; a stored number that still gives the same
    // logical one is kept, so a window nobody moved keeps its numbers at any scale.
    void store_logical_geometry(const QRect& g);
    // Turns the built-in geometry (meant before scaling) into device pixels; for a first start.
    void scale_default_geometry();
    // Stores where the user has put the window, unless it is minimised, maximised, hidden or
    // not yet framed.
    void capture_current_geometry();
    // Puts the window where the stored geometry says, fitted into its screen. A place fitted
    // that way is not stored until the user moves or resizes the window: the stored numbers
    // still hold for the screen they were taken on.
    void apply_geometry_string();
    void apply_size_lock();
    // Applies always_on_top (or the given state) to the window.
    void apply_topmost(std::optional<bool> on = std::nullopt);
    // Moves the window into `corner` of its screen and remembers the corner; false (nothing
    // changed) where the window is on no screen.
    bool move_to_corner(const Json& corner);

    // Watches a freshly placed window until the window manager has framed it; see
    // apply_geometry_string. While it runs, a client sitting on `target` is not the user's move.
    void watch_frame(QPoint target);
    // The frame's top-left corner as the window system has it now; the widget's own copy of the
    // frame margins may still be the ones from before the window was framed.
    QPoint window_frame_position() const;
    bool placed_before_frame() const;

  private:
    void frame_watch_tick();
    // Fits the window again once the window manager's frame is known.
    void fit_framed_window();
    QMargins frame_margins() const;

    Document& doc_;
    QWidget* window_;
    QTimer* frame_watch_job_ = nullptr;
    QPoint frame_watch_target_;
    int frame_watch_ticks_ = 0;
    // Where the window was put when the stored geometry did not fit its screen.
    std::optional<QRect> fitted_;
};

}  // namespace tavrel
