#pragma once
// The database's tree as it is held in memory: the same values as a JSON tree in normal form
// (no nulls, no empty objects, arrays as objects), in far less space. Every node is 16 bytes;
// short texts live inside the node; an object is one block of its children sorted by key;
// keys are stored once each, however many objects use them (every player record has the same
// keys, and a player's id names their node in several collections).
//
// Not thread-safe: the owner locks around it.
#include <boost/json.hpp>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/treedb/path.h"

namespace treedb {

class CompactTree {
  public:
    enum class Shape { Absent, Scalar, Object };

    CompactTree();
    ~CompactTree();
    CompactTree(const CompactTree&) = delete;
    CompactTree& operator=(const CompactTree&) = delete;

    // A copy of the value at path as JSON (null when absent).
    boost::json::value get(const Path& path) const;
    // What is at path, without copying it.
    Shape shapeAt(const Path& path) const;
    // Scalars at and below path, counting no further than `limit`.
    size_t valueCount(const Path& path, size_t limit) const;
    // Children of the object at path (0 when absent or a scalar).
    size_t childCount(const Path& path) const;
    // Writes v (in normal form) at path: null deletes and prunes emptied ancestors; a scalar on
    // the way down turns into an object.
    void set(const Path& path, const boost::json::value& v);
    // set() that also returns what was at path (null when absent), in one walk. When a scalar on
    // the way down turned into an object, *displacedDepth is how many of path's keys lead to it
    // and *displaced its value (left alone otherwise).
    boost::json::value exchange(const Path& path, const boost::json::value& v,
                                std::optional<size_t>* displacedDepth,
                                boost::json::value* displaced);
    // Gives back the room objects keep for growth (after loading, say).
    void shrinkToFit();

    // Distinct keys in use (each stored once).
    size_t keyCount() const;

    struct Node;
    struct Keys;

  private:
    std::unique_ptr<Node> root_;
    std::unique_ptr<Keys> keys_;
};

}  // namespace treedb
