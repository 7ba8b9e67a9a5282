/*
 * Keeps a JSON tree in nodes of 16 bytes: numbers, booleans and short texts sit in the node
 * itself, long texts and lists of children in malloc blocks it points to. Each distinct key is
 * stored once and named by a number, and children are sorted by that number, so a step down a path
 * is one hash lookup and one binary search. Nodes are plain bytes without a destructor: copying
 * one hands over what it points to, and destroy() must run on just one of the copies. The class
 * takes no lock itself.
 */
#include "server/treedb/compact_tree.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace treedb {

namespace json = boost::json;

namespace {
// Absent must stay first, since a zeroed node has to read as absent. The tag is byte 0; a short
// text keeps its length in byte 1, and the other values use bytes 8 to 15.
enum Tag : unsigned char { Absent, False, True, Int, UInt, Double, ShortText, LongText, Object };
constexpr size_t kShortText = 14;  // bytes 2..15 of a node

// An object's children: `size` keys (sorted) then, 8-aligned, `size` nodes; room for `cap`.
struct Block {
    // cap also fixes where the nodes begin, so it cannot be changed in place; reshape() builds a
    // new block instead.
    uint32_t size, cap;
};
// The keys' 4 bytes each are rounded up to a multiple of 8 so the nodes stay aligned. For cap 3
// the keys take 12 bytes, rounded to 16, so the nodes start at 24 and the block has 24 + 48 = 72
// bytes.
size_t nodesOffset(uint32_t cap) { return sizeof(Block) + ((size_t{cap} * 4 + 7) & ~size_t{7}); }
size_t blockBytes(uint32_t cap) { return nodesOffset(cap) + size_t{cap} * 16; }

void* allocate(size_t bytes) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}
}  // namespace

struct alignas(8) CompactTree::Node {
    unsigned char raw[16] = {};

    Tag tag() const { return static_cast<Tag>(raw[0]); }
    // Copied with memcpy because raw is an array of bytes that holds different types in turn; T
    // must fit into 8 bytes and match the tag.
    template <class T>
    T payload() const {
        T v;
        std::memcpy(&v, raw + 8, sizeof v);
        return v;
    }
    // Overwrites the old pointer without freeing it, so a node that owns a block or a long text
    // must be destroyed or moved from first.
    template <class T>
    void setPayload(Tag t, T v) {
        raw[0] = t;
        std::memcpy(raw + 8, &v, sizeof v);
    }
    Block* block() const { return payload<Block*>(); }
    uint32_t* keys() const { return reinterpret_cast<uint32_t*>(block() + 1); }
    // Depends on the block's cap, so pointers from here and from keys() are void once the node is
    // reshaped.
    Node* children() const {
        auto* b = block();
        return reinterpret_cast<Node*>(reinterpret_cast<char*>(b) + nodesOffset(b->cap));
    }
    uint32_t size() const { return tag() == Object ? block()->size : 0; }
    // Valid for the two text tags only. A short text's view points into the node itself, so it
    // ends when the node moves; a long text is a 4-byte length followed by the bytes, without a
    // closing zero.
    std::string_view text() const {
        if (tag() == ShortText) return {reinterpret_cast<const char*>(raw + 2), raw[1]};
        auto* p = payload<const char*>();
        uint32_t len;
        std::memcpy(&len, p, sizeof len);
        return {p + sizeof len, len};
    }
};
// The size 16 is written out in blockBytes() and in the memcpy and memmove calls below.
static_assert(sizeof(CompactTree::Node) == 16);

// Every key once, with the number of objects that use it; ids are reused once free.
struct CompactTree::Keys {
    struct Entry {
        std::string text;
        uint32_t uses = 0;
    };
    std::deque<Entry> entries;  // by id; a deque keeps the texts the index points to in place
    std::vector<uint32_t> freeIds;
    std::unordered_map<std::string_view, uint32_t> index;

    const uint32_t* find(std::string_view key) const {
        auto it = index.find(key);
        return it == index.end() ? nullptr : &it->second;
    }
    // Counts one use for the object that takes the key. Each acquire needs one release when the
    // key leaves that object.
    uint32_t acquire(std::string_view key) {
        if (auto* id = find(key)) {
            ++entries[*id].uses;
            return *id;
        }
        uint32_t id;
        if (!freeIds.empty()) {
            id = freeIds.back();
            freeIds.pop_back();
        } else {
            id = static_cast<uint32_t>(entries.size());
            entries.emplace_back();
        }
        auto& e = entries[id];
        e.text.assign(key);
        // The text must have its final buffer before the index is filled, because the index's key
        // is a view of it.
        e.text.shrink_to_fit();
        e.uses = 1;
        index.emplace(std::string_view(e.text), id);
        return id;
    }
    void release(uint32_t id) {
        auto& e = entries[id];
        if (--e.uses > 0) return;
        // Erased while the text still exists: the index compares its keys through views of it.
        // Swapping then frees the buffer, which a mere clear() would keep.
        index.erase(std::string_view(e.text));
        std::string().swap(e.text);
        freeIds.push_back(id);
    }
    std::string_view text(uint32_t id) const { return entries[id].text; }
};

namespace {
using Node = CompactTree::Node;
using Keys = CompactTree::Keys;

// Frees all that n owns, children first, and gives back one use of each key. The node ends absent,
// so calling it again on the same node does nothing.
void destroy(Node& n, Keys& keys) {
    switch (n.tag()) {
        case LongText:
            std::free(n.payload<char*>());
            break;
        case Object: {
            auto* b = n.block();
            auto* ids = n.keys();
            auto* kids = n.children();
            for (uint32_t i = 0; i < b->size; ++i) {
                destroy(kids[i], keys);
                keys.release(ids[i]);
            }
            std::free(b);
            break;
        }
        default:
            break;
    }
    n = Node{};
}

Block* newBlock(uint32_t cap) {
    auto* b = static_cast<Block*>(allocate(blockBytes(cap)));
    b->size = 0;
    b->cap = cap;
    return b;
}

// Moves n's children into a block of room `cap` (>= size).
void reshape(Node& n, uint32_t cap) {
    // The children are copied as bytes and now belong to the new block, so the old one is freed
    // without destroying them. A cap below the size would write past the new block.
    auto* old = n.block();
    auto* b = newBlock(cap);
    b->size = old->size;
    Node moved;
    moved.setPayload(Object, b);
    std::memcpy(moved.keys(), n.keys(), size_t{old->size} * 4);
    std::memcpy(static_cast<void*>(moved.children()), n.children(), size_t{old->size} * 16);
    std::free(old);
    n = moved;
}

// Where key id sits (or would sit) among n's children.
uint32_t position(const Node& n, uint32_t id) {
    // n must be an object. Among ids 2, 5, 9, id 5 gives 1, id 6 gives 2 and id 10 gives 3, so
    // callers test both for the end and for an equal id.
    auto* ids = n.keys();
    return static_cast<uint32_t>(std::lower_bound(ids, ids + n.block()->size, id) - ids);
}

Node* childOf(const Node& n, const Keys& keys, std::string_view key) {
    if (n.tag() != Object) return nullptr;
    // A key that no object in the tree uses is not in the index, which settles the question
    // without a search.
    auto* id = keys.find(key);
    if (!id) return nullptr;
    uint32_t i = position(n, *id);
    if (i == n.block()->size || n.keys()[i] != *id) return nullptr;
    return &n.children()[i];
}

// A new absent child of n (an object, or absent and made one) at position i, under key id
// (whose use the caller has counted).
Node& insertChild(Node& n, uint32_t i, uint32_t id) {
    // A scalar must have been destroyed by the caller, since its payload is overwritten here.
    if (n.tag() != Object) n.setPayload(Object, newBlock(1));
    auto* b = n.block();
    if (b->size == b->cap) {
        // Grows by half but by at least one: 1, 2, 3, 4, 6, 9. The old block is freed, so b has to
        // be read again.
        reshape(n, std::max<uint32_t>(b->cap + b->cap / 2, b->cap + 1));
        b = n.block();
    }
    auto* ids = n.keys();
    auto* kids = n.children();
    // The ranges overlap, hence memmove. The reference returned holds only until the next change
    // to n's children.
    std::memmove(ids + i + 1, ids + i, size_t{b->size - i} * 4);
    std::memmove(static_cast<void*>(kids + i + 1), kids + i, size_t{b->size - i} * 16);
    ids[i] = id;
    kids[i] = Node{};
    ++b->size;
    return kids[i];
}

// Removes n's child at position i; n becomes absent when it was the last.
void eraseChild(Node& n, uint32_t i, Keys& keys) {
    auto* b = n.block();
    auto* ids = n.keys();
    auto* kids = n.children();
    destroy(kids[i], keys);
    keys.release(ids[i]);
    std::memmove(ids + i, ids + i + 1, size_t{b->size - i - 1} * 4);
    std::memmove(static_cast<void*>(kids + i), kids + i + 1, size_t{b->size - i - 1} * 16);
    // The block goes with its last child, and the absent tag tells removeBelow() to remove n from
    // its parent as well.
    if (--b->size == 0) {
        std::free(b);
        n = Node{};
        return;
    }
    // Leaves a quarter of spare room so the next insertion need not move everything again: with
    // cap 100, falling to 49 children gives a cap of 49 + 12 = 61. Blocks of up to 8 are left
    // alone.
    if (b->cap > 8 && b->size < b->cap / 2) reshape(n, b->size + b->size / 4);
}

void build(Node& out, const json::value& v, Keys& keys);

void buildObject(Node& out, const std::vector<std::pair<std::string_view, const json::value*>>& kv,
                 Keys& keys) {
    // Collected here first, because the number of children is known only after the absent ones are
    // dropped, and their order only after every key has its id.
    std::vector<std::pair<uint32_t, Node>> kids;
    kids.reserve(kv.size());
    for (auto& [key, value] : kv) {
        Node child;
        build(child, *value, keys);
        // Skipped before acquire, so a key whose value is null or empty gets no use counted.
        if (child.tag() == Absent) continue;
        kids.emplace_back(keys.acquire(key), child);
    }
    if (kids.empty()) return;
    // By id, not by text, as position() searches the ids.
    std::sort(kids.begin(), kids.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    auto* b = newBlock(static_cast<uint32_t>(kids.size()));
    b->size = b->cap;
    out.setPayload(Object, b);
    for (uint32_t i = 0; i < b->size; ++i) {
        out.keys()[i] = kids[i].first;
        out.children()[i] = kids[i].second;
    }
}

void build(Node& out, const json::value& v, Keys& keys) {
    // Overwrites without freeing, so out must own nothing when it comes in.
    out = Node{};
    switch (v.kind()) {
        case json::kind::null:
            return;
        case json::kind::bool_:
            out.raw[0] = v.get_bool() ? True : False;
            return;
        case json::kind::int64:
            out.setPayload(Int, v.get_int64());
            return;
        case json::kind::uint64:
            out.setPayload(UInt, v.get_uint64());
            return;
        case json::kind::double_:
            out.setPayload(Double, v.get_double());
            return;
        case json::kind::string: {
            auto& s = v.get_string();
            // 14 bytes still fit into the node; a text of 15 takes a separate block of 4 + 15 = 19
            // bytes.
            if (s.size() <= kShortText) {
                out.raw[0] = ShortText;
                out.raw[1] = static_cast<unsigned char>(s.size());
                std::memcpy(out.raw + 2, s.data(), s.size());
                return;
            }
            auto len = static_cast<uint32_t>(s.size());
            auto* p = static_cast<char*>(allocate(sizeof len + len));
            std::memcpy(p, &len, sizeof len);
            std::memcpy(p + sizeof len, s.data(), len);
            out.setPayload(LongText, p);
            return;
        }
        case json::kind::object: {
            std::vector<std::pair<std::string_view, const json::value*>> kv;
            kv.reserve(v.get_object().size());
            for (auto& m : v.get_object()) kv.emplace_back(m.key(), &m.value());
            buildObject(out, kv, keys);
            return;
        }
        case json::kind::array: {
            auto& a = v.get_array();
            // Sized up front because kv holds views of these strings, which would break if the
            // vector grew. An array becomes an object with its indexes as keys: ["a", null, "b"]
            // is stored under "0" and "2".
            std::vector<std::string> names(a.size());
            std::vector<std::pair<std::string_view, const json::value*>> kv;
            for (size_t i = 0; i < a.size(); ++i) {
                names[i] = std::to_string(i);
                kv.emplace_back(names[i], &a[i]);
            }
            buildObject(out, kv, keys);
            return;
        }
    }
}

json::value toJson(const Node& n, const Keys& keys) {
    switch (n.tag()) {
        case Absent:
            return nullptr;
        case False:
            return false;
        case True:
            return true;
        case Int:
            return n.payload<int64_t>();
        case UInt:
            return n.payload<uint64_t>();
        case Double:
            return n.payload<double>();
        case ShortText:
        case LongText:
            return json::string(n.text());
        case Object: {
            // Members come out in the order of their ids, not of their texts, and a stored array
            // comes back as an object.
            json::object o;
            uint32_t size = n.block()->size;
            o.reserve(size);
            for (uint32_t i = 0; i < size; ++i)
                o.emplace(keys.text(n.keys()[i]), toJson(n.children()[i], keys));
            return o;
        }
    }
    return nullptr;
}

// Deletes the node at keys[i..] below n, into *removed when asked; true when n is left empty
// (absent).
bool removeBelow(Node& n, const std::vector<std::string>& path, size_t i, Keys& keys,
                 json::value* removed = nullptr) {
    // The path must not be empty; callers treat the root themselves. If a key is missing or a
    // scalar is in the way, nothing changes and *removed is left as it was.
    if (n.tag() != Object) return false;
    auto* id = keys.find(path[i]);
    if (!id) return false;
    uint32_t at = position(n, *id);
    if (at == n.block()->size || n.keys()[at] != *id) return false;
    // Parents left empty go too: deleting a/b/c when c is b's only child empties b, so the call
    // for a erases b, and so on upwards.
    if (i + 1 == path.size()) {
        if (removed) *removed = toJson(n.children()[at], keys);
        eraseChild(n, at, keys);
    } else if (removeBelow(n.children()[at], path, i + 1, keys, removed)) {
        eraseChild(n, at, keys);
    }
    return n.tag() == Absent;
}

void shrink(Node& n) {
    if (n.tag() != Object) return;
    // Done before the descent, since it moves the children; the loop therefore reads the block
    // afresh each time.
    if (n.block()->cap > n.block()->size) reshape(n, n.block()->size);
    for (uint32_t i = 0; i < n.block()->size; ++i) shrink(n.children()[i]);
}

// Stops counting at the limit, so large subtrees stay cheap. With limit 3 an object of five
// numbers gives 3, which means "3 or more"; to learn whether there are more than 3, pass 4.
size_t countValues(const Node& n, size_t limit) {
    if (n.tag() == Absent) return 0;
    if (n.tag() != Object) return 1;
    size_t total = 0;
    for (uint32_t i = 0; i < n.block()->size && total < limit; ++i)
        total += countValues(n.children()[i], limit - total);
    return total;
}

const Node* find(const Node& root, const Keys& keys, const Path& path) {
    // An empty path gives the root, or null when the tree is empty.
    const Node* n = &root;
    for (auto& k : path.keys()) {
        n = childOf(*n, keys, k);
        if (!n) return nullptr;
    }
    return n->tag() == Absent ? nullptr : n;
}
}  // namespace

CompactTree::CompactTree() : root_(std::make_unique<Node>()), keys_(std::make_unique<Keys>()) {}

CompactTree::~CompactTree() { destroy(*root_, *keys_); }

json::value CompactTree::get(const Path& path) const {
    auto* n = find(*root_, *keys_, path);
    return n ? toJson(*n, *keys_) : json::value(nullptr);
}

CompactTree::Shape CompactTree::shapeAt(const Path& path) const {
    auto* n = find(*root_, *keys_, path);
    if (!n) return Shape::Absent;
    return n->tag() == Object ? Shape::Object : Shape::Scalar;
}

size_t CompactTree::valueCount(const Path& path, size_t limit) const {
    auto* n = find(*root_, *keys_, path);
    return n ? countValues(*n, limit) : 0;
}

size_t CompactTree::childCount(const Path& path) const {
    auto* n = find(*root_, *keys_, path);
    return n ? n->size() : 0;
}

void CompactTree::set(const Path& path, const json::value& v) {
    // null, {} and [] all mean deletion.
    bool deletes = v.is_null() || (v.is_object() && v.get_object().empty()) ||
                   (v.is_array() && v.get_array().empty());
    if (path.isRoot()) {
        Node fresh;
        // Built before the old tree is destroyed, so keys found in both keep their ids.
        if (!deletes) build(fresh, v, *keys_);
        destroy(*root_, *keys_);
        *root_ = fresh;
        return;
    }
    if (deletes) {
        removeBelow(*root_, path.keys(), 0, *keys_);
        return;
    }
    // Built first: a value that holds no key of the path's keys keeps their ids in use.
    Node fresh;
    build(fresh, v, *keys_);
    Node* n = root_.get();
    for (auto& k : path.keys()) {
        // A scalar on the way gives way to an object: writing a/b when a holds 5 loses the 5.
        if (n->tag() != Object) destroy(*n, *keys_);
        if (Node* child = childOf(*n, *keys_, k)) {
            n = child;
            continue;
        }
        uint32_t id = keys_->acquire(k);
        // position() reads the block, which an absent node does not have, so its first child goes
        // to 0.
        n = &insertChild(*n, n->tag() == Object ? position(*n, id) : 0, id);
    }
    // Frees the former value; for a child just inserted there is nothing to free.
    destroy(*n, *keys_);
    *n = fresh;
}

// Writes like set() and returns what was there before, null if nothing. If a scalar on the way had
// to give way, its value and depth are reported too: writing a/b/c when a holds 5 gives depth 1
// and displaced 5. *displacedDepth must be empty on entry. Deletions displace nothing.
json::value CompactTree::exchange(const Path& path, const json::value& v,
                                  std::optional<size_t>* displacedDepth, json::value* displaced) {
    bool deletes = v.is_null() || (v.is_object() && v.get_object().empty()) ||
                   (v.is_array() && v.get_array().empty());
    json::value old;
    if (path.isRoot()) {
        old = toJson(*root_, *keys_);
        set(path, v);
        return old;
    }
    if (deletes) {
        // old stays null when the path leads to no value.
        removeBelow(*root_, path.keys(), 0, *keys_, &old);
        return old;
    }
    Node fresh;
    build(fresh, v, *keys_);
    Node* n = root_.get();
    auto& keys = path.keys();
    for (size_t i = 0; i < keys.size(); ++i) {
        if (n->tag() != Object) {
            if (n->tag() != Absent && !*displacedDepth) {
                *displacedDepth = i;
                *displaced = toJson(*n, *keys_);
            }
            destroy(*n, *keys_);
        }
        if (Node* child = childOf(*n, *keys_, keys[i])) {
            n = child;
            continue;
        }
        uint32_t id = keys_->acquire(keys[i]);
        n = &insertChild(*n, n->tag() == Object ? position(*n, id) : 0, id);
    }
    // Read after the walk, when n is the target; a child just inserted is absent and gives null.
    old = toJson(*n, *keys_);
    destroy(*n, *keys_);
    *n = fresh;
    return old;
}

// Takes the spare room out of every block, so the next insertion into any object has to move its
// block.
void CompactTree::shrinkToFit() { shrink(*root_); }

// Counts the index, because entries also holds freed ids waiting for reuse.
size_t CompactTree::keyCount() const { return keys_->index.size(); }

}  // namespace treedb
