#include "model/pin.h"

#include <sodium.h>

#include <cstring>

namespace tavrel {

namespace {
bool sodium_ready() {
    static const bool ok = sodium_init() >= 0;
    return ok;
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

bool pin_matches(const std::string& stored, const std::string& entry) {
    if (stored.empty())
        return false;
    if (is_pin_verifier(stored)) {
        if (!sodium_ready())
            return false;
        return crypto_pwhash_str_verify(stored.c_str(), entry.data(), entry.size()) == 0;
    }
    // A plain PIN from an older file: compare without leaking where the first difference is.
    if (stored.size() != entry.size())
        return false;
    return sodium_memcmp(stored.data(), entry.data(), stored.size()) == 0;
}

}  // namespace tavrel
