#pragma once
// Slash paths into the JSON tree and the key rules every stored key obeys.
// A path is a list of keys; "/a/b", "a/b" and "a//b/" name the same node and
// "" or "/" names the root.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace treedb {

inline constexpr size_t kMaxKeyBytes = 768;
inline constexpr size_t kMaxDepth = 32;

// Why a key is refused, or nullopt when it is a valid key.
std::optional<std::string> keyError(std::string_view key);

// Children order: keys that read as 32-bit integers first, by number; then the rest by bytes.
bool keyLess(std::string_view a, std::string_view b);
// The integer a key reads as, when it is a canonical 32-bit integer ("7", "-3"; not "07").
std::optional<int> keyAsInt(std::string_view key);

// Calls fn(key) for each key of a slash path in order (empty parts are skipped), as views into
// text; stops and returns false as soon as fn returns false.
template <class Fn>
bool forEachPathKey(std::string_view text, Fn&& fn) {
    size_t i = 0;
    while (i <= text.size()) {
        size_t j = text.find('/', i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i && !fn(text.substr(i, j - i))) return false;
        i = j + 1;
    }
    return true;
}

class Path {
  public:
    Path() = default;
    explicit Path(std::vector<std::string> keys) : keys_(std::move(keys)) {}

    // Parses a slash path; nullopt (with *error filled) when a key breaks the key rules
    // or the path is deeper than kMaxDepth.
    static std::optional<Path> parse(std::string_view text, std::string* error = nullptr);

    const std::vector<std::string>& keys() const { return keys_; }
    size_t depth() const { return keys_.size(); }
    bool isRoot() const { return keys_.empty(); }
    // The last key ("" for the root).
    std::string key() const { return keys_.empty() ? std::string() : keys_.back(); }
    Path parent() const;
    Path child(const Path& relative) const;
    Path child(Path&& relative) const;  // takes the relative path's keys
    Path child(std::string_view key) const;
    // Makes this path its child `key` (child() without the copy).
    void append(std::string_view key) { keys_.emplace_back(key); }
    // True when this path is `other` or one of its ancestors.
    bool isPrefixOf(const Path& other) const;
    // `other` relative to this path; only meaningful when isPrefixOf(other).
    Path relative(const Path& other) const;
    // "/a/b", "/" for the root.
    std::string str() const;
    // "a/b", "" for the root; sorts a node directly before its descendants.
    std::string storageKey() const;

    bool operator==(const Path& o) const { return keys_ == o.keys_; }
    bool operator<(const Path& o) const { return keys_ < o.keys_; }

  private:
    std::vector<std::string> keys_;
};

}  // namespace treedb
