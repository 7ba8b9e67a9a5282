/*
 * Creates and checks stored password hashes. hashPassword derives a digest from a fresh salt and
 * joins the fields into one string; verifyPassword splits such a string with parse, derives again
 * with the salt and count found there, and compares digests. checkStoredHash runs the same parse,
 * so a form it accepts is one verifyPassword can work with.
 */
#include "server/admin/password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

#include "server/auth/jwt.h"

namespace admin {

namespace {
constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr int kDigestBytes = 32;

// The same password, salt and count always give the same bytes, which is what makes verification
// possible. The iteration count sets the cost of each call.
std::string derive(std::string_view password, std::string_view salt, int iterations) {
    std::string out(kDigestBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()),
                          static_cast<int>(salt.size()), iterations, EVP_sha256(), kDigestBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}

struct Parsed {
    int iterations = 0;
    std::string salt, digest;
};

std::optional<Parsed> parse(std::string_view stored, std::string* why) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t d = stored.find('$', start);
        // Empty fields are kept, so a doubled or trailing '$' changes the number of parts and
        // fails the check for four.
        parts.push_back(stored.substr(start, d == std::string_view::npos ? d : d - start));
        if (d == std::string_view::npos) break;
        start = d + 1;
    }
    auto fail = [&](const char* text) -> std::optional<Parsed> {
        if (why) *why = text;
        return std::nullopt;
    };
    if (parts.size() != 4 || parts[0] != kScheme)
        return fail("not of the form pbkdf2-sha256$<iterations>$<salt>$<digest>");
    Parsed p;
    try {
        size_t used = 0;
        p.iterations = std::stoi(std::string(parts[1]), &used);
        // stoi stops at the first character that is not a digit, so "600000x" would pass as 600000
        // without this comparison of 6 used characters against 7. It throws on text without digits
        // or on overflow, which the catch turns into the same answer.
        if (used != parts[1].size()) return fail("the iteration count is not a number");
    } catch (const std::exception&) {
        return fail("the iteration count is not a number");
    }
    // The upper bound keeps a mistyped count from tying up a login for a very long time.
    if (p.iterations < 1 || p.iterations > 10'000'000)
        return fail("the iteration count is out of range");
    auto salt = authsvc::base64UrlDecode(parts[2]);
    auto digest = authsvc::base64UrlDecode(parts[3]);
    if (!salt || salt->size() < 8) return fail("the salt is missing or too short");
    // The exact size matters: verifyPassword compares kDigestBytes bytes without looking at the
    // length again.
    if (!digest || digest->size() != kDigestBytes) return fail("the digest has the wrong size");
    p.salt = *salt;
    p.digest = *digest;
    return p;
}
}  // namespace

// The iteration count must lie within the range parse accepts, 1 to 10,000,000, or the result can
// never be verified.
std::string hashPassword(std::string_view password, int iterations) {
    std::string salt(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), 16) != 1)
        throw std::runtime_error("system random generator failed");
    // The base64url alphabet has no '$', so the separators stay unambiguous.
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
           authsvc::base64UrlEncode(salt) + "$" +
           authsvc::base64UrlEncode(derive(password, salt, iterations));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    auto p = parse(stored, nullptr);
    if (!p) return false;
    // The count comes from the stored form, so hashes made with another count keep working when
    // the default changes.
    std::string digest = derive(password, p->salt, p->iterations);
    return CRYPTO_memcmp(digest.data(), p->digest.data(), kDigestBytes) == 0;
}

std::string checkStoredHash(std::string_view stored) {
    std::string why;
    return parse(stored, &why) ? std::string() : why;
}

}  // namespace admin
