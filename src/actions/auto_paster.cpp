#include "actions/auto_paster.h"

#include <QCoreApplication>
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
      modifiers_held_(std::move(modifiers_held)) {
    setObjectName(QStringLiteral("auto_paster"));
}

void AutoPaster::run(const std::string& text, Dialogs& dialogs, QWidget* owner) {
    const QString outcome = attempt(text, dialogs, owner);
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

QString AutoPaster::attempt(const std::string& text, Dialogs& dialogs, QWidget* owner) {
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

    // Off the top while typing, so that the target window can come to the front.
    emit typing_started();
    bool in_front = false;
    try {
        in_front = backend_.restore_and_focus(target);
    } catch (...) {
        // A failure to bring it forward, whatever its kind, means nothing is typed.
    }

    QString outcome;
    if (!in_front) {
        tracker_.forget();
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
            tracker_.forget();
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
    emit typing_ended();
    // Typing may have read the system's notices on the way: look once more right away.
    tracker_.look_soon();
    return outcome;
}

}  // namespace tavrel
