/*
 * Passes the main window's events on to the app and draws the bar buttons. Closing, moving,
 * resizing, hiding and minimising each end in a call through app_, which is used unchecked, so the
 * app must exist as long as events can arrive. The buttons paint themselves from four colours and
 * the current pointer, press and menu state, and a menu changes both their size and their drawing.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionButton>

#include "app/tavrel_app.h"

namespace tavrel {

MainWindow::MainWindow(TavrelApp* app) : QWidget(nullptr), app_(app) {
    setObjectName(QStringLiteral("main_window"));
}

void MainWindow::closeEvent(QCloseEvent* e) {
    // The close request never closes the window itself: the app hides to the tray or exits.
    e->ignore();
    app_->on_window_close();
}

void MainWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    app_->on_configure();
}

void MainWindow::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    app_->on_configure();
}

// An unattended window keeps no credentials open: hidden to the tray or minimised, the lock
// closes.
void MainWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    app_->credentials().close();
}

void MainWindow::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The event also comes on restoring or maximising, so the new state is checked: only a
    // minimised window locks here.
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        app_->credentials().close();
}

BarButton::BarButton(const QString& text, int width_chars, QWidget* parent)
    : QPushButton(text, parent), width_chars_(width_chars) {
    setCursor(Qt::PointingHandCursor);
    // Repaints on enter and leave, without which the underMouse() colours in paintEvent could go
    // stale.
    setAttribute(Qt::WA_Hover, true);
}

void BarButton::set_colors(const QColor& bg, const QColor& fg, const QColor& active_bg,
                           const QColor& active_fg) {
    bg_ = bg;
    fg_ = fg;
    active_bg_ = active_bg;
    active_fg_ = active_fg;
    update();
}

QSize BarButton::sizeHint() const {
    QFontMetrics fm(font());
    // For example, with 7 px characters, width_chars_ 10 and an 80 px text: max(70, 92) + 6 = 98,
    // or 108 with a menu.
    int w = std::max(fm.averageCharWidth() * width_chars_, fm.horizontalAdvance(text()) + 12) + 6;
    if (menu())
        w += 10;
    return QSize(w, fm.height() + 10);
}

void BarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // An open menu keeps the button active after the pointer has moved off it.
    const bool active = isDown() || underMouse() || (menu() && menu()->isVisible());
    QColor bg = active ? active_bg_ : bg_;
    QColor fg = active ? active_fg_ : fg_;
    // The half-pixel inset centres the 1 px outline on whole pixels, which keeps it sharp and
    // inside the widget.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(bg.darker(130), 1));
    p.setBrush(bg);
    p.drawRoundedRect(r, 4, 4);
    if (hasFocus()) {
        p.setPen(QPen(fg, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    }
    p.setPen(fg);
    QRect text_rect = rect().adjusted(2, 1, menu() ? -12 : -2, -1);
    p.drawText(text_rect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    if (menu()) {
        // A small arrow marks the buttons that open a menu.
        QPointF c(width() - 10, height() / 2.0);
        QPolygonF tri{{c.x() - 3.5, c.y() - 2}, {c.x() + 3.5, c.y() - 2}, {c.x(), c.y() + 2.5}};
        p.setPen(Qt::NoPen);
        p.setBrush(fg);
        p.drawPolygon(tri);
    }
}

}  // namespace tavrel
