/*
 * Keeps stored JSON as nested objects in which null means absent, and provides the reads, writes,
 * checks and text output for that form. Incoming values must pass through normalized() or
 * prepareUpdate() first, because assign() stores what it is given unchecked. lookup() and assign()
 * walk the tree one path key at a time, while serializeSorted() orders object members by
 * keyLess(). No state is held here: the caller owns the root, and a pointer from lookup() points
 * into it.
 */
#include "server/treedb/value_tree.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace treedb {

namespace {
// Depth is counted from the tree's root. Nullopt is an error and stops the whole walk, while a
// JSON null is a valid result meaning nothing is left to store: {"a":{"b":null},"c":1} loses b,
// then the emptied a, and returns {"c":1}.
std::optional<json::value> normalizeAt(const json::value& v, size_t depth, std::string* error) {
    auto tooDeep = [&] {
        if (error) *error = "value nested deeper than " + std::to_string(kMaxDepth) + " levels";
        return std::nullopt;
    };
    if (v.is_object() || v.is_array()) {
        if (depth >= kMaxDepth) {
            // Children of a container at the limit would sit one level too deep, so only an empty
            // one may pass, and it becomes null below. {"a":null} is refused here although it
            // would shrink to nothing.
            bool empty = v.is_object() ? v.get_object().empty() : v.get_array().empty();
            if (!empty) return tooDeep();
        }
        json::object out;
        auto add = [&](std::string_view key, const json::value& child) -> bool {
            if (auto why = keyError(key)) {
                if (error) *error = *why + ": \"" + std::string(key.substr(0, 64)) + "\"";
                return false;
            }
            auto n = normalizeAt(child, depth + 1, error);
            if (!n) return false;
            if (!n->is_null()) out[key] = std::move(*n);
            return true;
        };
        if (v.is_object()) {
            for (auto& kv : v.get_object())
                if (!add(kv.key(), kv.value())) return std::nullopt;
        } else {
            // Nulls are dropped but the other elements keep their index: [7,null,9] becomes
            // {"0":7,"2":9}.
            auto& a = v.get_array();
            for (size_t i = 0; i < a.size(); ++i)
                if (!add(std::to_string(i), a[i])) return std::nullopt;
        }
        if (out.empty()) return json::value(nullptr);
        return json::value(std::move(out));
    }
    if (depth > kMaxDepth) return tooDeep();
    // appendNumber() would write infinity or NaN as null, which reads back as an absent node.
    if (v.is_double() && !std::isfinite(v.get_double())) {
        if (error) *error = "numbers must be finite";
        return std::nullopt;
    }
    return v;
}

// A decimal's text added to out: the shortest digits that read back the same, kept a decimal
// when read back (5.0 stays "5.0", not the integer 5); JSON has no infinities or NaN.
void appendNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, static_cast<size_t>(end - buf));
    out += text;
    // Text such as "1e+20" already reads back as a decimal, and a suffix would break it; only bare
    // digits need one.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// A JSON string: most keys and texts need no escapes and go in as they are; the others are
// escaped by the serializer.
void appendString(std::string& out, std::string_view text) {
    bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\';
    });
    if (!plain) {
        out += json::serialize(json::string_view(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void serializeInto(std::string& out, const json::value& v) {
    char digits[24];
    switch (v.kind()) {
        case json::kind::double_:
            appendNumber(out, v.get_double());
            return;
        case json::kind::int64:
            out.append(digits, std::to_chars(digits, digits + sizeof digits, v.get_int64()).ptr);
            return;
        case json::kind::uint64:
            out.append(digits, std::to_chars(digits, digits + sizeof digits, v.get_uint64()).ptr);
            return;
        case json::kind::bool_:
            out += v.get_bool() ? "true" : "false";
            return;
        case json::kind::null:
            out += "null";
            return;
        case json::kind::string:
            appendString(out, v.get_string());
            return;
        default:
            break;
    }
    // Only an array gets here. The library writes it whole, so objects inside it keep their stored
    // order; normalized values contain no arrays.
    if (!v.is_object()) {
        out += json::serialize(v);
        return;
    }
    // The members in children order, without copying their keys.
    auto& o = v.get_object();
    // Up to 16 members are sorted through pointers on the stack; a larger object uses the vector,
    // which must outlive every use of members.
    const json::key_value_pair* few[16];
    std::vector<const json::key_value_pair*> many;
    const json::key_value_pair** members = few;
    if (o.size() > std::size(few)) {
        many.resize(o.size());
        members = many.data();
    }
    size_t n = 0;
    for (auto& kv : o) members[n++] = &kv;
    std::sort(members, members + n,
              [](const json::key_value_pair* a, const json::key_value_pair* b) {
                  return keyLess(a->key(), b->key());
              });
    out += '{';
    for (size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        appendString(out, members[i]->key());
        out += ':';
        serializeInto(out, members[i]->value());
    }
    out += '}';
}
}  // namespace

std::string numberText(double d) {
    std::string s;
    appendNumber(s, d);
    return s;
}

std::optional<json::value> normalized(const json::value& v, size_t baseDepth, std::string* error) {
    return normalizeAt(v, baseDepth, error);
}

const json::value* lookup(const json::value& root, const Path& path) {
    const json::value* node = &root;
    for (auto& k : path.keys()) {
        if (!node->is_object()) return nullptr;
        auto* next = node->get_object().if_contains(k);
        if (!next) return nullptr;
        node = next;
    }
    // Matters for an empty tree: its root is null, and the root path skips the loop.
    return node->is_null() ? nullptr : node;
}

json::value valueAt(const json::value& root, const Path& path) {
    auto* v = lookup(root, path);
    return v ? *v : json::value(nullptr);
}

void assign(json::value& root, const Path& path, json::value v) {
    if (path.isRoot()) {
        root = std::move(v);
        return;
    }
    if (v.is_null()) {
        // Walk down remembering the chain, then erase and prune upward.
        std::vector<json::object*> chain;
        json::value* node = &root;
        // Stops at the parent of the last key, so chain[i] is the object that holds keys()[i]. A
        // missing or scalar step means there is nothing to delete, and the tree stays untouched.
        for (size_t i = 0; i + 1 < path.depth(); ++i) {
            if (!node->is_object()) return;
            auto* next = node->get_object().if_contains(path.keys()[i]);
            if (!next) return;
            chain.push_back(&node->get_object());
            node = next;
        }
        if (!node->is_object()) return;
        node->get_object().erase(path.keys().back());
        if (!node->get_object().empty()) return;
        // Prune: the emptied node disappears from its parent, and so on up.
        for (size_t i = chain.size(); i-- > 0;) {
            // Goes from the deepest ancestor up: deleting a/b/c from {"a":{"b":{"c":1}}} empties
            // b, erases b from a, then a from the root. The first ancestor with another child ends
            // it.
            chain[i]->erase(path.keys()[i]);
            if (!chain[i]->empty()) return;
        }
        root = nullptr;
        return;
    }
    json::value* node = &root;
    for (size_t i = 0; i < path.depth(); ++i) {
        // A scalar or null in the way gives place to an object: writing 1 at a/b over {"a":5}
        // gives {"a":{"b":1}}, and the 5 is lost.
        if (!node->is_object()) *node = json::object();
        auto& o = node->get_object();
        node = &o[path.keys()[i]];
    }
    *node = std::move(v);
}

std::vector<std::string> sortedKeys(const json::object& o) {
    std::vector<std::string> keys;
    keys.reserve(o.size());
    for (auto& kv : o) keys.emplace_back(kv.key());
    std::sort(keys.begin(), keys.end(),
              [](const std::string& a, const std::string& b) { return keyLess(a, b); });
    return keys;
}

std::string serializeSorted(const json::value& v) {
    std::string out;
    out.reserve(128);  // most answers and events in one go
    serializeInto(out, v);
    return out;
}

// A scalar v is reported at base itself. Arrays are passed whole, not entered, and members come in
// the object's own order, not in children order.
void forEachLeaf(const Path& base, const json::value& v,
                 const std::function<void(const Path&, const json::value&)>& fn) {
    if (v.is_null()) return;
    if (!v.is_object()) {
        fn(base, v);
        return;
    }
    for (auto& kv : v.get_object()) forEachLeaf(base.child(kv.key()), kv.value(), fn);
}

std::optional<std::vector<UpdateEntry>> prepareUpdate(const Path& base, const json::object& keys,
                                                      std::string* error) {
    std::vector<UpdateEntry> entries;
    entries.reserve(keys.size());
    for (auto& kv : keys) {
        auto rel = Path::parse(kv.key(), error);
        if (!rel) return std::nullopt;
        if (rel->isRoot()) {
            if (error) *error = "empty key in update";
            return std::nullopt;
        }
        // normalized() alone would let an empty object beyond the limit through as null, so the
        // path is measured first.
        if (base.depth() + rel->depth() > kMaxDepth) {
            if (error) *error = "path deeper than " + std::to_string(kMaxDepth) + " levels";
            return std::nullopt;
        }
        // A null result is kept as an entry, since it stands for a deletion. Depth goes on from
        // the target: under a base of 2 keys, "x/y" starts at 4.
        auto value = normalized(kv.value(), base.depth() + rel->depth(), error);
        if (!value) return std::nullopt;
        entries.push_back({std::move(*rel), std::move(*value)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const UpdateEntry& a, const UpdateEntry& b) { return a.relative < b.relative; });
    // Sorted by keys, a path's descendants directly follow it; so overlap shows in neighbours.
    for (size_t i = 1; i < entries.size(); ++i) {
        // Keys "a", "c" and "a/b" sort to "a", "a/b", "c", and the first pair is refused; its
        // outcome would depend on which was written first.
        if (entries[i - 1].relative.isPrefixOf(entries[i].relative)) {
            if (error)
                *error = "overlapping paths in update: \"" + entries[i - 1].relative.storageKey() +
                         "\" and \"" + entries[i].relative.storageKey() + "\"";
            return std::nullopt;
        }
    }
    return entries;
}

size_t approximateSize(const json::value& v) {
    switch (v.kind()) {
        case json::kind::object: {
            size_t n = 2;
            // The 4 covers two quotes, a colon and a comma, the 2 above the braces: {"a":"hi"}
            // counts 2 + 1 + 4 + 4 = 11 for 10 characters of text.
            for (auto& kv : v.get_object()) n += kv.key().size() + 4 + approximateSize(kv.value());
            return n;
        }
        case json::kind::array: {
            size_t n = 2;
            for (auto& e : v.get_array()) n += 1 + approximateSize(e);
            return n;
        }
        case json::kind::string:
            return v.get_string().size() + 2;
        default:
            return 8;
    }
}

}  // namespace treedb
