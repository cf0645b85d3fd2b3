#include "actions/credentials_gate.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include "actions/actions_rules.h"
#include "actions/dialogs.h"
#include "model/records.h"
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

QString seconds_text(qint64 ms) {
    const qint64 s = (ms + 999) / 1000;
    return s == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(s);
}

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

CredentialsGate::CredentialsGate(CredentialsSettings settings, Dialogs* dialogs,
                                 OneShotTimer one_shot, std::function<qint64()> steady_ms,
                                 QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      dialogs_(dialogs),
      one_shot_(std::move(one_shot)),
      steady_ms_(std::move(steady_ms)) {
    setObjectName(QStringLiteral("credentials_gate"));
}

CredentialsGate::~CredentialsGate() = default;

// ---- the lock ------------------------------------------------------------------------------

bool CredentialsGate::guards(const std::string& category_name) const {
    return category_name == CREDENTIALS_NAME && pin_set() && !open_;
}

bool CredentialsGate::texts_hidden(const std::string& category_name) const {
    return is_credentials_category(category_name) && pin_set() && !open_;
}

bool CredentialsGate::pin_damaged() const {
    return is_damaged_verifier(settings_.pin());
}

qint64 CredentialsGate::wait_left() const {
    return attempts_.wait_left(steady_ms_());
}

PinEntry CredentialsGate::check(const std::string& entry) {
    const std::string stored = settings_.pin();
    if (check_pin(stored, entry) != PinCheck::Match) {
        attempts_.failed(steady_ms_());
        return PinEntry::Wrong;
    }
    attempts_.succeeded();
    if (pin_needs_rehash(stored)) {
        // Weaker than what we make today: the PIN is known now, so its verifier is renewed.
        std::string renewed = make_pin_verifier(entry);
        if (!renewed.empty()) {
            settings_.set_pin(std::move(renewed));
            return PinEntry::MatchRenewed;
        }
    }
    return PinEntry::Match;
}

// ---- the prompts ---------------------------------------------------------------------------

QWidget* CredentialsGate::owner(QWidget* given) const {
    return given ? given : owner_;
}

std::optional<std::string> CredentialsGate::ask_pin(const QString& title, const QString& prompt,
                                                    QWidget* owner) {
    std::optional<QString> entry =
        dialogs_->ask_text(this->owner(owner), title, prompt, QString(), true);
    if (!entry)
        return std::nullopt;
    return take_pin(*entry);
}

bool CredentialsGate::ensure_access(const std::string& category_name) {
    return !guards(category_name) || prompt_unlock();
}

bool CredentialsGate::ensure_whole_config_access(bool holds_credentials) {
    if (!holds_credentials)
        return true;
    return ensure_access(std::string(CREDENTIALS_NAME));
}

void CredentialsGate::close() {
    if (!open_)
        return;
    open_ = false;
    emit lock_changed();
}

bool CredentialsGate::attempt_allowed(QWidget* owner) {
    owner = this->owner(owner);
    if (pin_damaged()) {
        // No entry could ever match; asking for one would only invite guessing.
        dialogs_->error(owner, QStringLiteral("PIN Cannot Be Checked"),
                        QStringLiteral("The stored Credentials PIN is damaged and cannot be "
                                       "checked. Remove \"credentials_pin\" from the "
                                       "configuration file while Tavrel is closed to set a new "
                                       "PIN."));
        emit status(QStringLiteral("Credentials PIN cannot be checked: the stored PIN is damaged"));
        return false;
    }
    const qint64 wait = wait_left();
    if (wait > 0) {
        dialogs_->warning(
            owner, QStringLiteral("Unlock Credentials"),
            QStringLiteral("Too many incorrect PINs. Try again in %1.").arg(seconds_text(wait)));
        emit status(
            QStringLiteral("Too many incorrect PINs: try again in %1").arg(seconds_text(wait)));
        return false;
    }
    return true;
}

bool CredentialsGate::check_entry(const std::string& entry) {
    const PinEntry checked = check(entry);
    if (checked == PinEntry::MatchRenewed)
        emit stored(Stored::PinRenewed, QString());
    return checked != PinEntry::Wrong;
}

QString CredentialsGate::wrong_pin_text(const QString& first_line) const {
    const qint64 wait = wait_left();
    if (wait <= 0)
        return first_line;
    return QStringLiteral("%1\n\nToo many incorrect PINs: the next attempt is possible in %2.")
        .arg(first_line, seconds_text(wait));
}

bool CredentialsGate::prompt_unlock() {
    if (!attempt_allowed())
        return false;
    std::optional<std::string> entry =
        ask_pin(QStringLiteral("Unlock Credentials"), QStringLiteral("Enter Credentials PIN:"));
    if (!entry) {
        emit status(QStringLiteral("Credentials unlock cancelled"));
        return false;
    }
    WipeOnExit wipe{*entry};
    if (check_entry(*entry)) {
        open_ = true;
        emit status(QStringLiteral("Credentials unlocked"));
        emit lock_changed();
        return true;
    }
    dialogs_->error(owner(), QStringLiteral("Incorrect PIN"),
                    wrong_pin_text(QStringLiteral("The PIN you entered is incorrect.")));
    emit status(QStringLiteral("Incorrect Credentials PIN"));
    return false;
}

void CredentialsGate::change_pin() {
    if (pin_set()) {
        if (!attempt_allowed())
            return;
        std::optional<std::string> current = ask_pin(
            QStringLiteral("Current PIN"), QStringLiteral("Enter current Credentials PIN:"));
        if (!current)
            return;
        WipeOnExit wipe{*current};
        // Counted like the unlock prompt: this one must not be a way round the waiting.
        if (!check_entry(*current)) {
            dialogs_->error(owner(), QStringLiteral("Incorrect PIN"),
                            wrong_pin_text(QStringLiteral("Current PIN is incorrect.")));
            return;
        }
    }
    std::optional<std::string> entry =
        ask_pin(QStringLiteral("Set Credentials PIN"),
                QStringLiteral("Enter new Credentials PIN.\nLeave blank to remove it."));
    if (!entry)
        return;
    WipeOnExit wipe_entry{*entry};
    std::string new_pin = trim_text(*entry);
    WipeOnExit wipe_new{new_pin};

    std::string verifier;
    if (!new_pin.empty()) {
        std::optional<std::string> confirm =
            ask_pin(QStringLiteral("Confirm Credentials PIN"),
                    QStringLiteral("Re-enter new Credentials PIN:"));
        if (!confirm)
            return;
        WipeOnExit wipe_confirm{*confirm};
        // Not trimmed: the PIN must be typed the way it is stored.
        if (*confirm != new_pin) {
            dialogs_->error(owner(), QStringLiteral("PIN Mismatch"),
                            QStringLiteral("The PINs did not match."));
            return;
        }
        verifier = make_pin_verifier(new_pin);
        if (verifier.empty()) {
            // Storing "" here would silently remove the PIN the user just chose.
            emit status(QStringLiteral("Credentials PIN not changed: the PIN could not be hashed"));
            return;
        }
    }
    // A new verifier (or none): the lock closes and the count starts again.
    settings_.set_pin(std::move(verifier));
    open_ = false;
    attempts_.succeeded();
    emit stored(Stored::PinReplaced, QStringLiteral("Credentials PIN updated"));
}

bool CredentialsGate::confirm_pin_replacement(const std::string& incoming_pin, QWidget* owner) {
    // Nothing to protect, or the restored file keeps this very verifier. A verifier that differs
    // may still hold the same PIN under another salt; that cannot be told without the PIN.
    const std::string current = settings_.pin();
    if (current.empty() || incoming_pin == current)
        return true;
    owner = this->owner(owner);
    if (!attempt_allowed(owner)) {
        emit status(
            pin_damaged()
                ? QStringLiteral("Nothing restored: the stored Credentials PIN is damaged "
                                 "and cannot be checked")
                : QStringLiteral("Nothing restored: too many incorrect PINs, try again in %1")
                      .arg(seconds_text(wait_left())));
        return false;
    }
    // Asked even while the lock is open, as changing the PIN by hand asks for it.
    std::optional<std::string> entry =
        ask_pin(QStringLiteral("Current PIN"),
                incoming_pin.empty()
                    ? QStringLiteral("This backup removes the Credentials PIN.\nEnter current "
                                     "Credentials PIN to restore it:")
                    : QStringLiteral("This backup replaces the Credentials PIN.\nEnter current "
                                     "Credentials PIN to restore it:"),
                owner);
    if (!entry) {
        emit status(
            QStringLiteral("Nothing restored: the current Credentials PIN was not entered"));
        return false;
    }
    WipeOnExit wipe{*entry};
    // Counted like every other PIN prompt. A renewed verifier is not saved here: the restore
    // that follows replaces the file, and a restore that fails leaves it for the next save.
    if (check(*entry) == PinEntry::Wrong) {
        dialogs_->error(owner, QStringLiteral("Incorrect PIN"),
                        wrong_pin_text(QStringLiteral("Current PIN is incorrect.")));
        emit status(QStringLiteral("Nothing restored: incorrect Credentials PIN"));
        return false;
    }
    return true;
}

void CredentialsGate::toggle_lock() {
    if (open_) {
        open_ = false;
        emit lock_changed();
        emit status(QStringLiteral("Credentials locked"));
    } else if (!pin_set()) {
        open_ = true;
        emit lock_changed();
        emit status(QStringLiteral("Credentials unlocked"));
    } else {
        prompt_unlock();
    }
}

void CredentialsGate::toggle_unlock_on_start() {
    settings_.set_unlock_on_start(!settings_.unlock_on_start());
    emit stored(Stored::UnlockOnStart,
                QStringLiteral("Credentials startup unlock setting updated"));
}

void CredentialsGate::reveal(const std::string& text) {
    // A window of its own, owned by the main window; each use opens another one.
    QWidget* window = dialogs_->reveal_secret(
        owner(), QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (!window)
        return;
    // Bound to the window: closing it early cancels the timer with it.
    one_shot_(REVEAL_LIFETIME_MS, window, [window] { window->close(); });
}

// ---- the clipboard -------------------------------------------------------------------------

void CredentialsGate::copy_secret(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* mime = new QMimeData;
    mime->setText(text);
    mark_as_secret(mime);
    clipboard->setMimeData(mime);
    // Of the text only a keyed hash is kept.
    clipboard_mime_ = mime;
    QByteArray bytes = text.toUtf8();
    clipboard_text_.remember(bytes);
    wipe_secret(bytes);
    const quint64 serial = ++clipboard_serial_;
    one_shot_(CLIPBOARD_CLEAR_MS, this, [this, serial] { clear_clipboard(serial); });
}

void CredentialsGate::clear_clipboard(std::optional<quint64> serial) {
    // A later credential copy has a timer of its own.
    if (serial && *serial != clipboard_serial_)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* now = clipboard->mimeData();
    bool ours = clipboard_mime_ && now == clipboard_mime_.data();
    if (!ours && now && !clipboard_text_.empty() && now->hasText()) {
        // Another owner: a clipboard manager may have taken the text over when our copy went.
        QString text = now->text();
        QByteArray bytes = text.toUtf8();
        ours = clipboard_text_.matches(bytes);
        wipe_secret(bytes);
        wipe_secret(text);
    }
    if (ours)
        clipboard->clear();
    clipboard_mime_ = nullptr;
}

}  // namespace tavrel
