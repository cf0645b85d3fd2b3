// Running a snippet: copy only, or auto-paste into the target window.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <exception>

#include "actions/actions_rules.h"
#include "actions/auto_paster.h"
#include "actions/credentials_gate.h"
#include "actions/dialogs.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/vocabulary.h"
#include "views/main_window.h"

namespace tavrel {

// The access check comes first, so a refusal leaves both the clipboard and the target window
// untouched. Any mode other than ACTION_COPYONLY, an unknown one included, takes the paste branch.
void TavrelApp::run_snippet_action(const std::string& category_name, const std::string& mode,
                                   const std::string& text) {
    if (!gate_->ensure_access(category_name))
        return;
    if (mode == ACTION_COPYONLY)
        copy_to_clipboard(text, category_name == CREDENTIALS_NAME);
    else
        paste(text);
}

void TavrelApp::copy_to_clipboard(const std::string& text, bool secret) {
    try {
        if (secret) {
            gate_->copy_secret(qs(text));
        } else {
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            // The clipboard takes ownership of the QMimeData, so it must not be deleted here.
            auto* mime = new QMimeData;
            mime->setText(qs(text));
            clipboard->setMimeData(mime);
        }
        // The clipboard must hold the text before the user can press Ctrl+V.
        QCoreApplication::processEvents();
    } catch (const std::exception& e) {
        // Returning here keeps the success message below from overwriting the error.
        set_status(QStringLiteral("Clipboard error: %1").arg(qs(e.what())));
        return;
    }
    if (secret)
        set_status(
            QStringLiteral("Copied to clipboard (cleared in %1 s)").arg(CLIPBOARD_CLEAR_MS / 1000));
    else
        set_status(QStringLiteral("Copied to clipboard. Press Ctrl+V to paste."));
}

// Progress and outcome come back through the paster's signals, which the constructor connects to
// set_status(), so nothing is reported here.
void TavrelApp::paste(const std::string& text) {
    paster_->run(text, dialogs(), window_);
}

// exit_app() stops the paster before anything else, then saves and quits the program.
void TavrelApp::emergency_stop() {
    exit_app();
}

}  // namespace tavrel
