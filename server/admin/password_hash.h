#pragma once
// Operator passwords: PBKDF2-HMAC-SHA256 with a random 16-byte salt, stored as
// "pbkdf2-sha256$<iterations>$<salt>$<digest>" (salt and digest base64url).
#include <optional>
#include <string>
#include <string_view>

namespace admin {

inline constexpr int kDefaultPasswordIterations = 600'000;

// A new stored form of `password` with a fresh salt.
std::string hashPassword(std::string_view password, int iterations = kDefaultPasswordIterations);
// True when `password` matches the stored form; false for a wrong password or a stored
// form that does not parse. The comparison takes the same time wherever the digests differ.
bool verifyPassword(std::string_view password, std::string_view stored);
// Why a stored form cannot be used ("" when it can).
std::string checkStoredHash(std::string_view stored);

}  // namespace admin
