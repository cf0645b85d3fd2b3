#include "actions/auto_paster.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "actions/actions_rules.h"
#include "actions/dialogs.h"
#include "actions/target_tracker.h"
#include "model/qt_text.h"
#include "model/text_rules.h"

namespace tavrel {

namespace {

QString nothing_typed_status() {
    return QStringLiteral(
        "Nothing typed: the target window is gone or could not be brought to the front");
}

}  // namespace

bool is_blocked_window_title(std::string_view title) {
    const std::string lowered = lower_text(title);
    for (std::string_view word : BLOCKED_WINDOW_TITLES)
        if (lowered.find(lower_text(word)) != std::string::npos)
            return true;
    return false;
}

bool is_blocked_window_class(const std::vector<std::string>& classes) {
    return platform::is_terminal_window_class(classes);
}

AutoPaster::AutoPaster(platform::Backend& backend, TargetTracker& tracker,
                       std::function<bool()> modifiers_held, QObject* parent)
    : QObject(parent),
      backend_(backend),
      tracker_(tracker),
      modifiers_held_(std::move(modifiers_held)),
      key_timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("auto_paster"));
    key_timer_->setSingleShot(true);
    key_timer_->setTimerType(Qt::PreciseTimer);
}

AutoPaster::~AutoPaster() {
    // No key after the end; the session gives back what it borrowed. Nobody listens anymore.
    key_timer_->stop();
    session_.reset();
}

QString AutoPaster::still_typing_status() {
    return QStringLiteral(
        "Still typing the last snippet; wait for it to finish or move the pointer into a screen "
        "corner to stop");
}

QString AutoPaster::progress_status(std::size_t typed, std::size_t total) {
    return QStringLiteral("Typing %1 of %2 \u2014 move the pointer into a screen corner to stop")
        .arg(QString::number(typed), QString::number(total));
}

void AutoPaster::run(const std::string& text, Dialogs& dialogs, QWidget* owner) {
    // A second run would send its keys between the first one's (a question of the first is
    // open, or its keys are still going out).
    if (running_) {
        emit finished(still_typing_status());
        return;
    }
    running_ = true;
    if (const QString refused = refusal(text, dialogs, owner); !refused.isEmpty()) {
        running_ = false;
        emit finished(refused);
        return;
    }

    // Off the top while typing, so that the target window can come to the front.
    emit typing_started();
    bool in_front = false;
    try {
        in_front = backend_.restore_and_focus(target_);
    } catch (...) {
        // A failure to bring it forward, whatever its kind, means nothing is typed.
    }
    if (!in_front) {
        tracker_.forget();
        end_run(nothing_typed_status());
        return;
    }
    text_ = to_u32(text);
    // The target takes the focus meanwhile, and our window repaints where a question was.
    key_timer_->disconnect();
    connect(key_timer_, &QTimer::timeout, this, &AutoPaster::begin_keys);
    key_timer_->start(PASTE_FOCUS_PAUSE);
}

void AutoPaster::begin_keys() {
    key_timer_->disconnect();
    try {
        session_ = backend_.begin_typing(target_, text_);
    } catch (...) {
        end_run(failure_status());
        return;
    }
    text_.clear();
    last_progress_ = std::chrono::steady_clock::now();
    emit progress(progress_status(0, session_->total()));
    if (session_->done()) {
        end_run(QStringLiteral("Pasted into %1").arg(window_title_));
        return;
    }
    connect(key_timer_, &QTimer::timeout, this, &AutoPaster::next_key);
    key_timer_->start(0);
}

void AutoPaster::next_key() {
    if (!session_)
        return;
    // The loop turns between every two keys (repaints, timers, input); the rest of the
    // interval is slept here, since the loop's own timers wake several milliseconds late on a
    // busy machine, which would halve the pace. Paced from the previous key, so the time spent
    // sending a key is part of the interval.
    if (session_->typed() > 0) {
        // A sleep may end a little early (Windows rounds it to its timer's ticks): until the
        // interval has really passed.
        const auto due = previous_key_ + TYPING_INTERVAL;
        while (std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_until(due);
    }
    previous_key_ = std::chrono::steady_clock::now();
    try {
        session_->step();
    } catch (...) {
        end_run(failure_status());
        return;
    }
    if (session_->done()) {
        end_run(QStringLiteral("Pasted into %1").arg(window_title_));
        return;
    }
    const auto after = std::chrono::steady_clock::now();
    if (after - last_progress_ >= TYPING_PROGRESS_EVERY) {
        last_progress_ = after;
        emit progress(progress_status(session_->typed(), session_->total()));
    }
    key_timer_->start(0);
}

void AutoPaster::stop() {
    if (!running_ || !key_timer_->isActive())
        return;  // not under way, or inside a question of the run (which ends it itself)
    key_timer_->stop();
    key_timer_->disconnect();
    const std::size_t typed = session_ ? session_->typed() : 0;
    const std::size_t total = session_ ? session_->total() : 0;
    end_run(typed == 0 ? QStringLiteral("Nothing typed: Tavrel is closing")
                       : QStringLiteral("Typing stopped: Tavrel is closing after %1 of %2 "
                                        "characters")
                             .arg(QString::number(typed), QString::number(total)));
}

void AutoPaster::end_run(const QString& outcome) {
    // The session gives back what it borrowed before our window takes the top again.
    session_.reset();
    text_.clear();
    emit typing_ended();
    // Typing may have read the system's notices on the way: look once more right away.
    tracker_.look_soon();
    running_ = false;
    emit finished(outcome);
}

bool AutoPaster::modifiers_released() {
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

QString AutoPaster::refusal(const std::string& text, Dialogs& dialogs, QWidget* owner) {
    // A system that cannot type at all (a Wayland compositor without a virtual keyboard) says
    // so, rather than that no window was found.
    if (const std::string why = backend_.typing_unavailable_reason(); !why.empty())
        return qs(why);
    const platform::WindowHandle target = tracker_.target();
    if (!target)  // no other program's window has been in front yet: say how to get one
        return QStringLiteral(
            "Click into the window you want to type into, then click the snippet");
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
    if (!title_read || tracker_.is_program_window(target)) {
        tracker_.forget();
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

    target_ = target;
    window_title_ = window_title;
    return {};
}

QString AutoPaster::failure_status() {
    try {
        throw;
    } catch (const platform::ModifiersHeldError&) {
        return QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again");
    } catch (const platform::ModifiersLockedError& e) {
        return qs(e.what());
    } catch (const platform::KeyboardGrabbedError& e) {
        return e.typed == 0 ? QStringLiteral("Nothing typed: another program has the keyboard")
                            : QStringLiteral(
                                  "Typing stopped: another program has the keyboard "
                                  "after %1 of %2 characters")
                                  .arg(QString::number(e.typed), QString::number(e.total));
    } catch (const platform::EmbeddedWindowError& e) {
        return e.typed == 0 ? QStringLiteral(
                                  "Nothing typed: the keys would reach another "
                                  "program's window inside the target")
                            : QStringLiteral(
                                  "Typing stopped: the keys would reach another "
                                  "program's window inside the target after %1 of %2 "
                                  "characters")
                                  .arg(QString::number(e.typed), QString::number(e.total));
    } catch (const platform::TargetNotFocusedError&) {
        tracker_.forget();
        return nothing_typed_status();
    } catch (const platform::FocusMovedError& e) {
        return QStringLiteral(
                   "Typing stopped: the focus moved to another window after %1 of %2 "
                   "characters")
            .arg(QString::number(e.typed), QString::number(e.total));
    } catch (const platform::ElevatedTargetError& e) {
        return qs(e.what());
    } catch (const std::exception& e) {
        return QStringLiteral("Paste error: %1").arg(qs(e.what()));
    } catch (...) {
        // Whatever else a backend throws, the window must come back on top and say so.
        return QStringLiteral("Paste error: unknown error");
    }
}

}  // namespace tavrel
