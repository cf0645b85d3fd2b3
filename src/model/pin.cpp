/*
 * Turns a PIN into a salted Argon2 text, checks typed entries against that text or an older plain
 * PIN, wipes secrets from memory, recognises a remembered text by keyed hash and spaces out
 * repeated wrong entries. A stored string is first sorted by its prefix; one with an Argon2 prefix
 * then has its costs parsed before any hashing, so an excessive cost is refused without being
 * paid. The retry counter stands apart from the check: the caller asks it for the wait and reports
 * each result back to it.
 */
#include "model/pin.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrel {

namespace {

// sodium_init() returns 1 when the library is already initialised, so only a negative result is
// failure. The static keeps the first result for the whole run; a failure is not retried.
bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
}

struct VerifierCost {
    bool argon2id = false;
    unsigned long long memory_kib = 0;
    unsigned long long passes = 0;
};

// Succeeds only when the digits fill the whole rest of the part: "m=65536" gives 65536, while
// "m=", "m=64k" or a number too large for the type gives nullopt.
std::optional<unsigned long long> number_after(std::string_view part, std::string_view key) {
    if (part.substr(0, key.size()) != key)
        return std::nullopt;
    part.remove_prefix(key.size());
    unsigned long long v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || part.empty())
        return std::nullopt;
    return v;
}

// "$argon2id$v=19$m=65536,t=2,p=1$salt$hash" (the version may be missing in older forms).
std::optional<VerifierCost> read_cost(const std::string& stored) {
    std::vector<std::string_view> parts;
    std::string_view rest(stored);
    for (std::size_t at; (at = rest.find('$')) != std::string_view::npos;) {
        parts.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    parts.push_back(rest);
    if (parts.size() < 5 || !parts[0].empty())
        return std::nullopt;
    VerifierCost cost;
    cost.argon2id = parts[1] == "argon2id";
    if (!cost.argon2id && parts[1] != "argon2i")
        return std::nullopt;
    // The leading '$' makes parts[0] empty. With a version there are six parts and the costs sit
    // at index 3; without one there are five and they sit at index 2. Either way costs, salt and
    // hash must be the last three.
    std::size_t i = 2;
    if (parts[i].substr(0, 2) == "v=")
        ++i;
    if (parts.size() != i + 3)
        return std::nullopt;
    std::string_view params = parts[i];
    const std::size_t c1 = params.find(',');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : params.find(',', c1 + 1);
    if (c2 == std::string_view::npos)
        return std::nullopt;
    auto m = number_after(params.substr(0, c1), "m=");
    auto t = number_after(params.substr(c1 + 1, c2 - c1 - 1), "t=");
    auto p = number_after(params.substr(c2 + 1), "p=");
    if (!m || !t || !p || *t == 0 || *p == 0)
        return std::nullopt;
    cost.memory_kib = *m;
    cost.passes = *t;
    return cost;
}

}  // namespace

bool is_pin_verifier(const std::string& stored) {
    return stored.rfind("$argon2id$", 0) == 0 || stored.rfind("$argon2i$", 0) == 0;
}

std::string make_pin_verifier(const std::string& pin) {
    if (!sodium_ready())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pin.data(), pin.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return std::string(out);
}

// A plain PIN is not damaged, merely old, so it gives false here and check_pin() goes on to
// compare it.
bool is_damaged_verifier(const std::string& stored) {
    if (!is_pin_verifier(stored))
        return false;
    const std::optional<VerifierCost> cost = read_cost(stored);
    return !cost || cost->memory_kib > MAX_VERIFIER_MEMORY_KIB ||
           cost->passes > MAX_VERIFIER_PASSES;
}

bool pin_needs_rehash(const std::string& stored) {
    if (stored.empty())
        return false;
    if (!is_pin_verifier(stored))
        return true;
    const std::optional<VerifierCost> cost = read_cost(stored);
    if (!cost)
        return false;  // damaged: never matches, so never re-hashed either
    // The library states its memory limit in bytes and the verifier in KiB, hence the division by
    // 1024.
    return !cost->argon2id || cost->memory_kib < crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024 ||
           cost->passes < crypto_pwhash_OPSLIMIT_INTERACTIVE;
}

PinCheck check_pin(const std::string& stored, const std::string& entry) {
    if (stored.empty())
        return PinCheck::Mismatch;
    if (is_pin_verifier(stored)) {
        // Must come before the verify call, which would spend whatever memory and passes the
        // stored text names.
        if (is_damaged_verifier(stored))
            return PinCheck::Damaged;
        if (!sodium_ready())
            return PinCheck::Mismatch;
        return crypto_pwhash_str_verify(stored.c_str(), entry.data(), entry.size()) == 0
                   ? PinCheck::Match
                   : PinCheck::Mismatch;
    }
    // A plain PIN from an older file: compare without leaking where the first difference is.
    if (stored.size() != entry.size())
        return PinCheck::Mismatch;
    return sodium_memcmp(stored.data(), entry.data(), stored.size()) == 0 ? PinCheck::Match
                                                                          : PinCheck::Mismatch;
}

bool pin_matches(const std::string& stored, const std::string& entry) {
    return check_pin(stored, entry) == PinCheck::Match;
}

void wipe_secret(std::string& s) {
    // The whole buffer: a shorter text may have left older bytes behind its end.
    if (s.capacity() > 0)
        sodium_memzero(s.data(), s.capacity());
    s.clear();
}

void wipe_secret(QByteArray& s) {
    if (!s.isEmpty())
        sodium_memzero(s.data(), static_cast<size_t>(s.size()));  // data() detaches first
    s.clear();
}

void wipe_secret(QString& s) {
    // size() counts UTF-16 units of two bytes, so six characters mean twelve bytes to clear.
    if (!s.isEmpty())
        sodium_memzero(s.data(), static_cast<size_t>(s.size()) * sizeof(QChar));
    s.clear();
}

namespace {

bool keyed_digest(const std::array<unsigned char, 32>& key, const QByteArray& text,
                  std::array<unsigned char, 32>& out) {
    return crypto_generichash(
               out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.constData()),
               static_cast<unsigned long long>(text.size()), key.data(), key.size()) == 0;
}

}  // namespace

void SecretFingerprint::remember(const QByteArray& text) {
    // Clearing first means a failure below leaves the object empty instead of still matching the
    // previous text.
    forget();
    if (!sodium_ready())
        return;
    randombytes_buf(key_.data(), key_.size());
    set_ = keyed_digest(key_, text, digest_);
}

bool SecretFingerprint::matches(const QByteArray& text) const {
    if (!set_)
        return false;
    std::array<unsigned char, SIZE> digest{};
    if (!keyed_digest(key_, text, digest))
        return false;
    return sodium_memcmp(digest.data(), digest_.data(), SIZE) == 0;
}

void SecretFingerprint::forget() {
    sodium_memzero(key_.data(), key_.size());
    sodium_memzero(digest_.data(), digest_.size());
    set_ = false;
}

qint64 PinAttempts::wait_left(qint64 now_ms) const {
    if (failures_ < FREE_ATTEMPTS || now_ms >= next_ms_)
        return 0;
    // A clock set back must not stretch the wait beyond its length.
    return std::min(next_ms_ - now_ms, wait_ms_);
}

void PinAttempts::failed(qint64 now_ms) {
    ++failures_;
    if (failures_ < FREE_ATTEMPTS)
        return;
    wait_ms_ = FIRST_WAIT_MS;
    // The third failure waits 30 s, the fourth 60 s, the ninth 1920 s; the tenth reaches 3840 s
    // and is cut to 3600 s below. Stopping at the maximum also keeps the doubling from overflowing
    // after many failures.
    for (int n = FREE_ATTEMPTS; n < failures_ && wait_ms_ < MAX_WAIT_MS; ++n)
        wait_ms_ *= 2;
    wait_ms_ = std::min(wait_ms_, MAX_WAIT_MS);
    next_ms_ = now_ms + wait_ms_;
}

void PinAttempts::succeeded() {
    failures_ = 0;
    wait_ms_ = 0;
    next_ms_ = 0;
}

}  // namespace tavrel
