/*
 * Checks keys, orders them and builds paths from them. Path::parse splits text with forEachPathKey
 * and passes each part to keyError, which uses a byte table for plain ASCII and utf8Length for the
 * rest. Joining, cutting and comparing work on the key lists alone and check neither the keys nor
 * the depth again. keyLess relies on keyAsInt to put integer keys ahead of the others.
 */
#include "server/treedb/path.h"

#include <array>
#include <charconv>
#include <iterator>
#include <limits>

namespace treedb {

namespace {
// Length of the UTF-8 sequence starting at s[i], or 0 when it is malformed.
size_t utf8Length(std::string_view s, size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    // A continuation byte (0x80 to 0xBF) matches no pattern and gives 0, so a sequence cannot
    // begin in its middle.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    if (n == 2 && c < 0xC2) return 0;  // overlong
    if (n == 3) {
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
        if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    }
    if (n == 4) {
        auto c1 = static_cast<unsigned char>(s[i + 1]);
        // Below 0x90 the code point would be under U+10000, which has a shorter form.
        if (c == 0xF0 && c1 < 0x90) return 0;
        // Unicode ends at U+10FFFF, bytes F4 8F BF BF, so F4 90 is already too large.
        if (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)) return 0;
    }
    return n;
}
}  // namespace

// Bytes a key may hold that need no further look: printable ASCII but . $ # [ ] /.
constexpr auto kPlainKeyBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<size_t>(c)] = true;
    for (char c : std::string_view(".$#[]/")) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}();

std::optional<std::string> keyError(std::string_view key) {
    if (key.empty()) return "empty key";
    if (key.size() > kMaxKeyBytes)
        return "key longer than " + std::to_string(kMaxKeyBytes) + " bytes";
    // Most keys are plain ASCII throughout; the rest is checked from the first other byte on.
    size_t plain = 0;
    while (plain < key.size() && kPlainKeyBytes[static_cast<unsigned char>(key[plain])]) ++plain;
    for (size_t i = plain; i < key.size();) {
        size_t n = utf8Length(key, i);
        if (n == 0) return "key is not valid UTF-8";
        // The ASCII rules apply again here because a refused character may follow a multi-byte
        // one: in "é/x" the slash is met at byte 2.
        if (n == 1) {
            char c = key[i];
            auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) return "key contains a control character";
            if (c == '.' || c == '$' || c == '#' || c == '[' || c == ']' || c == '/')
                return std::string("key contains '") + c + "'";
        }
        i += n;
    }
    return std::nullopt;
}

std::optional<int> keyAsInt(std::string_view key) {
    // "-2147483648" has 11 characters, so nothing longer can fit, and what remains cannot overflow
    // the long long below.
    if (key.empty() || key.size() > 11) return std::nullopt;
    size_t digits = key[0] == '-' ? 1 : 0;
    if (digits == key.size()) return std::nullopt;
    if (key[digits] == '0' && key.size() > digits + 1) return std::nullopt;  // leading zero
    if (key == "-0") return std::nullopt;
    long long v = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), v);
    if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
    // Ten digits can still be too many for an int: 2147483648 ends here and stays a text key.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

bool keyLess(std::string_view a, std::string_view b) {
    // Only a key that starts with a digit or a minus can read as an integer.
    auto mayBeInt = [](std::string_view k) {
        return !k.empty() && ((k[0] >= '0' && k[0] <= '9') || k[0] == '-');
    };
    if (!mayBeInt(a) && !mayBeInt(b)) return a < b;
    auto ia = keyAsInt(a), ib = keyAsInt(b);
    // Each integer has one accepted spelling, so two different keys never tie here.
    if (ia && ib) return *ia < *ib;
    // Exactly one key is an integer and it goes first: "10" sorts before "07", whose leading zero
    // makes it text.
    if (ia || ib) return ia.has_value();
    return a < b;
}

std::optional<Path> Path::parse(std::string_view text, std::string* error) {
    std::vector<std::string> keys;
    const bool valid = forEachPathKey(text, [&](std::string_view part) {
        if (auto why = keyError(part)) {
            // Only the first 64 bytes of the key are quoted, which keeps the message short for a
            // huge key.
            if (error) *error = *why + ": \"" + std::string(part.substr(0, 64)) + "\"";
            return false;
        }
        keys.emplace_back(part);
        return true;
    });
    if (!valid) return std::nullopt;
    if (keys.size() > kMaxDepth) {
        if (error) *error = "path deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    }
    return Path(std::move(keys));
}

Path Path::parent() const {
    // The root is its own parent, so a loop climbing with parent() must stop on isRoot().
    if (keys_.empty()) return *this;
    return Path(std::vector<std::string>(keys_.begin(), keys_.end() - 1));
}

Path Path::child(const Path& relative) const {
    std::vector<std::string> keys;
    keys.reserve(keys_.size() + relative.keys_.size());
    keys.insert(keys.end(), keys_.begin(), keys_.end());
    keys.insert(keys.end(), relative.keys_.begin(), relative.keys_.end());
    return Path(std::move(keys));
}

Path Path::child(Path&& relative) const {
    std::vector<std::string> keys;
    keys.reserve(keys_.size() + relative.keys_.size());
    keys.insert(keys.end(), keys_.begin(), keys_.end());
    // The strings are moved but the vector keeps its length, so `relative` must not be read
    // afterwards.
    std::move(relative.keys_.begin(), relative.keys_.end(), std::back_inserter(keys));
    return Path(std::move(keys));
}

Path Path::child(std::string_view key) const {
    std::vector<std::string> keys;
    keys.reserve(keys_.size() + 1);
    keys.insert(keys.end(), keys_.begin(), keys_.end());
    keys.emplace_back(key);
    return Path(std::move(keys));
}

bool Path::isPrefixOf(const Path& other) const {
    // Whole keys are compared, not text: /a/b is a prefix of /a/b/c but not of /a/bc.
    if (keys_.size() > other.keys_.size()) return false;
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] != other.keys_[i]) return false;
    return true;
}

Path Path::relative(const Path& other) const {
    if (!isPrefixOf(other)) return other;
    return Path(std::vector<std::string>(other.keys_.begin() + keys_.size(), other.keys_.end()));
}

std::string Path::str() const {
    if (keys_.empty()) return "/";
    std::string s;
    for (auto& k : keys_) {
        s += '/';
        s += k;
    }
    return s;
}

std::string Path::storageKey() const {
    std::string s;
    // One separator fewer than keys; the root is handled apart because 0 - 1 would wrap. For "a"
    // and "bc" this gives 1 + 3 = 4, the size of "a/bc".
    size_t length = keys_.empty() ? 0 : keys_.size() - 1;
    for (auto& k : keys_) length += k.size();
    s.reserve(length);
    for (size_t i = 0; i < keys_.size(); ++i) {
        if (i) s += '/';
        s += keys_[i];
    }
    return s;
}

}  // namespace treedb
