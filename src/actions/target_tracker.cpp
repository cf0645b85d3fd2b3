#include "actions/target_tracker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

namespace tavrel {

TargetTracker::TargetTracker(platform::Backend& backend, QObject* parent)
    : QObject(parent), backend_(backend) {
    setObjectName(QStringLiteral("target_tracker"));
    poll_timer_ = new QTimer(this);
    poll_timer_->setSingleShot(true);
    poll_timer_->setInterval(TARGET_POLL_MS);
    connect(poll_timer_, &QTimer::timeout, this, &TargetTracker::track);
    // While our window is in front the slow double-check rests (see watch_changes); it resumes
    // with a look as soon as another window takes over.
    if (qGuiApp) {
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (w->handle())
                mark_window(static_cast<platform::WindowHandle>(w->winId()));
        }
        qGuiApp->installEventFilter(this);
    }
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive && (notifier_ || watched_) &&
                        !poll_timer_->isActive())
                        look(false);
                });
}

TargetTracker::~TargetTracker() {
    stop();
}

void TargetTracker::stop() {
    poll_timer_->stop();
    if (watched_)
        backend_.watch_foreground({});
    watched_ = false;
    delete notifier_;
    notifier_ = nullptr;
}

void TargetTracker::mark_window(platform::WindowHandle window) {
    try {
        backend_.mark_program_window(window);
    } catch (...) {
        // Another copy may then not recognise this window; its own class still tells.
    }
}

bool TargetTracker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceCreated) {
        if (auto* window = qobject_cast<QWindow*>(watched); window && window->isTopLevel())
            mark_window(static_cast<platform::WindowHandle>(window->winId()));
    }
    return false;
}

bool TargetTracker::is_program_window(platform::WindowHandle window) {
    if (window == own_window_)
        return true;
    if (backend_.is_own_window(window))
        return true;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // handle() first: winId() would create a native window for one that has none yet.
        if (w->handle() && static_cast<platform::WindowHandle>(w->winId()) == window)
            return true;
    }
    return false;
}

void TargetTracker::track() {
    look(QGuiApplication::applicationState() == Qt::ApplicationActive);
}

void TargetTracker::look(bool ours_in_front) {
    // The backend is an outside interface: a failed look (an X error, a lost display) may come
    // as any exception, and must never end the poll.
    try {
        const platform::WindowHandle fg = backend_.foreground_window();
        // The same window as at the last turn needs no second look at who owns it.
        if (fg != last_polled_window_) {
            last_polled_window_ = fg;
            last_polled_own_ = fg && is_program_window(fg);
        }
        if (fg && !last_polled_own_)
            target_ = fg;
    } catch (...) {
        // It also ends the waiting for notices, which would otherwise wake us at once again
        // and again.
        if (notifier_)
            notifier_->setEnabled(false);
        poll_timer_->start(TARGET_POLL_MS);
        return;
    }
    watch_changes(ours_in_front);
}

void TargetTracker::watch_changes(bool ours_in_front) {
    // Waiting for the system's notice costs nothing while the user works elsewhere; polling 20
    // times a second kept the processor waking. The slow poll still catches what no notice told.
    const int fd = backend_.foreground_change_fd();
    if (fd >= 0 && (!notifier_ || notifier_->socket() != fd)) {
        delete notifier_;
        notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TargetTracker::track);
    } else if (fd < 0 && notifier_) {
        delete notifier_;
        notifier_ = nullptr;
    }
    if (notifier_)
        notifier_->setEnabled(true);
    // Windows announces a new foreground window as a message to this thread instead.
    if (fd < 0 && !watched_)
        watched_ = backend_.watch_foreground([this] { track(); });
    if (!notifier_ && !watched_)
        poll_timer_->start(TARGET_POLL_MS);
    else if (ours_in_front)
        // Our own window is in front: nothing to double-check until another one is, which ends
        // our active state. An idle board then wakes only for the caret.
        poll_timer_->stop();
    else
        poll_timer_->start(TARGET_WATCH_MS);
}

void TargetTracker::forget() {
    target_ = 0;
    // The next poll looks at the foreground afresh.
    last_polled_window_ = 0;
}

void TargetTracker::look_soon() {
    poll_timer_->start(0);
}

}  // namespace tavrel
