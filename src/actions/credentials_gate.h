#pragma once
// The credentials lock and everything around it: open or closed, the PIN prompts, the wait
// after wrong PINs, the reveal window, and the credential copy on the clipboard that must not
// stay there. The PIN's verifier and the unlock-on-start setting stay in the configuration; the
// gate reaches them through CredentialsSettings and says what changed by its signals.

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "model/pin.h"

class QWidget;

namespace tavrel {

class Dialogs;

// Runs `fire` once, `ms` from now on the event loop, unless `owner` is gone by then.
using OneShotTimer = std::function<void(int ms, QObject* owner, std::function<void()> fire)>;

// What the configuration keeps for the gate.
struct CredentialsSettings {
    // The stored PIN verifier; empty for none.
    std::function<std::string()> pin;
    // Replaces it in memory; saving follows the gate's stored() signal.
    std::function<void(std::string verifier)> set_pin;
    std::function<bool()> unlock_on_start;
    std::function<void(bool on)> set_unlock_on_start;
};

enum class PinEntry { Wrong, Match, MatchRenewed };

class CredentialsGate : public QObject {
    Q_OBJECT
  public:
    // What a stored() signal asks of the configuration.
    enum class Stored {
        PinRenewed,     // a weak verifier was renewed: save, nothing else changed
        PinReplaced,    // a new PIN (or none): save and redraw the board
        UnlockOnStart,  // the start-up setting: save and redraw the menu
    };

    CredentialsGate(CredentialsSettings settings, Dialogs* dialogs, OneShotTimer one_shot,
                    std::function<qint64()> steady_ms, QObject* parent = nullptr);
    ~CredentialsGate() override;

    // Tests swap the dialogs after the start; prompts are owned by `owner` unless told otherwise.
    void set_dialogs(Dialogs* dialogs) { dialogs_ = dialogs; }
    void set_owner(QWidget* owner) { owner_ = owner; }

    // ---- the lock --------------------------------------------------------------------------
    bool is_open() const { return open_; }
    // Opens or closes without a word and without a redraw (a changed tab, a reload).
    void set_open(bool open) { open_ = open; }
    bool pin_set() const { return !settings_.pin().empty(); }
    // Running or showing a credential needs the PIN first.
    bool guards(const std::string& category_name) const;
    // A PIN is set and the lock is closed: the texts of the category are not to be told, not
    // even by whether a search or a duplicate check finds them.
    bool texts_hidden(const std::string& category_name) const;
    // The stored verifier can never match: no prompt should invite guessing.
    bool pin_damaged() const;
    // How long wrong entries make the user wait before the next one; 0 for no wait.
    qint64 wait_left() const;
    // Checks and counts an entry. A weaker verifier than we make today is renewed on a match
    // (MatchRenewed: the configuration wants saving).
    PinEntry check(const std::string& entry);

    // ---- the prompts -----------------------------------------------------------------------
    // True when the category may be used: it is not guarded, or the PIN was entered now.
    bool ensure_access(const std::string& category_name);
    // Whole-configuration exports: the guard, when any credential would go into the file.
    bool ensure_whole_config_access(bool holds_credentials);
    bool prompt_unlock();
    // "Set PIN": the current PIN first, then the new one twice; blank removes it.
    void change_pin();
    // The Lock/Unlock button.
    void toggle_lock();
    void toggle_unlock_on_start();
    // Closes the lock without a message (window hidden or minimised); redraws if it was open.
    void close();
    // A restore is about to replace the configuration, whose PIN verifier will be incoming_pin
    // ("" for none). While a PIN is set, removing or changing it needs the current PIN first
    // (the prompt owned by owner, the main window when null). False: refused, already reported
    // on the status line; nothing may be restored.
    bool confirm_pin_replacement(const std::string& incoming_pin, QWidget* owner = nullptr);
    // Shows a credential in a window of its own for a few seconds.
    void reveal(const std::string& text);

    // ---- the clipboard ---------------------------------------------------------------------
    // Puts a credential on the clipboard with the markers that keep clipboard histories off it,
    // and takes it off again after a while unless something else replaced it first.
    void copy_secret(const QString& text);
    // Clears the clipboard while it holds the credential: that very copy (the given one, or
    // any), or the same text put there by another program, as a clipboard manager does when it
    // takes the clipboard over.
    void clear_clipboard(std::optional<quint64> serial = std::nullopt);

  signals:
    void status(const QString& text);
    // Opened or closed by the user: the board shows the lock.
    void lock_changed();
    // A setting of the configuration changed; `status` to say once it is saved (may be null).
    void stored(CredentialsGate::Stored what, const QString& status);

  private:
    QWidget* owner(QWidget* given = nullptr) const;
    std::optional<std::string> ask_pin(const QString& title, const QString& prompt,
                                       QWidget* owner = nullptr);
    // The PIN prompts' shared steps: no prompt for a damaged verifier or while wrong entries
    // make the user wait; an entry is counted, and a weak verifier renewed once it matches.
    bool attempt_allowed(QWidget* owner = nullptr);
    bool check_entry(const std::string& entry);
    QString wrong_pin_text(const QString& first_line) const;

    CredentialsSettings settings_;
    Dialogs* dialogs_;
    OneShotTimer one_shot_;
    std::function<qint64()> steady_ms_;
    QWidget* owner_ = nullptr;
    bool open_ = false;
    PinAttempts attempts_;

    // The last credential put on the clipboard: the data we gave, its serial number, and a
    // keyed hash of its text.
    QPointer<QMimeData> clipboard_mime_;
    quint64 clipboard_serial_ = 0;
    SecretFingerprint clipboard_text_;
};

}  // namespace tavrel
