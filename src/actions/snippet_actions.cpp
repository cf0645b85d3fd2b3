// Running a snippet: the target-window poll, copy only and auto-paste.

#include <QApplication>
#include <QClipboard>

#include "app/tavrel_app.h"
#include "model/vocabulary.h"

namespace tavrel {

void TavrelApp::track_active_window() {
    try {
        platform::WindowHandle fg = backend().foreground_window();
        if (fg && fg != root_hwnd && !backend().is_own_window(fg)) last_hwnd = fg;
    } catch (...) {
    }
    poll_timer->start();
}

void TavrelApp::run_snippet_action(const std::string& category_name, const std::string& mode,
                                   const std::string& text) {
    if (!ensure_credentials_access(category_name)) return;
    if (mode == ACTION_COPYONLY)
        copy_to_clipboard(text, category_name == CREDENTIALS_NAME);
    else
        paste(text);
}

void TavrelApp::copy_to_clipboard(const std::string& text, bool) {
    QApplication::clipboard()->setText(QString::fromStdString(text));
    set_status(QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
}

void TavrelApp::paste(const std::string&) {
    if (!last_hwnd) {
        set_status(QStringLiteral("No target window found"));
        return;
    }
}

void TavrelApp::emergency_stop() { exit_app(); }

}  // namespace tavrel
