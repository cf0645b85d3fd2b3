/*
 * Decides whether credentials are locked behind the document's PIN, and takes a copied credential
 * off the clipboard again. The verifier is read from the document at each question, while the open
 * state and the count of wrong entries live here. On the clipboard side, hold() records a copy and
 * returns the serial number that clear() later compares.
 */
#include "actions/credentials_lock.h"

#include <QClipboard>
#include <QGuiApplication>

#include "model/records.h"
#include "model/vocabulary.h"

namespace tavrel {

CredentialsLock::CredentialsLock(Document& doc, std::function<qint64()> steady_ms)
    : doc_(doc), steady_ms_(std::move(steady_ms)) {}

bool CredentialsLock::guards(const std::string& category_name) const {
    return category_name == CREDENTIALS_NAME && !pin().empty() && !open_;
}

bool CredentialsLock::hides_texts(const std::string& category_name) const {
    return is_credentials_category(category_name) && !pin().empty() && !open_;
}

bool CredentialsLock::pin_damaged() const {
    return is_damaged_verifier(pin());
}

qint64 CredentialsLock::wait_left() const {
    return attempts_.wait_left(steady_ms_());
}

// Neither refuses an entry during the wait nor opens the lock: the caller asks wait_left() first,
// and open_ stays as it was.
PinEntry CredentialsLock::check(const std::string& entry) {
    if (check_pin(pin(), entry) != PinCheck::Match) {
        attempts_.failed(steady_ms_());
        return PinEntry::Wrong;
    }
    attempts_.succeeded();
    if (pin_needs_rehash(pin())) {
        // Weaker than what we make today: the PIN is known now, so its verifier is renewed.
        std::string renewed = make_pin_verifier(entry);
        // An empty verifier means no PIN, so storing it would lift the lock; the old one stays and
        // the entry still matches.
        if (!renewed.empty()) {
            doc_.set_credentials_pin(std::move(renewed));
            return PinEntry::MatchRenewed;
        }
    }
    return PinEntry::Match;
}

// With an empty verifier the PIN is gone, and guards() returns false even though open_ is reset.
void CredentialsLock::replace_pin(std::string verifier) {
    doc_.set_credentials_pin(std::move(verifier));
    open_ = false;
    attempts_.succeeded();
}

quint64 SecretClipboard::hold(QMimeData* mime, const QString& text) {
    mime_ = mime;
    QByteArray bytes = text.toUtf8();
    text_.remember(bytes);
    wipe_secret(bytes);
    return ++serial_;
}

// After copies 1 and 2, clear(1) returns early and clear(2) goes on; without a serial the latest
// copy is meant.
void SecretClipboard::clear(std::optional<quint64> serial) {
    // A later credential copy has a timer of its own.
    if (serial && *serial != serial_)
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* now = clipboard->mimeData();
    bool ours = mime_ && now == mime_.data();
    if (!ours && now && !text_.empty() && now->hasText()) {
        // Another owner: a clipboard manager may have taken the text over when our copy went.
        QString text = now->text();
        QByteArray bytes = text.toUtf8();
        ours = text_.matches(bytes);
        wipe_secret(bytes);
        wipe_secret(text);
    }
    if (ours)
        clipboard->clear();
    mime_ = nullptr;
}

}  // namespace tavrel
