/*
 * Hashes and checks passwords through libsodium, which both functions first initialize by way of
 * ready(). Neither one applies passwordProblem(), so a caller setting a new password has to ask it
 * first.
 */
#include "server/auth/password_hash.h"

#include <sodium.h>

namespace authsvc {

namespace {
bool ready() {
    // The static runs sodium_init() once, even with several threads; it returns 1 when already
    // initialized, hence >= 0.
    static const bool ok = sodium_init() >= 0;
    return ok;
}
}  // namespace

std::optional<std::string> hashPassword(std::string_view password, std::string* error) {
    char out[crypto_pwhash_STRBYTES];
    if (!ready() ||
        crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        if (error) *error = "the password could not be hashed (out of memory)";
        return std::nullopt;
    }
    return std::string(out);
}

bool passwordMatches(const std::string& storedHash, std::string_view password) {
    if (!ready() || storedHash.empty() || storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

std::string passwordProblem(std::string_view password) {
    // Both limits are inclusive: lengths 8 and 128 pass.
    if (password.size() < 8) return "The password must have at least 8 characters";
    if (password.size() > 128) return "The password must have at most 128 characters";
    return "";
}

}  // namespace authsvc
