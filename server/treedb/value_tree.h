#pragma once
// The JSON tree itself: lookups, writes and the normal form stored values take.
// A null value means "absent": writing null or an empty object deletes, and a
// node whose last child goes away disappears too. Arrays are kept as objects
// keyed "0", "1", ... so every node is addressable by a path.
#include <boost/json.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/treedb/path.h"

namespace treedb {

namespace json = boost::json;

// The value in normal form (nulls and empty objects dropped, arrays as objects), or
// nullopt with *error when a key breaks the key rules or `baseDepth` plus the value's
// nesting exceeds kMaxDepth.
std::optional<json::value> normalized(const json::value& v, size_t baseDepth, std::string* error);

// The node at path, or nullptr when absent.
const json::value* lookup(const json::value& root, const Path& path);
// A copy of the node at path (null when absent).
json::value valueAt(const json::value& root, const Path& path);
// Writes v (already normalized) at path; null deletes and prunes emptied ancestors.
void assign(json::value& root, const Path& path, json::value v);

// An object's keys in children order.
std::vector<std::string> sortedKeys(const json::object& o);
// JSON text of a decimal: the shortest digits that read back the same ("2.5", "5.0", "1e+20").
std::string numberText(double d);
// JSON text with object members in children order.
std::string serializeSorted(const json::value& v);

// Calls fn for every scalar under v, with base + its relative path.
void forEachLeaf(const Path& base, const json::value& v,
                 const std::function<void(const Path&, const json::value&)>& fn);

// One key of a multi-key update: a relative path and its new (normalized) value.
struct UpdateEntry {
    Path relative;
    json::value value;
};
// Splits and checks the keys of an update of the node at `base`: each key is a relative
// path, no two may overlap, every value is normalized. nullopt with *error on the first
// broken rule.
std::optional<std::vector<UpdateEntry>> prepareUpdate(const Path& base, const json::object& keys,
                                                      std::string* error);

// Approximate bytes of a value's JSON text (used for size limits).
size_t approximateSize(const json::value& v);

}  // namespace treedb
