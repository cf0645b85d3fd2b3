// Running a snippet: the target-window poll, copy only and auto-paste.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSocketNotifier>
#include <QWindow>
#include <exception>
#include <thread>

#include "actions/actions_rules.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

// Any window of this process: the backend knows its own, and every Qt top-level window (dialogs,
// prompts, message boxes, the reveal window, menus) is checked by its native handle as well.
bool is_program_window(TavrelApp& app, platform::WindowHandle window) {
    if (window == app.root_hwnd)
        return true;
    if (app.backend().is_own_window(window))
        return true;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        // handle() first: winId() would create a native window for one that has none yet.
        if (w->handle() && static_cast<platform::WindowHandle>(w->winId()) == window)
            return true;
    }
    return false;
}

// Clipboard managers and the system clipboard history leave data with these markers alone.
void mark_as_secret(QMimeData* mime) {
    const QByteArray zero(4, '\0');  // a DWORD 0
    mime->setData(
        QStringLiteral(
            "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
        zero);
    mime->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
        zero);
    mime->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""), zero);
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
}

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
    for (const std::string& name : classes) {
        const std::string lowered = lower_text(name);
        if (lowered.find("terminal") != std::string::npos)
            return true;
        for (std::string_view blocked : BLOCKED_WINDOW_CLASSES)
            if (lowered == lower_text(blocked))
                return true;
    }
    return false;
}

void TavrelApp::track_active_window() {
    try {
        const platform::WindowHandle fg = backend().foreground_window();
        // The same window as at the last turn needs no second look at who owns it.
        if (fg != last_polled_window) {
            last_polled_window = fg;
            last_polled_own = fg && is_program_window(*this, fg);
        }
        if (fg && !last_polled_own)
            last_hwnd = fg;
    } catch (...) {
        // A failed look never stops the poll; it also ends the waiting for notices, which would
        // otherwise wake us at once again and again.
        if (foreground_notifier)
            foreground_notifier->setEnabled(false);
        poll_timer->start(TARGET_POLL_MS);
        return;
    }
    watch_foreground_changes();
}

void TavrelApp::watch_foreground_changes() {
    // Waiting for the system's notice costs nothing while the user works elsewhere; polling 20
    // times a second kept the processor waking. The slow poll still catches what no notice told.
    const int fd = backend().foreground_change_fd();
    if (fd >= 0 && (!foreground_notifier || foreground_notifier->socket() != fd)) {
        delete foreground_notifier;
        foreground_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(foreground_notifier, &QSocketNotifier::activated, this,
                &TavrelApp::track_active_window);
    } else if (fd < 0 && foreground_notifier) {
        delete foreground_notifier;
        foreground_notifier = nullptr;
    }
    if (foreground_notifier)
        foreground_notifier->setEnabled(true);
    // Windows announces a new foreground window as a message to this thread instead.
    if (fd < 0 && !foreground_watched)
        foreground_watched = backend().watch_foreground([this] { track_active_window(); });
    poll_timer->start(foreground_notifier || foreground_watched ? TARGET_WATCH_MS : TARGET_POLL_MS);
}

void TavrelApp::run_snippet_action(const std::string& category_name, const std::string& mode,
                                   const std::string& text) {
    if (!ensure_credentials_access(category_name))
        return;
    if (mode == ACTION_COPYONLY)
        copy_to_clipboard(text, category_name == CREDENTIALS_NAME);
    else
        paste(text);
}

void TavrelApp::copy_to_clipboard(const std::string& text, bool secret) {
    try {
        QClipboard* clipboard = QApplication::clipboard();
        clipboard->clear();
        auto* mime = new QMimeData;
        mime->setText(qs(text));
        if (secret)
            mark_as_secret(mime);
        clipboard->setMimeData(mime);
        if (secret) {
            secret_clipboard = mime;
            const quint64 serial = ++secret_clipboard_serial;
            ctx.one_shot(CLIPBOARD_CLEAR_MS, this,
                         [this, serial] { clear_secret_clipboard(serial); });
        }
        // The clipboard must hold the text before the user can press Ctrl+V.
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        set_status(QStringLiteral("Clipboard error: %1").arg(qs(e.what())));
        return;
    }
    if (secret)
        set_status(
            QStringLiteral("Copied to clipboard (cleared in %1 s)").arg(CLIPBOARD_CLEAR_MS / 1000));
    else
        set_status(QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
}

void TavrelApp::clear_secret_clipboard(std::optional<quint64> serial) {
    // A later credential copy has a timer of its own.
    if (serial && *serial != secret_clipboard_serial)
        return;
    // Gone when anything else has been copied since, here or in another program.
    if (!secret_clipboard)
        return;
    try {
        QClipboard* clipboard = QApplication::clipboard();
        if (clipboard->mimeData() == secret_clipboard.data())
            clipboard->clear();
    } catch (...) {
    }
    secret_clipboard = nullptr;
}

void TavrelApp::forget_target() {
    last_hwnd = 0;
    // The next poll looks at the foreground afresh.
    last_polled_window = 0;
}

void TavrelApp::paste(const std::string& text) {
    if (!last_hwnd) {
        set_status(QStringLiteral("No target window found"));
        return;
    }
    const platform::WindowHandle target = last_hwnd;
    // A window that is gone has no title: it is no target, and typing "into" it would send the
    // keys to whatever has the focus now, this program included.
    std::optional<std::string> title_read;
    std::vector<std::string> classes;
    try {
        title_read = backend().window_title(target);
        classes = backend().window_classes(target);
    } catch (...) {
        title_read.reset();
    }
    if (!title_read || is_program_window(*this, target)) {
        forget_target();
        set_status(nothing_typed_status());
        return;
    }
    const std::string& title = *title_read;
    const QString window_title = qs(title);

    if (is_blocked_window_title(title) || is_blocked_window_class(classes)) {
        dialogs().warning(
            root, QStringLiteral("Paste Blocked"),
            QStringLiteral("Pasting into '%1' is blocked for safety.").arg(window_title));
        set_status(QStringLiteral("Paste blocked for safety"));
        return;
    }
    const std::size_t count = code_point_count(text);
    if (count > PASTE_CONFIRM_THRESHOLD &&
        !dialogs().ask_yes_no(root, QStringLiteral("Confirm Paste"),
                              QStringLiteral("Paste %1 characters into:\n\n%2?")
                                  .arg(QString::number(count), window_title))) {
        set_status(QStringLiteral("Paste cancelled"));
        return;
    }

    // Keys for a program with more rights than ours would vanish without a word.
    bool elevated = false;
    try {
        elevated = backend().runs_with_higher_rights(target);
    } catch (...) {
    }
    if (elevated) {
        set_status(QString::fromUtf8(platform::ELEVATED_TARGET_MESSAGE));
        return;
    }

    // Off the top while typing, so that the target window can come to the front.
    try {
        apply_topmost(false);
    } catch (...) {
    }
    bool in_front = false;
    try {
        in_front = backend().restore_and_focus(target);
    } catch (...) {
    }

    QString outcome;
    if (!in_front) {
        forget_target();
        outcome = nothing_typed_status();
    } else {
        std::this_thread::sleep_for(PASTE_FOCUS_PAUSE);
        // The backend sends each key only while the target has the focus.
        try {
            backend().type_text(target, to_u32(text), TYPING_INTERVAL);
            outcome = QStringLiteral("Pasted into %1").arg(window_title);
        } catch (const platform::ModifiersHeldError&) {
            outcome = QStringLiteral("Release Alt/Ctrl/Shift/Super, then run the snippet again");
        } catch (const platform::TargetNotFocusedError&) {
            forget_target();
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
            outcome = QStringLiteral("Paste error: unknown error");
        }
    }
    try {
        apply_topmost();
    } catch (...) {
    }
    set_status(outcome);
    // Typing may have read the system's notices on the way: look once more right away.
    poll_timer->start(0);
}

void TavrelApp::emergency_stop() {
    exit_app();
}

}  // namespace tavrel
