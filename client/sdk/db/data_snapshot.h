#pragma once
// An immutable copy of the value at one database location, as a read or a
// listener delivered it. Children come in key order: keys that read as 32-bit
// integers first (by number), then the rest by bytes.
#include <boost/json/value.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sdk::db {

class DatabaseReference;
namespace detail {
class DatabaseCore;
}

class DataSnapshot {
  public:
    // An absent value at the root.
    DataSnapshot();
    DataSnapshot(std::shared_ptr<detail::DatabaseCore> db, std::string path,
                 boost::json::value value);

    // True when a value is stored here.
    bool exists() const;
    // The stored value; null when absent.
    const boost::json::value& value() const;
    // The value as text, the way the game reads values before parsing them: integers as
    // digits, decimals in the current culture's general number format, booleans "True"
    // or "False", texts as they are, objects as JSON; "" when absent.
    std::string valueText() const;
    // The value as JSON text ("null" when absent).
    std::string getRawJsonValue() const;

    // The last key of the location ("" for the root).
    std::string key() const;
    // The location as "a/b" ("" for the root).
    const std::string& path() const { return path_; }
    DatabaseReference reference() const;

    // The snapshot of a relative path below this one ("a/b"); absent when nothing is there.
    DataSnapshot child(std::string_view relativePath) const;
    bool hasChild(std::string_view relativePath) const;
    bool hasChildren() const;
    // The children in key order (none for a text, number or boolean).
    std::vector<DataSnapshot> children() const;
    long long childrenCount() const;

  private:
    DataSnapshot(std::shared_ptr<detail::DatabaseCore> db, std::string path,
                 std::shared_ptr<const boost::json::value> root, const boost::json::value* node);
    std::shared_ptr<detail::DatabaseCore> db_;
    std::string path_;
    std::shared_ptr<const boost::json::value> root_;  // keeps node_ alive
    const boost::json::value* node_ = nullptr;        // nullptr when absent
};

// The text form valueText() gives for a JSON value.
std::string valueToText(const boost::json::value& v);

}  // namespace sdk::db
