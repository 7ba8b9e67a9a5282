#pragma once
// Account passwords, kept only as argon2id hashes (libsodium's crypto_pwhash_str: the
// text holds the algorithm, its costs and the salt, so the costs can rise later).
#include <optional>
#include <string>
#include <string_view>

namespace authsvc {

// The hash text to store for a password; nullopt (with *error) when hashing failed.
std::optional<std::string> hashPassword(std::string_view password, std::string* error);
// True when `password` is the one `storedHash` was made from. Takes as long as hashing.
bool passwordMatches(const std::string& storedHash, std::string_view password);
// Why a new password is refused ("" when it is accepted).
std::string passwordProblem(std::string_view password);

}  // namespace authsvc
