// Always on top, corner pin, size lock and the tray icon.

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>
#include <algorithm>

#include "app/main_window.h"
#include "app/tavrel_app.h"

namespace tavrel {

namespace {

// Keeps a bottom-pinned window clear of a taskbar at the bottom edge.
constexpr int PIN_BOTTOM_GAP = 50;
constexpr int TRAY_IMAGE_SIZE = 64;

QString corner_words(const Json& corner) {
    QString name = corner.is_string() ? QString::fromStdString(corner.get<std::string>())
                                      : QString::fromStdString(corner.dump());
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The screen the window is on counts; a window not yet placed anywhere uses the primary one.
QRect screen_rect_of(QWidget* w) {
    QScreen* s = w->screen();
    if (!s)
        s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}

// How often and how long a newly placed window is watched for its frame: a loaded machine
// may take its time to frame a window.
constexpr int FRAME_WATCH_MS = 200;
constexpr int FRAME_WATCH_TICKS = 15;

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

int TavrelApp::to_device_px(int logical, qreal dpr, int origin) {
    return origin + qRound((logical - origin) * dpr);
}

int TavrelApp::to_logical_px(int device, qreal dpr, int origin) {
    return origin + qRound((device - origin) / dpr);
}

QRect TavrelApp::logical_geometry() const {
    const PixelScale sc = scale_at_device({window_x, window_y});
    return {to_logical_px(window_x, sc.dpr, sc.origin.x()),
            to_logical_px(window_y, sc.dpr, sc.origin.y()), to_logical_px(window_width, sc.dpr),
            to_logical_px(window_height, sc.dpr)};
}

void TavrelApp::store_logical_geometry(const QRect& g) {
    // At 150 % not every device pixel has a logical one: re-deriving an unchanged number from
    // Qt's value would move the window by a pixel on the first start.
    const QRect was = logical_geometry();
    const PixelScale sc = scale_of(root->screen());
    if (g.x() != was.x())
        window_x = to_device_px(g.x(), sc.dpr, sc.origin.x());
    if (g.y() != was.y())
        window_y = to_device_px(g.y(), sc.dpr, sc.origin.y());
    if (g.width() != was.width())
        window_width = to_device_px(g.width(), sc.dpr);
    if (g.height() != was.height())
        window_height = to_device_px(g.height(), sc.dpr);
}

void TavrelApp::scale_default_geometry() {
    const PixelScale sc = scale_of(QGuiApplication::primaryScreen());
    window_x = to_device_px(DEFAULT_X, sc.dpr, sc.origin.x());
    window_y = to_device_px(DEFAULT_Y, sc.dpr, sc.origin.y());
    window_width = to_device_px(DEFAULT_WIDTH, sc.dpr);
    window_height = to_device_px(DEFAULT_HEIGHT, sc.dpr);
}

void TavrelApp::watch_frame(QPoint target) {
    if (!frame_watch_job) {
        frame_watch_job = new QTimer(this);
        frame_watch_job->setInterval(FRAME_WATCH_MS);
        connect(frame_watch_job, &QTimer::timeout, this, [this] {
            const QPoint frame = window_frame_position(), client = root->geometry().topLeft();
            const bool framed = frame != client;
            if (!root->isVisible() || (framed && frame == frame_watch_target) ||
                (client != frame_watch_target && frame != frame_watch_target) ||
                ++frame_watch_ticks >= FRAME_WATCH_TICKS) {
                frame_watch_job->stop();  // settled, hidden, moved by someone, or never framed
                return;
            }
            // The client took the frame's place. Placed by its client position with the
            // margins read just now: a frame position, from the widget or the window, is lost
            // while Qt still has the margins from before the frame.
            if (framed) {
                QWindow* w = root->windowHandle();
                const QMargins m = w->frameMargins();
                w->setPosition(frame_watch_target + QPoint(m.left(), m.top()));
            }
        });
    }
    frame_watch_target = target;
    frame_watch_ticks = 0;
    frame_watch_job->start();
}

bool TavrelApp::placed_before_frame() const {
    return frame_watch_job && frame_watch_job->isActive() &&
           window_frame_position() != frame_watch_target &&
           root->geometry().topLeft() == frame_watch_target;
}

QPoint TavrelApp::window_frame_position() const {
    const QWindow* w = root->windowHandle();
    return w ? w->framePosition() : root->pos();
}

QPoint TavrelApp::corner_position(const Json& corner, const QRect& screen, const QSize& window) {
    const std::string name = corner.is_string() ? corner.get<std::string>() : std::string();
    const bool left = name == "top_left" || name == "bottom_left";
    const bool top = name == "top_left" || name == "top_right";
    const int x = left ? 0 : std::max(0, screen.width() - window.width());
    const int y = top ? 0 : std::max(0, screen.height() - window.height() - PIN_BOTTOM_GAP);
    return {screen.x() + x, screen.y() + y};
}

void TavrelApp::move_to_corner(const Json& corner, bool save) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Logical pixels throughout, so the gap below a bottom corner scales with the taskbar.
    const QSize size = root->size();
    const QRect screen = screen_rect_of(root);
    if (screen.isEmpty())
        return;
    const QPoint pos = corner_position(corner, screen, size);
    pin_corner = corner;
    store_logical_geometry(QRect(pos, size));
    apply_geometry_string();
    if (!save)
        return;
    save_config();
    set_status(QStringLiteral("Pinned to %1").arg(corner_words(corner)));
}

void TavrelApp::clear_pin_corner() {
    pin_corner = nullptr;
    save_config();
    set_status(QStringLiteral("Corner pin cleared"));
}

void TavrelApp::toggle_always_on_top() {
    always_on_top = !always_on_top;
    apply_topmost();
    refresh_more_menu();
    save_config();
    set_status(QStringLiteral("Always-on-top updated"));
}

void TavrelApp::toggle_lock_window_size() {
    lock_window_size = !lock_window_size;
    apply_size_lock();
    refresh_more_menu();
    save_config();
    set_status(QStringLiteral("Window size lock updated"));
}

void TavrelApp::toggle_start_minimized() {
    start_minimized = !start_minimized;
    refresh_more_menu();
    save_config();
    set_status(QStringLiteral("Start minimized updated"));
}

QImage TavrelApp::create_tray_image() const {
    if (!TRAY_AVAILABLE)
        return QImage();
    QImage img(TRAY_IMAGE_SIZE, TRAY_IMAGE_SIZE, QImage::Format_RGBA8888);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Hard edges: the image is small and the shapes sit on whole pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 120, 200, 255));
    // Pixels 8..56 inclusive on both axes.
    p.drawRoundedRect(QRectF(8, 8, 49, 49), 10, 10);
    const QColor white(255, 255, 255, 255);
    p.fillRect(QRect(QPoint(18, 18), QPoint(46, 24)), white);
    p.fillRect(QRect(QPoint(18, 28), QPoint(46, 34)), white);
    p.fillRect(QRect(QPoint(18, 38), QPoint(38, 44)), white);
    p.end();
    return img;
}

void TavrelApp::ensure_tray_icon() {
    if (!TRAY_AVAILABLE || tray_icon)
        return;
    const QImage image = create_tray_image();

    // Qt's tray icon lives on the event loop; its entries still only post their work, so
    // nothing runs inside the menu's own signal handling.
    tray_menu = new QMenu();
    tray_menu->addAction(QStringLiteral("Show"), this,
                         [this] { QTimer::singleShot(0, this, &TavrelApp::show_from_tray); });
    tray_menu->addAction(QStringLiteral("Exit"), this,
                         [this] { QTimer::singleShot(0, this, &TavrelApp::exit_app); });

    tray_icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(image)), this);
    tray_icon->setObjectName(QStringLiteral("tavrel"));
    tray_icon->setToolTip(QStringLiteral("Tavrel"));
    tray_icon->setContextMenu(tray_menu);
    // A plain click on the icon brings the window back, like "Show".
    connect(tray_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason r) {
                if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                    QTimer::singleShot(0, this, &TavrelApp::show_from_tray);
            });
    tray_icon->show();
}

void TavrelApp::stop_tray_icon() {
    if (!tray_icon)
        return;
    tray_icon->hide();
    delete tray_icon;
    tray_icon = nullptr;
    delete tray_menu;
    tray_menu = nullptr;
}

void TavrelApp::hide_to_tray() {
    if (!TRAY_AVAILABLE)
        return;
    ensure_tray_icon();
    // A hidden window's geometry is not read by later saves; keep the place it had.
    capture_current_geometry();
    root->hide();
    set_status(QStringLiteral("Hidden to tray"));
}

void TavrelApp::show_from_tray() {
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->show();
    // Mapped again, the window may be placed before the window manager frames it, like at
    // start-up; the place it had is the one stored when it was hidden.
    apply_geometry_string();
    apply_topmost();
    root->raise();
    root->activateWindow();
    set_status(QStringLiteral("Restored from tray"));
}

void TavrelApp::bring_to_front() {
    if (!root->isVisible()) {
        show_from_tray();
    } else {
        root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
        root->raise();
        root->activateWindow();
    }
    // A window manager may turn down a background program's own request for the focus; then it
    // is asked the way a task bar asks, once the window is mapped.
    QTimer::singleShot(150, this, [this] {
        if (root->isVisible() && !root->isActiveWindow() && !root->isMaximized())
            backend().restore_and_focus(root_hwnd);
    });
}

}  // namespace tavrel
