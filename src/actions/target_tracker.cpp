#include "actions/target_tracker.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <exception>
#include <thread>

#include "actions/actions_rules.h"
#include "app/dialogs.h"
#include "model/qt_text.h"
#include "model/text_rules.h"

namespace tavrel {

namespace {

QString nothing_typed_status() {
    return QStringLiteral(
        "Nothing typed: the target window is gone or could not be brought to the front");
}

}  // namespace

TargetTracker::TargetTracker(platform::Backend& backend, std::function<bool()> modifiers_held,
                             QObject* parent)
    : QObject(parent), backend_(backend), modifiers_held_(std::move(modifiers_held)) {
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

bool TargetTracker::modifiers_released() {
    if (!modifiers_held_)
        return true;
    // As long as the backends wait (Alt+1 runs a favourite while Alt is still down).
    const auto until = std::chrono::steady_clock::now() + MODIFIER_RELEASE_WAIT;
    while (modifiers_held_()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        // The keyboard's state arrives as events; no input event is handled meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

QString TargetTracker::paste(const std::string& text, Dialogs& dialogs, QWidget* owner,
                             const std::function<void(std::optional<bool>)>& topmost) {
    // A system that cannot type at all (a Wayland compositor without a virtual keyboard) says
    // so, rather than that no window was found.
    if (const std::string why = backend_.typing_unavailable_reason(); !why.empty())
        return qs(why);
    if (!target_)
        return QStringLiteral("No target window found");
    const platform::WindowHandle target = target_;
    // A window that is gone has no title: it is no target, and typing "into" it would send the
    // keys to whatever has the focus now, this program included. A backend that fails to look
    // (any exception) is treated the same way.
    std::optional<std::string> title_read;
    std::vector<std::string> classes;
    bool other_copy = false;
    try {
        title_read = backend_.window_title(target);
        classes = backend_.window_classes(target);
        other_copy = title_read && backend_.is_program_copy_window(target);
    } catch (...) {
        title_read.reset();
    }
    if (!title_read || is_program_window(target)) {
        forget();
        return nothing_typed_status();
    }
    // Another copy of this program (on another storage location): keys there would run its
    // snippets, which type back here, and so on without end.
    if (other_copy)
        return QStringLiteral("Nothing typed: the target is another Tavrel window");
    const std::string& title = *title_read;
    const QString window_title = qs(title);

    if (is_blocked_window_title(title) || is_blocked_window_class(classes)) {
        dialogs.warning(
            owner, QStringLiteral("Paste Blocked"),
            QStringLiteral("Pasting into '%1' is blocked for safety.").arg(window_title));
        return QStringLiteral("Paste blocked for safety");
    }
    const std::size_t count = code_point_count(text);
    if (count > PASTE_CONFIRM_THRESHOLD &&
        !dialogs.ask_yes_no(owner, QStringLiteral("Confirm Paste"),
                            QStringLiteral("Paste %1 characters into:\n\n%2?")
                                .arg(QString::number(count), window_title)))
        return QStringLiteral("Paste cancelled");

    // Keys for a program with more rights than ours would vanish without a word. A backend
    // that cannot tell (any exception) leaves it to the typing run, which reports a refusal.
    bool elevated = false;
    try {
        elevated = backend_.runs_with_higher_rights(target);
    } catch (...) {
    }
    if (elevated)
        return QString::fromUtf8(platform::ELEVATED_TARGET_MESSAGE);

    // Where the backend cannot see held modifiers, they are waited for here, while our window
    // still has the focus and sees them: a held Ctrl would turn typed letters into shortcuts.
    if (!backend_.sees_held_modifiers() && !modifiers_released())
        return QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again");

    // Off the top while typing, so that the target window can come to the front.
    topmost(false);
    bool in_front = false;
    try {
        in_front = backend_.restore_and_focus(target);
    } catch (...) {
        // A failure to bring it forward, whatever its kind, means nothing is typed.
    }

    QString outcome;
    if (!in_front) {
        forget();
        outcome = nothing_typed_status();
    } else {
        std::this_thread::sleep_for(PASTE_FOCUS_PAUSE);
        // The backend sends each key only while the target has the focus.
        try {
            backend_.type_text(target, to_u32(text), TYPING_INTERVAL);
            outcome = QStringLiteral("Pasted into %1").arg(window_title);
        } catch (const platform::ModifiersHeldError&) {
            outcome = QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again");
        } catch (const platform::ModifiersLockedError& e) {
            outcome = qs(e.what());
        } catch (const platform::KeyboardGrabbedError& e) {
            outcome = e.typed == 0
                          ? QStringLiteral("Nothing typed: another program has the keyboard")
                          : QStringLiteral(
                                "Typing stopped: another program has the keyboard "
                                "after %1 of %2 characters")
                                .arg(QString::number(e.typed), QString::number(e.total));
        } catch (const platform::EmbeddedWindowError& e) {
            outcome = e.typed == 0 ? QStringLiteral(
                                         "Nothing typed: the keys would reach another "
                                         "program's window inside the target")
                                   : QStringLiteral(
                                         "Typing stopped: the keys would reach another "
                                         "program's window inside the target after %1 of %2 "
                                         "characters")
                                         .arg(QString::number(e.typed), QString::number(e.total));
        } catch (const platform::TargetNotFocusedError&) {
            forget();
            outcome = nothing_typed_status();
        } catch (const platform::FocusMovedError& e) {
            outcome = QStringLiteral(
                          "Typing stopped: the focus moved to another window after %1 of %2 "
                          "characters")
                          .arg(QString::number(e.typed), QString::number(e.total));
        } catch (const platform::ElevatedTargetError& e) {
            outcome = qs(e.what());
        } catch (const std::exception& e) {
            outcome = QStringLiteral("Paste error: %1").arg(qs(e.what()));
        } catch (...) {
            // Whatever else a backend throws, the window must come back on top and say so.
            outcome = QStringLiteral("Paste error: unknown error");
        }
    }
    topmost(std::nullopt);
    // Typing may have read the system's notices on the way: look once more right away.
    poll_timer_->start(0);
    return outcome;
}

}  // namespace tavrel
