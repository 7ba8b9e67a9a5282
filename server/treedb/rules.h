#pragma once
// Access rules for the tree, from a JSON rules document:
//
//   {"rules": {
//      "Users":      {"$uid": {".read": "auth != null && auth.uid == $uid", ".write": "..."}},
//      "Controller": {".read": "auth != null"}}}
//
// A read or write at a path is allowed when some rule on the way from the root to
// that path allows it (rules cascade down; nothing is allowed by default). At each
// level a literal key wins over the level's one `$name` wildcard, which binds the
// key to `$name`. A write that is allowed must also pass every ".validate" rule at the
// locations it leaves a value at, below them and above them (a deletion is not
// validated); validate rules do not cascade.
//
// A rule is true, false, or an expression over: auth (null when not signed in),
// auth.uid, $name, now (ms), 'texts', numbers, true/false/null, == != === !== < <= > >=
// && || ! ( ), + - * / % and unary minus; root and data (the stored tree and the rule's
// location in it) and, in .validate rules only, newData (the location as the write leaves
// it), with .child(x), .parent(), .val(), .exists(), .hasChild(x), .hasChildren() and
// .hasChildren(['a', 'b']), .isNumber(), .isString(), .isBoolean(); and on texts .length,
// .contains(x), .beginsWith(x), .endsWith(x), .toLowerCase(), .toUpperCase(). A rules
// document that uses anything else (another name, member or ".key") is refused.
#include <boost/json.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/treedb/path.h"

namespace treedb {

class WriteView;
struct UpdateEntry;

struct RuleAuth {
    bool signedIn = false;
    std::string uid;
};

// Reads stored values for expressions that look at data (root/data).
using RuleData = std::function<boost::json::value(const Path&)>;

class Rules {
  public:
    // The compiled rules of a document; nullopt with *error naming the bad rule.
    static std::optional<Rules> parse(const boost::json::value& document, std::string* error);
    static std::optional<Rules> parse(std::string_view text, std::string* error);
    // The rules used when none are configured: players read and write their own
    // Users, Settings, History and ActivityLog records, and read Controller and FraudIps.
    static const Rules& defaults();
    static const char* defaultsText();

    bool canRead(const Path& path, const RuleAuth& auth, const RuleData& data = {}) const;
    bool canWrite(const Path& path, const RuleAuth& auth, const RuleData& data = {}) const;
    // canWrite for every entry of an update at `base`, walking the rules to `base` once when
    // a rule there allows it all.
    bool canWriteAll(const Path& base, const std::vector<UpdateEntry>& entries,
                     const RuleAuth& auth, const RuleData& data = {}) const;
    // True when some rule looks at stored data (its answers can change with writes).
    bool dependsOnData() const { return dependsOnData_; }
    // Runs the .validate rules over the values a write leaves at and below the paths it
    // changes, and at their ancestors; the first failing location's error, or nullopt.
    std::optional<std::string> validate(const WriteView& view, const RuleAuth& auth) const;
    // True when some .validate rule exists.
    bool validates() const;
    // True when writing `value` at `at` (null deletes) passes every .validate rule without
    // the tree: each rule it meets lies at or below `at` and looks at newData alone, so no
    // other write can change the answer (validate() then needs not run under the tree's lock).
    // False when the rules need the tree or the value fails them (validate() tells why).
    bool passesOnWrittenValues(const Path& at, const boost::json::value& value,
                               const RuleAuth& auth) const;
    // The same for the entries of an update at `base` (as prepareUpdate() makes them).
    bool passesOnWrittenValues(const Path& base, const std::vector<UpdateEntry>& entries,
                               const RuleAuth& auth) const;

    struct Expr;
    struct Node;

  private:
    bool allowed(const Path& path, const RuleAuth& auth, const RuleData& data, bool write) const;
    std::shared_ptr<const Node> root_;
    bool dependsOnData_ = false;
};

}  // namespace treedb
