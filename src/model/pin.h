#pragma once
// The credentials PIN is stored only as a verifier: Argon2id with a fresh random salt, in the
// self-describing "$argon2id$..." text form. Older files may still hold a plain PIN.

#include <string>

namespace tavrel {

bool is_pin_verifier(const std::string& stored);
// Empty string when hashing fails (out of memory).
std::string make_pin_verifier(const std::string& pin);
// Checks an entry against a stored verifier or, for older files, a plain PIN (constant time).
bool pin_matches(const std::string& stored, const std::string& entry);

}  // namespace tavrel
