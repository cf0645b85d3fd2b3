// Running a snippet: copy only, or auto-paste into the target window.

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <exception>

#include "actions/actions_rules.h"
#include "app/dialogs.h"
#include "app/tavrel_app.h"
#include "model/qt_text.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"
#include "views/main_window.h"

namespace tavrel {

namespace {

// Clipboard managers and the system clipboard history leave data with these markers alone.
// The Windows markers are clipboard formats of these exact names holding a DWORD 0. Qt offers a
// format of any other name under that name; its "application/x-qt-windows-mime;value=" form
// is understood only when reading, and written it registers the whole string as the name, so no
// clipboard history ever saw the markers.
void mark_as_secret(QMimeData* mime) {
    const QByteArray zero(4, '\0');
    for (const char* format : {"ExcludeClipboardContentFromMonitorProcessing",
                               "CanIncludeInClipboardHistory", "CanUploadToCloudClipboard"})
        mime->setData(QLatin1String(format), zero);
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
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
        const QString shown = qs(text);
        mime->setText(shown);
        if (secret)
            mark_as_secret(mime);
        clipboard->setMimeData(mime);
        if (secret) {
            const quint64 serial = secret_clipboard_.hold(mime, shown);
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

void TavrelApp::paste(const std::string& text) {
    set_status(tracker_->paste(text, dialogs(), window_,
                               [this](std::optional<bool> on) { apply_topmost(on); }));
}

void TavrelApp::emergency_stop() {
    exit_app();
}

}  // namespace tavrel
