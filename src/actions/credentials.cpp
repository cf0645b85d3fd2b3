// The credentials lock: the guard, the PIN prompts and the reveal window.

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "actions/actions_rules.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/tavrel_app.h"
#include "model/operations.h"
#include "model/pin.h"
#include "model/text_rules.h"
#include "model/vocabulary.h"

namespace tavrel {

namespace {

// The entry as UTF-8; the prompt's own copies are wiped on the way.
std::string take_pin(QString& entry) {
    QByteArray bytes = entry.toUtf8();
    std::string out(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    wipe_secret(bytes);
    wipe_secret(entry);
    return out;
}

// Wipes a PIN copy when it goes out of scope, whichever way the function ends.
struct WipeOnExit {
    std::string& secret;
    ~WipeOnExit() { wipe_secret(secret); }
};

std::optional<std::string> ask_pin(TavrelApp& app, const QString& title, const QString& prompt,
                                   QWidget* owner = nullptr) {
    std::optional<QString> entry =
        app.dialogs().ask_text(owner ? owner : app.ui().root, title, prompt, QString(), true);
    if (!entry)
        return std::nullopt;
    return take_pin(*entry);
}

QString seconds_text(qint64 ms) {
    const qint64 s = (ms + 999) / 1000;
    return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
}

}  // namespace

bool TavrelApp::ensure_credentials_access(const std::string& category_name) {
    return !lock_.guards(category_name) || prompt_unlock_credentials();
}

bool TavrelApp::ensure_whole_config_access(bool archives_included) {
    const bool secrets = archives_included
                             ? holds_credentials(doc_->data(), doc_->archived_snippets(),
                                                 doc_->archived_categories())
                             : holds_credentials(doc_->data());
    if (!secrets)
        return true;
    return ensure_credentials_access(std::string(CREDENTIALS_NAME));
}

bool TavrelApp::credentials_texts_hidden(const std::string& category_name) const {
    return lock_.hides_texts(category_name);
}

void TavrelApp::close_credentials_lock() {
    if (!lock_.is_open())
        return;
    lock_.set_open(false);
    refresh(get_current_tab_index());
}

bool TavrelApp::pin_attempt_allowed(QWidget* owner) {
    if (!owner)
        owner = ui_.root;
    if (lock_.pin_damaged()) {
        // No entry could ever match; asking for one would only invite guessing.
        dialogs().error(owner, QStringLiteral("PIN Cannot Be Checked"),
                        QStringLiteral("The stored Credentials PIN is damaged and cannot be "
                                       "checked. Remove \"credentials_pin\" from the "
                                       "configuration file while Tavrel is closed to set a new "
                                       "PIN."));
        set_status(QStringLiteral("Credentials PIN cannot be checked: the stored PIN is damaged"));
        return false;
    }
    const qint64 wait = lock_.wait_left();
    if (wait > 0) {
        dialogs().warning(
            owner, QStringLiteral("Unlock Credentials"),
            QStringLiteral("Too many incorrect PINs. Try again in %1.").arg(seconds_text(wait)));
        set_status(
            QStringLiteral("Too many incorrect PINs: try again in %1").arg(seconds_text(wait)));
        return false;
    }
    return true;
}

bool TavrelApp::check_pin_entry(const std::string& entry) {
    // A renewed verifier is saved by the document's change.
    return lock_.check(entry) != PinEntry::Wrong;
}

QString TavrelApp::wrong_pin_text(const QString& first_line) {
    const qint64 wait = lock_.wait_left();
    if (wait <= 0)
        return first_line;
    return QStringLiteral("%1\n\nToo many incorrect PINs: the next attempt is possible in %2.")
        .arg(first_line, seconds_text(wait));
}

bool TavrelApp::prompt_unlock_credentials() {
    if (!pin_attempt_allowed())
        return false;
    std::optional<std::string> entry = ask_pin(*this, QStringLiteral("Unlock Credentials"),
                                               QStringLiteral("Enter Credentials PIN:"));
    if (!entry) {
        set_status(QStringLiteral("Credentials unlock cancelled"));
        return false;
    }
    WipeOnExit wipe{*entry};
    if (check_pin_entry(*entry)) {
        lock_.set_open(true);
        set_status(QStringLiteral("Credentials unlocked"));
        refresh(get_current_tab_index());
        return true;
    }
    dialogs().error(ui_.root, QStringLiteral("Incorrect PIN"),
                    wrong_pin_text(QStringLiteral("The PIN you entered is incorrect.")));
    set_status(QStringLiteral("Incorrect Credentials PIN"));
    return false;
}

void TavrelApp::set_credentials_pin() {
    if (!doc_->credentials_pin().empty()) {
        if (!pin_attempt_allowed())
            return;
        std::optional<std::string> current = ask_pin(
            *this, QStringLiteral("Current PIN"), QStringLiteral("Enter current Credentials PIN:"));
        if (!current)
            return;
        WipeOnExit wipe{*current};
        // Counted like the unlock prompt: this one must not be a way round the waiting.
        if (!check_pin_entry(*current)) {
            dialogs().error(ui_.root, QStringLiteral("Incorrect PIN"),
                            wrong_pin_text(QStringLiteral("Current PIN is incorrect.")));
            return;
        }
    }
    std::optional<std::string> entry =
        ask_pin(*this, QStringLiteral("Set Credentials PIN"),
                QStringLiteral("Enter new Credentials PIN.\nLeave blank to remove it."));
    if (!entry)
        return;
    WipeOnExit wipe_entry{*entry};
    std::string new_pin = trim_text(*entry);
    WipeOnExit wipe_new{new_pin};

    std::string stored;
    if (!new_pin.empty()) {
        std::optional<std::string> confirm =
            ask_pin(*this, QStringLiteral("Confirm Credentials PIN"),
                    QStringLiteral("Re-enter new Credentials PIN:"));
        if (!confirm)
            return;
        WipeOnExit wipe_confirm{*confirm};
        // Not trimmed: the PIN must be typed the way it is stored.
        if (*confirm != new_pin) {
            dialogs().error(ui_.root, QStringLiteral("PIN Mismatch"),
                            QStringLiteral("The PINs did not match."));
            return;
        }
        stored = make_pin_verifier(new_pin);
        if (stored.empty()) {
            // Storing "" here would silently remove the PIN the user just chose.
            set_status(QStringLiteral("Credentials PIN not changed: the PIN could not be hashed"));
            return;
        }
    }
    lock_.replace_pin(std::move(stored));
    commit(QStringLiteral("Credentials PIN updated"), Redraw::Board, get_current_tab_index());
}

bool TavrelApp::confirm_pin_replacement(const std::string& incoming_pin, QWidget* owner) {
    // Nothing to protect, or the restored file keeps this very verifier. A verifier that differs
    // may still hold the same PIN under another salt; that cannot be told without the PIN.
    if (doc_->credentials_pin().empty() || incoming_pin == doc_->credentials_pin())
        return true;
    if (!owner)
        owner = ui_.root;
    if (!pin_attempt_allowed(owner)) {
        set_status(
            lock_.pin_damaged()
                ? QStringLiteral("Nothing restored: the stored Credentials PIN is damaged "
                                 "and cannot be checked")
                : QStringLiteral("Nothing restored: too many incorrect PINs, try again in %1")
                      .arg(seconds_text(lock_.wait_left())));
        return false;
    }
    // Asked even while the lock is open, as changing the PIN by hand asks for it.
    std::optional<std::string> entry =
        ask_pin(*this, QStringLiteral("Current PIN"),
                incoming_pin.empty()
                    ? QStringLiteral("This backup removes the Credentials PIN.\nEnter current "
                                     "Credentials PIN to restore it:")
                    : QStringLiteral("This backup replaces the Credentials PIN.\nEnter current "
                                     "Credentials PIN to restore it:"),
                owner);
    if (!entry) {
        set_status(QStringLiteral("Nothing restored: the current Credentials PIN was not entered"));
        return false;
    }
    WipeOnExit wipe{*entry};
    // Counted like every other PIN prompt. A renewed verifier is not saved here: the restore
    // that follows replaces the file, and a restore that fails leaves it for the next save.
    if (lock_.check(*entry) == PinEntry::Wrong) {
        dialogs().error(owner, QStringLiteral("Incorrect PIN"),
                        wrong_pin_text(QStringLiteral("Current PIN is incorrect.")));
        set_status(QStringLiteral("Nothing restored: incorrect Credentials PIN"));
        return false;
    }
    return true;
}

void TavrelApp::toggle_credentials_lock() {
    if (lock_.is_open()) {
        lock_.set_open(false);
        refresh(get_current_tab_index());
        set_status(QStringLiteral("Credentials locked"));
    } else if (!lock_.pin_set()) {
        lock_.set_open(true);
        refresh(get_current_tab_index());
        set_status(QStringLiteral("Credentials unlocked"));
    } else {
        prompt_unlock_credentials();
    }
}

void TavrelApp::toggle_unlock_credentials_on_start() {
    doc_->set_unlock_credentials_on_start(!doc_->unlock_credentials_on_start());
    commit(QStringLiteral("Credentials startup unlock setting updated"), Redraw::Menu);
}

void TavrelApp::reveal_credentials_temporarily(const std::string& text) {
    // A window of its own, owned by the main window; each use opens another one.
    auto* window = new QWidget(ui_.root, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("credentials_reveal"));
    window->setWindowTitle(QStringLiteral("Credentials Reveal"));

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Revealed for 5 seconds"), window);
    label->setFont(QFont(QStringLiteral("Segoe UI"), 11, QFont::Bold));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);

    auto* box = new QPlainTextEdit(window);
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    box->setReadOnly(true);
    // Shown, not handed out: a selection would go to the primary selection and a copy to the
    // clipboard, both without the secret markers and without being cleared again. The snippet
    // menu's copy is the way to the clipboard.
    box->setTextInteractionFlags(Qt::NoTextInteraction);
    box->setContextMenuPolicy(Qt::NoContextMenu);
    auto* box_row = new QVBoxLayout;
    box_row->setContentsMargins(10, 0, 10, 10);
    box_row->addWidget(box, 1);
    layout->addLayout(box_row, 1);

    window->resize(500, 220);
    // Bound to the window: closing it early cancels the timer with it.
    ctx.one_shot(REVEAL_LIFETIME_MS, window, [window] { window->close(); });
    window->show();
}

}  // namespace tavrel
