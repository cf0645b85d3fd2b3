// The window settings' operations (always on top, corner pin, size lock, start minimised) and
// hiding to and showing from the tray.

#include "app/tavrel_app.h"
#include "views/tray.h"

namespace tavrel {

namespace {

QString corner_words(const Json& corner) {
    QString name = corner.is_string() ? QString::fromStdString(corner.get<std::string>())
                                      : QString::fromStdString(corner.dump());
    return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

}  // namespace

void TavrelApp::move_to_corner(const Json& corner, bool save) {
    if (!save) {
        // Placed where the stored pin asks (start-up, a restore): written with the next save,
        // not now.
        store_->set_saving_on_change(false);
        placement_->move_to_corner(corner);
        store_->set_saving_on_change(true);
        return;
    }
    if (!placement_->move_to_corner(corner))
        return;
    commit(QStringLiteral("Pinned to %1").arg(corner_words(corner)));
}

void TavrelApp::clear_pin_corner() {
    doc_->set_pin_corner(nullptr);
    commit(QStringLiteral("Corner pin cleared"));
}

void TavrelApp::toggle_always_on_top() {
    doc_->set_always_on_top(!doc_->always_on_top());
    placement_->apply_topmost();
    commit(QStringLiteral("Always-on-top updated"), Redraw::Menu);
}

void TavrelApp::toggle_lock_window_size() {
    doc_->set_lock_window_size(!doc_->lock_window_size());
    placement_->apply_size_lock();
    commit(QStringLiteral("Window size lock updated"), Redraw::Menu);
}

void TavrelApp::toggle_start_minimized() {
    doc_->set_start_minimized(!doc_->start_minimized());
    commit(QStringLiteral("Start minimized updated"), Redraw::Menu);
}

void TavrelApp::hide_to_tray() {
    if (!window_->tray()->available())
        return;
    window_->tray()->ensure_icon();
    // A hidden window's geometry is not read by later saves; keep the place it had.
    placement_->capture_current_geometry();
    window_->hide();
    set_status(QStringLiteral("Hidden to tray"));
}

void TavrelApp::show_from_tray() {
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    // Mapped again, the window may be placed before the window manager frames it, like at
    // start-up; the place it had is the one stored when it was hidden.
    placement_->apply_geometry_string();
    placement_->apply_topmost();
    window_->raise();
    window_->activateWindow();
    set_status(QStringLiteral("Restored from tray"));
}

void TavrelApp::bring_to_front() {
    if (!window_->isVisible()) {
        show_from_tray();
    } else {
        window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
        window_->raise();
        window_->activateWindow();
    }
    // A window manager may turn down a background program's own request for the focus; then it
    // is asked the way a task bar asks, once the window is mapped.
    ctx.one_shot(150, this, [this] {
        if (window_->isVisible() && !window_->isActiveWindow() && !window_->isMaximized())
            backend().restore_and_focus(tracker_->own_window());
    });
}

}  // namespace tavrel
