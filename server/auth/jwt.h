#pragma once
// Signed tokens (JWT, HS256) and the small crypto helpers the sign-in service uses.
#include <boost/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace authsvc {

std::string base64UrlEncode(std::string_view bytes);
// The bytes of unpadded base64url text in its one canonical spelling; nullopt otherwise.
std::optional<std::string> base64UrlDecode(std::string_view text);

// header.payload.signature with HMAC-SHA256 over the first two parts.
std::string signJwt(const boost::json::object& claims, std::string_view key);
// The claims of a token whose HS256 signature matches `key`; nullopt (with *error) otherwise.
// Expiry and audience are the caller's to check.
std::optional<boost::json::object> verifyJwt(std::string_view token, std::string_view key,
                                             std::string* error = nullptr);

// `bytes` random bytes from the system's generator, as lower-case hex.
std::string randomHex(size_t bytes);
// SHA-256 of the text as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

// Reads the secret key kept in `file`, creating it (mode 0600, 32 random bytes) on first use.
// nullopt with *error when the file cannot be read or created.
std::optional<std::string> loadOrCreateKey(const std::string& file, std::string* error);

}  // namespace authsvc
