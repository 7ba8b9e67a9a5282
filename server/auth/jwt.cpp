/*
 * Signs and checks HS256 tokens and manages the secret behind them. signJwt() and verifyJwt()
 * share the base64url coder and the keyed hash, and both hash the encoded text, not the JSON.
 * verifyJwt() keeps a fixed order: split, decode, check the algorithm, compare signatures, and
 * only then parse the claims. loadOrCreateKey() returns the key as the text in its file; the hex
 * digits are not turned back into bytes.
 */
#include "server/auth/jwt.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace authsvc {

namespace {
// A character's position here is its 6-bit value, for encoding and decoding alike.
const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string hmacSha256(std::string_view key, std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    // The digest is raw bytes and may contain zeros, so the length is passed explicitly: 32 bytes
    // of the larger buffer.
    return std::string(reinterpret_cast<char*>(out), len);
}

std::string toHex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
}  // namespace

// Bytes enter buf at the low end and leave from the top in groups of six. The single byte 0x4D
// yields 19 ('T') and leaves the two bits 01.
std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    uint32_t buf = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buf = (buf << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kAlphabet[(buf >> bits) & 63];
        }
    }
    // The leftover bits are filled with zeros on the right: 01 becomes 010000, which is 16 ('Q'),
    // so 0x4D ends as "TQ". No '=' padding is added.
    if (bits > 0) out += kAlphabet[(buf << (6 - bits)) & 63];
    return out;
}

// Reverses the encoder: "TQ" collects 12 bits, gives 0x4D and leaves four zero bits. "TR" leaves
// 0001 and is refused.
std::optional<std::string> base64UrlDecode(std::string_view text) {
    std::string out;
    uint32_t buf = 0;
    int bits = 0;
    for (char c : text) {
        const char* at = std::strchr(kAlphabet, c);
        // strchr() also matches the terminating zero of the alphabet, so a zero byte in the text
        // needs its own test.
        if (!at || c == '\0') return std::nullopt;
        buf = (buf << 6) | static_cast<uint32_t>(at - kAlphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buf >> bits) & 0xFF);
        }
    }
    // One spelling per byte string: no dangling character, and the unused low bits of the
    // last character are zero (else "...A" and "...B" could name the same signature).
    if (text.size() % 4 == 1 || (buf & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string signJwt(const boost::json::object& claims, std::string_view key) {
    std::string head = base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    std::string body = base64UrlEncode(boost::json::serialize(claims));
    std::string signingInput = head + "." + body;
    return signingInput + "." + base64UrlEncode(hmacSha256(key, signingInput));
}

std::optional<boost::json::object> verifyJwt(std::string_view token, std::string_view key,
                                             std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    auto dot1 = token.find('.');
    // Without a first dot the second search is skipped, because npos + 1 would wrap to 0.
    auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return fail("malformed token");
    auto header = base64UrlDecode(token.substr(0, dot1));
    auto payload = base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    // Any further dot lands in this part and fails to decode, so a token has exactly three parts.
    auto signature = base64UrlDecode(token.substr(dot2 + 1));
    if (!header || !payload || !signature) return fail("malformed token");
    boost::system::error_code ec;
    auto h = boost::json::parse(*header, ec);
    if (ec || !h.is_object()) return fail("malformed token header");
    auto* alg = h.as_object().if_contains("alg");
    // Only our one algorithm: a token naming another (or "none") is refused outright.
    if (!alg || !alg->is_string() || alg->get_string() != "HS256")
        return fail("unsupported token algorithm");
    // The hash covers the token's text as received; re-serializing the JSON could change its
    // spelling and break a valid signature.
    std::string expected = hmacSha256(key, token.substr(0, dot2));
    // The sizes must agree first, since the comparison reads expected.size() bytes from both.
    // CRYPTO_memcmp takes the same time wherever the first difference lies.
    if (expected.size() != signature->size() ||
        CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0)
        return fail("bad token signature");
    auto p = boost::json::parse(*payload, ec);
    if (ec || !p.is_object()) return fail("malformed token claims");
    return p.as_object();
}

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("system random generator failed");
    return toHex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string sha256Hex(std::string_view text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), out, &len, EVP_sha256(), nullptr);
    return toHex(out, len);
}

std::optional<std::string> loadOrCreateKey(const std::string& file, std::string* error) {
    // O_EXCL makes creation and the existence test one step: a single caller creates the file, and
    // the others get EEXIST and go on to read it.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        std::string key = randomHex(32);
        bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                  ::fsync(fd) == 0;
        ::close(fd);
        // A partly written file is removed, or the next start would find it and take it for an
        // existing key.
        if (!ok) {
            if (error) *error = "cannot write key file " + file;
            ::unlink(file.c_str());
            return std::nullopt;
        }
        return key;
    }
    if (errno != EEXIST) {
        if (error) *error = "cannot create key file " + file + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    // Any permission bit for group or others triggers the change: 0644 & 077 is 044, so the mode
    // becomes 0600.
    if (::stat(file.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(file.c_str(), 0600);
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string key = ss.str();
    while (!key.empty() && (key.back() == '\n' || key.back() == ' ')) key.pop_back();
    // A file that could not be opened leaves the string empty and is caught here too. Generated
    // keys have 64 characters; a key placed by hand needs at least 32.
    if (key.size() < 32) {
        if (error) *error = "key file " + file + " is unreadable or too short";
        return std::nullopt;
    }
    return key;
}

}  // namespace authsvc
