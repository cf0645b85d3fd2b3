#include "views/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "views/screen_fit.h"

namespace tavrel {

namespace {

// Keeps a bottom-pinned window clear of a taskbar at the bottom edge.
constexpr int PIN_BOTTOM_GAP = 50;
// How often and how long a newly placed window is watched for its frame: a loaded machine
// may take its time to frame a window.
constexpr int FRAME_WATCH_MS = 200;
constexpr int FRAME_WATCH_TICKS = 15;

// The screen the window is on counts; a window not yet placed anywhere uses the primary one.
QRect screen_rect_of(QWidget* w) {
    QScreen* s = w->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

struct PixelScale {
    qreal dpr = 1.0;
    QPoint origin;
};

PixelScale scale_of(const QScreen* s) {
    if (!s)
        return {};
    return {s->devicePixelRatio(), s->geometry().topLeft()};
}

// The screen whose device-pixel area holds `p`; a screen keeps its top-left corner in both units.
PixelScale scale_at_device(QPoint p) {
    for (const QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        if (QRect(g.topLeft(), g.size() * s->devicePixelRatio()).contains(p))
            return scale_of(s);
    }
    return scale_of(QGuiApplication::primaryScreen());
}

}  // namespace

WindowPlacement::WindowPlacement(Document& doc, QWidget* window, QObject* parent)
    : QObject(parent), doc_(doc), window_(window) {
    window_->setProperty(ScreenFitter::OWN_PLACEMENT, true);
}

int WindowPlacement::to_device_px(int logical, qreal dpr, int origin) {
    return origin + qRound((logical - origin) * dpr);
}

int WindowPlacement::to_logical_px(int device, qreal dpr, int origin) {
    return origin + qRound((device - origin) / dpr);
}

QPoint WindowPlacement::corner_position(const Json& corner, const QRect& screen,
                                        const QSize& window) {
    const std::string name = corner.is_string() ? corner.get<std::string>() : std::string();
    const bool left = name == "top_left" || name == "bottom_left";
    const bool top = name == "top_left" || name == "top_right";
    const int x = left ? 0 : std::max(0, screen.width() - window.width());
    const int y = top ? 0 : std::max(0, screen.height() - window.height() - PIN_BOTTOM_GAP);
    return {screen.x() + x, screen.y() + y};
}

QRect WindowPlacement::logical_geometry() const {
    const PixelScale sc = scale_at_device({doc_.window_x(), doc_.window_y()});
    return {to_logical_px(doc_.window_x(), sc.dpr, sc.origin.x()),
            to_logical_px(doc_.window_y(), sc.dpr, sc.origin.y()),
            to_logical_px(doc_.window_width(), sc.dpr),
            to_logical_px(doc_.window_height(), sc.dpr)};
}

QRect WindowPlacement::placed_geometry() const {
    const QRect stored(doc_.window_x(), doc_.window_y(), doc_.window_width(), doc_.window_height());
    return place_stored_geometry(stored, current_screens(), frame_margins(),
                                 window_->minimumSize());
}

QMargins WindowPlacement::frame_margins() const {
    const QWindow* w = window_->windowHandle();
    return w ? w->frameMargins() : QMargins();
}

void WindowPlacement::store_logical_geometry(const QRect& g) {
    // At 150 % not every device pixel has a logical one: re-deriving an unchanged number from
    // Qt's value would move the window by a pixel on the first start.
    const QRect was = logical_geometry();
    const PixelScale sc = scale_of(window_->screen());
    doc_.set_window_geometry(
        g.width() != was.width() ? to_device_px(g.width(), sc.dpr) : doc_.window_width(),
        g.height() != was.height() ? to_device_px(g.height(), sc.dpr) : doc_.window_height(),
        g.x() != was.x() ? to_device_px(g.x(), sc.dpr, sc.origin.x()) : doc_.window_x(),
        g.y() != was.y() ? to_device_px(g.y(), sc.dpr, sc.origin.y()) : doc_.window_y());
}

void WindowPlacement::scale_default_geometry() {
    const PixelScale sc = scale_of(QGuiApplication::primaryScreen());
    doc_.set_window_geometry(to_device_px(DEFAULT_WIDTH, sc.dpr),
                             to_device_px(DEFAULT_HEIGHT, sc.dpr),
                             to_device_px(DEFAULT_X, sc.dpr, sc.origin.x()),
                             to_device_px(DEFAULT_Y, sc.dpr, sc.origin.y()));
}

void WindowPlacement::capture_current_geometry() {
    if (!window_->isVisible())
        return;
    if (window_->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    if (placed_before_frame())
        return;  // not where the window belongs, nor where the user put it
    const int w = window_->width(), h = window_->height();
    if (w <= 1 || h <= 1)
        return;
    if (fitted_ && *fitted_ == QRect(window_frame_position(), QSize(w, h)))
        return;  // fitted into the screen, not moved by the user: the stored numbers stay
    fitted_.reset();
    store_logical_geometry(QRect(window_frame_position(), QSize(w, h)));
}

void WindowPlacement::apply_geometry_string() {
    const QRect g = placed_geometry();
    if (g != logical_geometry())
        fitted_ = g;
    else
        fitted_.reset();
    if (doc_.lock_window_size())
        window_->setFixedSize(g.size());
    window_->resize(g.size());
    window_->move(g.topLeft());
    // On X11 the stored position is the frame's, and move() subtracts the frame margins Qt knows
    // at the time. Right after the window is mapped the window manager may not have framed it
    // yet, so the client lands where the frame should be; once the frame is known, the window
    // is put where it was asked for.
    if (window_->isVisible())
        watch_frame(g.topLeft());
}

void WindowPlacement::apply_size_lock() {
    if (doc_.lock_window_size()) {
        window_->setFixedSize(window_->size());
    } else {
        window_->setMinimumSize(std::max(MIN_WIDTH, window_->property(MIN_WIDTH_PROPERTY).toInt()),
                                MIN_HEIGHT);
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void WindowPlacement::apply_topmost(std::optional<bool> on) {
    const bool want = on.value_or(doc_.always_on_top());
    Qt::WindowFlags flags = window_->windowFlags();
    if (flags.testFlag(Qt::WindowStaysOnTopHint) == want)
        return;
    flags.setFlag(Qt::WindowStaysOnTopHint, want);
    if (QWindow* window = window_->windowHandle()) {
        // Tell the window system directly: re-creating the native window would hide and
        // re-show it, taking the keyboard focus from the window we just typed into.
        window_->overrideWindowFlags(flags);
        window->setFlags(flags);
    } else {
        window_->setWindowFlags(flags);
    }
}

bool WindowPlacement::move_to_corner(const Json& corner) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Logical pixels throughout, so the gap below a bottom corner scales with the taskbar.
    const QSize size = window_->size();
    const QRect screen = screen_rect_of(window_);
    if (screen.isEmpty())
        return false;
    Document::Batch batch(doc_);  // one change: the corner and the place it gives
    doc_.set_pin_corner(corner);
    store_logical_geometry(QRect(corner_position(corner, screen, size), size));
    apply_geometry_string();
    return true;
}

void WindowPlacement::watch_frame(QPoint target) {
    if (!frame_watch_job_) {
        frame_watch_job_ = new QTimer(this);
        frame_watch_job_->setInterval(FRAME_WATCH_MS);
        connect(frame_watch_job_, &QTimer::timeout, this, &WindowPlacement::frame_watch_tick);
    }
    frame_watch_target_ = target;
    frame_watch_ticks_ = 0;
    frame_watch_job_->start();
}

void WindowPlacement::frame_watch_tick() {
    const QPoint frame = window_frame_position(), client = window_->geometry().topLeft();
    const bool framed = frame != client;
    if (framed && frame == frame_watch_target_ && window_->isVisible())
        fit_framed_window();
    if (!window_->isVisible() || (framed && frame == frame_watch_target_) ||
        (client != frame_watch_target_ && frame != frame_watch_target_) ||
        ++frame_watch_ticks_ >= FRAME_WATCH_TICKS) {
        frame_watch_job_->stop();  // settled, hidden, moved by someone, or never framed
        return;
    }
    // The client took the frame's place. Placed by its client position with the margins read
    // just now: a frame position, from the widget or the window, is lost while Qt still has the
    // margins from before the frame.
    if (framed) {
        QWindow* w = window_->windowHandle();
        const QMargins m = w->frameMargins();
        w->setPosition(frame_watch_target_ + QPoint(m.left(), m.top()));
    }
}

void WindowPlacement::fit_framed_window() {
    // Placed before the frame was known, the window may reach past the screen by its title bar.
    QScreen* s = window_->screen();
    if (!s)
        return;
    const QRect now(window_frame_position(), window_->size());
    const QRect fitted =
        fit_into(now, frame_margins(), s->availableGeometry(), window_->minimumSize());
    if (fitted == now)
        return;
    fitted_ = fitted;
    frame_watch_target_ = fitted.topLeft();
    if (doc_.lock_window_size())
        window_->setFixedSize(fitted.size());
    window_->resize(fitted.size());
    const QMargins m = frame_margins();
    window_->windowHandle()->setPosition(fitted.topLeft() + QPoint(m.left(), m.top()));
}

bool WindowPlacement::placed_before_frame() const {
    return frame_watch_job_ && frame_watch_job_->isActive() &&
           window_frame_position() != frame_watch_target_ &&
           window_->geometry().topLeft() == frame_watch_target_;
}

QPoint WindowPlacement::window_frame_position() const {
    const QWindow* w = window_->windowHandle();
    return w ? w->framePosition() : window_->pos();
}

}  // namespace tavrel
