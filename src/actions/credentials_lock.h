#pragma once
// The state of the credentials lock: open or closed, the count of wrong PIN entries, and the
// credential copy on the clipboard that must not stay there. The prompts around it belong to
// the application object.

#include <QMimeData>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "model/document.h"
#include "model/pin.h"

namespace tavrel {

enum class PinEntry { Wrong, Match, MatchRenewed };

class CredentialsLock {
  public:
    // The document holds the configuration's verifier (empty: no PIN); it outlives the lock.
    CredentialsLock(Document& doc, std::function<qint64()> steady_ms);

    bool is_open() const { return open_; }
    void set_open(bool open) { open_ = open; }
    bool pin_set() const { return !pin().empty(); }
    // Running or showing a credential needs the PIN first.
    bool guards(const std::string& category_name) const;
    // A PIN is set and the lock is closed: the texts of the category are not to be told, not
    // even by whether a search or a duplicate check finds them.
    bool hides_texts(const std::string& category_name) const;
    // The stored verifier can never match: no prompt should invite guessing.
    bool pin_damaged() const;
    // How long wrong entries make the user wait before the next one; 0 for no wait.
    qint64 wait_left() const;
    // Checks and counts an entry. A weaker verifier than we make today is renewed on a match
    // (MatchRenewed: the configuration wants saving).
    PinEntry check(const std::string& entry);
    // A new verifier (or none): the lock closes and the count starts again.
    void replace_pin(std::string verifier);

  private:
    const std::string& pin() const { return doc_.credentials_pin(); }
    Document& doc_;
    std::function<qint64()> steady_ms_;
    bool open_ = false;
    PinAttempts attempts_;
};

// The last credential put on the clipboard.
class SecretClipboard {
  public:
    // Remembers `mime`, holding `text`, as the clipboard's credential copy; the serial number of
    // this copy. Of the text only a keyed hash is kept.
    quint64 hold(QMimeData* mime, const QString& text);
    // Clears the clipboard while it holds the credential: that very copy (the given one, or
    // any), or the same text put there by another program, as a clipboard manager does when it
    // takes the clipboard over.
    void clear(std::optional<quint64> serial = std::nullopt);

  private:
    QPointer<QMimeData> mime_;
    quint64 serial_ = 0;
    SecretFingerprint text_;
};

}  // namespace tavrel
