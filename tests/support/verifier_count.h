#pragma once
// Counts the PIN verifier checks the program runs, to show that one was never worked through.
// Every check goes through libsodium's crypto_pwhash_str_verify, which is loaded from the shared
// library: the definition below comes first in the lookup, counts the call and hands it on.
// Only where the program links libsodium as a shared ELF library (Linux); elsewhere
// VERIFIER_CHECKS_COUNTED is 0 and the count stays at 0. Include it in one file per program.

#include <sodium.h>

#if defined(__ELF__)
#include <dlfcn.h>
#define VERIFIER_CHECKS_COUNTED 1
#else
#define VERIFIER_CHECKS_COUNTED 0
#endif

namespace tavrel::testing {
inline int verifier_checks = 0;
}

#if VERIFIER_CHECKS_COUNTED
extern "C" int crypto_pwhash_str_verify(const char* str, const char* const passwd,
                                        unsigned long long passwdlen) {
    using Verify = int (*)(const char*, const char*, unsigned long long);
    static const auto real = reinterpret_cast<Verify>(dlsym(RTLD_NEXT, "crypto_pwhash_str_verify"));
    ++tavrel::testing::verifier_checks;
    return real ? real(str, passwd, passwdlen) : -1;
}
#endif
