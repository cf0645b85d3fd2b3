#pragma once
// The credentials PIN is stored only as a verifier: Argon2id with a fresh random salt, in the
// self-describing "$argon2id$..." text form. Older files may still hold a plain PIN.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <array>
#include <string>

namespace tavrel {

// Costs a stored verifier may name. Checking costs time and memory on the user-interface
// thread: a file naming more counts as damaged rather than freezing the window.
inline constexpr unsigned long long MAX_VERIFIER_MEMORY_KIB = 256ULL * 1024;  // 256 MiB
inline constexpr unsigned long long MAX_VERIFIER_PASSES = 10;

bool is_pin_verifier(const std::string& stored);
// Empty string when hashing fails (out of memory).
std::string make_pin_verifier(const std::string& pin);

enum class PinCheck { Match, Mismatch, Damaged };
// Checks an entry against a stored verifier or, for older files, a plain PIN (constant time).
// Damaged: the verifier cannot be read, or names costs over the limits above; the entry is then
// not checked at all.
PinCheck check_pin(const std::string& stored, const std::string& entry);
bool pin_matches(const std::string& stored, const std::string& entry);
bool is_damaged_verifier(const std::string& stored);
// A plain PIN, or a verifier weaker than the ones made now: worth replacing once the PIN is
// known again.
bool pin_needs_rehash(const std::string& stored);

// Overwrites a copy of a PIN before its memory is given back.
void wipe_secret(std::string& s);
void wipe_secret(QByteArray& s);
void wipe_secret(QString& s);

// Knows a secret text again without holding it: a keyed hash under a key drawn anew for each
// text remembered, so the digest left in memory cannot be looked up or compared elsewhere.
class SecretFingerprint {
  public:
    void remember(const QByteArray& text);
    bool matches(const QByteArray& text) const;
    void forget();
    bool empty() const { return !set_; }

  private:
    static constexpr std::size_t SIZE = 32;
    std::array<unsigned char, SIZE> key_{};
    std::array<unsigned char, SIZE> digest_{};
    bool set_ = false;
};

// Wrong PINs in a row: the first few are free, then every further attempt waits, 30 s after
// the third wrong entry and twice as long after each one more. A right PIN starts afresh.
// Kept in memory only. Times are milliseconds of a steady clock.
class PinAttempts {
  public:
    static constexpr int FREE_ATTEMPTS = 3;
    static constexpr qint64 FIRST_WAIT_MS = 30'000;
    static constexpr qint64 MAX_WAIT_MS = 3'600'000;

    // Milliseconds before the next attempt may be made; 0 when it may be made now.
    qint64 wait_left(qint64 now_ms) const;
    void failed(qint64 now_ms);
    void succeeded();
    int failures() const { return failures_; }

  private:
    int failures_ = 0;
    qint64 wait_ms_ = 0;
    qint64 next_ms_ = 0;
};

}  // namespace tavrel
