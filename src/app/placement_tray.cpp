// The window settings' operations (always on top, corner pin, size lock, start minimised) and
// hiding to and showing from the tray.

#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "app/tray_image.h"

namespace tavrel {

namespace {

QString corner_words(const Json& corner) {
    QString name = corner.is_string() ? QString::fromStdString(corner.get<std::string>())
                                      : QString::fromStdString(corner.dump());
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

}  // namespace

void TavrelApp::move_to_corner(const Json& corner, bool save) {
    if (!placement_->move_to_corner(corner) || !save)
        return;
    commit(QStringLiteral("Pinned to %1").arg(corner_words(corner)));
}

void TavrelApp::clear_pin_corner() {
    doc_->set_pin_corner(nullptr);
    commit(QStringLiteral("Corner pin cleared"));
}

void TavrelApp::toggle_always_on_top() {
    doc_->set_always_on_top(!doc_->always_on_top());
    apply_topmost();
    commit(QStringLiteral("Always-on-top updated"), Redraw::Menu);
}

void TavrelApp::toggle_lock_window_size() {
    doc_->set_lock_window_size(!doc_->lock_window_size());
    apply_size_lock();
    commit(QStringLiteral("Window size lock updated"), Redraw::Menu);
}

void TavrelApp::toggle_start_minimized() {
    doc_->set_start_minimized(!doc_->start_minimized());
    commit(QStringLiteral("Start minimized updated"), Redraw::Menu);
}

QImage TavrelApp::create_tray_image() const {
    return tray_->available() ? draw_tray_image() : QImage();
}

void TavrelApp::hide_to_tray() {
    if (!tray_->available())
        return;
    ensure_tray_icon();
    // A hidden window's geometry is not read by later saves; keep the place it had.
    capture_current_geometry();
    ui_.root->hide();
    set_status(QStringLiteral("Hidden to tray"));
}

void TavrelApp::show_from_tray() {
    ui_.root->setWindowState(ui_.root->windowState() & ~Qt::WindowMinimized);
    ui_.root->show();
    // Mapped again, the window may be placed before the window manager frames it, like at
    // start-up; the place it had is the one stored when it was hidden.
    apply_geometry_string();
    apply_topmost();
    ui_.root->raise();
    ui_.root->activateWindow();
    set_status(QStringLiteral("Restored from tray"));
}

void TavrelApp::bring_to_front() {
    if (!ui_.root->isVisible()) {
        show_from_tray();
    } else {
        ui_.root->setWindowState(ui_.root->windowState() & ~Qt::WindowMinimized);
        ui_.root->raise();
        ui_.root->activateWindow();
    }
    // A window manager may turn down a background program's own request for the focus; then it
    // is asked the way a task bar asks, once the window is mapped.
    ctx.one_shot(150, this, [this] {
        if (ui_.root->isVisible() && !ui_.root->isActiveWindow() && !ui_.root->isMaximized())
            backend().restore_and_focus(root_hwnd());
    });
}

}  // namespace tavrel
