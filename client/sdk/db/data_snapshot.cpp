/*
 * Gives read access to one JSON value and everything below it. A snapshot shares ownership of the
 * whole tree and points at one node inside it, so child and children hand out further snapshots
 * without copying JSON. A null node pointer stands for an absent value, and the accessors turn it
 * into null, "", 0 or an empty list. The path is carried along separately, so an absent child
 * still knows its location.
 */
#include "sdk/db/data_snapshot.h"

#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cmath>

#include "engine/device/culture.h"
#include "sdk/db/database_reference.h"
#include "server/treedb/value_tree.h"

namespace sdk::db {

namespace {
// Adds the slash only when both sides have text: "a" and "b/c" give "a/b/c", while an empty side
// gives just the other one.
std::string joinPath(const std::string& base, const treedb::Path& rel) {
    std::string r = rel.storageKey();
    if (base.empty()) return r;
    if (r.empty()) return base;
    return base + "/" + r;
}
}  // namespace

std::string valueToText(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null:
            return "";
        case boost::json::kind::bool_:
            return v.get_bool() ? "True" : "False";
        case boost::json::kind::int64:
            return std::to_string(v.get_int64());
        case boost::json::kind::uint64:
            return std::to_string(v.get_uint64());
        case boost::json::kind::double_:
            // The result depends on the current culture: 0.5 can come out as "0,5". Use
            // getRawJsonValue where the text must not vary.
            return engine::Culture::current().toText(v.get_double());
        case boost::json::kind::string:
            return std::string(v.get_string());
        default:
            return treedb::serializeSorted(v);
    }
}

DataSnapshot::DataSnapshot() : root_(std::make_shared<const boost::json::value>()) {}

DataSnapshot::DataSnapshot(std::shared_ptr<detail::DatabaseCore> db, std::string path,
                           boost::json::value value)
    : db_(std::move(db)), path_(std::move(path)) {
    root_ = std::make_shared<const boost::json::value>(std::move(value));
    // Set after root_ because it points into the value root_ now owns. A JSON null counts as
    // absent.
    node_ = root_->is_null() ? nullptr : root_.get();
}

// node must lie inside root or be nullptr, since root is what keeps it alive.
DataSnapshot::DataSnapshot(std::shared_ptr<detail::DatabaseCore> db, std::string path,
                           std::shared_ptr<const boost::json::value> root,
                           const boost::json::value* node)
    : db_(std::move(db)), path_(std::move(path)), root_(std::move(root)), node_(node) {}

bool DataSnapshot::exists() const { return node_ != nullptr; }

const boost::json::value& DataSnapshot::value() const {
    // Static, so the returned reference stays valid for an absent value too.
    static const boost::json::value absent;
    return node_ ? *node_ : absent;
}

std::string DataSnapshot::valueText() const { return valueToText(value()); }

std::string DataSnapshot::getRawJsonValue() const { return treedb::serializeSorted(value()); }

std::string DataSnapshot::key() const {
    // "a/b" gives "b"; a path without a slash is its own key, so "a" gives "a" and the root gives
    // "".
    auto slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

DatabaseReference DataSnapshot::reference() const { return DatabaseReference(db_, path_); }

DataSnapshot DataSnapshot::child(std::string_view relativePath) const {
    auto rel = treedb::Path::parse(relativePath);
    // A path that does not parse gives an absent snapshot rather than an error, with the text
    // appended to the path as it was passed.
    if (!rel) return DataSnapshot(db_, path_ + "/" + std::string(relativePath), root_, nullptr);
    const boost::json::value* node = node_ ? treedb::lookup(*node_, *rel) : nullptr;
    return DataSnapshot(db_, joinPath(path_, *rel), root_, node);
}

bool DataSnapshot::hasChild(std::string_view relativePath) const {
    return child(relativePath).exists();
}

bool DataSnapshot::hasChildren() const { return childrenCount() > 0; }

std::vector<DataSnapshot> DataSnapshot::children() const {
    std::vector<DataSnapshot> out;
    if (!node_ || !node_->is_object()) return out;
    auto& o = node_->get_object();
    for (auto& k : treedb::sortedKeys(o))
        out.push_back(DataSnapshot(db_, path_.empty() ? k : path_ + "/" + k, root_, &o.at(k)));
    return out;
}

long long DataSnapshot::childrenCount() const {
    // An empty object counts 0, so hasChildren is false there although exists is true.
    return node_ && node_->is_object() ? static_cast<long long>(node_->get_object().size()) : 0;
}

}  // namespace sdk::db
