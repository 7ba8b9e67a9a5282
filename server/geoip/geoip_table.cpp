/*
 * Turns the operator's JSON into address ranges and finds the place an address belongs to. IPv4
 * and IPv6 addresses alike become 16 big-endian bytes, so comparing the arrays compares the
 * numbers. parse() fills a local table and returns it only when all of it is valid; index() must
 * run after the last range is added, because lookup() reaches the ranges through the order it
 * builds. clientAddress() chooses the address to look up when a proxy stands in between.
 */
#include "server/geoip/geoip_table.h"

#include <arpa/inet.h>

#include <algorithm>
#include <boost/json.hpp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "server/content_dir.h"

namespace geoip {
namespace {

constexpr Address kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};

bool isMapped(const Address& a) {
    // The first 12 bytes mark an IPv4 address; the last four hold it.
    return std::equal(a.begin(), a.begin() + 12, kMappedPrefix.begin());
}

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

// A CIDR block "a/n" or a lone address; prefix lengths count IPv4 bits for IPv4.
std::optional<Range> parseBlock(std::string_view text) {
    const auto slash = text.find('/');
    auto base = parseAddress(trim(text.substr(0, slash)));
    if (!base) return std::nullopt;
    const bool v4 = isMapped(*base);
    int bits = 128;
    if (slash != std::string_view::npos) {
        const std::string n = trim(text.substr(slash + 1));
        // At most three digits get through, so stoi() can neither throw nor overflow.
        if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        // An IPv4 prefix is moved behind the 96 fixed bits: /24 becomes 120, and /33 becomes 129
        // and is refused. A lone address keeps 128 and forms a range of one.
        bits = std::stoi(n) + (v4 ? 96 : 0);
        if (bits > 128 || (v4 && bits < 96)) return std::nullopt;
    }
    Range r;
    r.first = r.last = *base;
    for (int i = bits; i < 128; ++i) {
        const auto byte = static_cast<size_t>(i / 8);
        const auto mask = static_cast<std::uint8_t>(0x80u >> (i % 8));
        r.first[byte] = static_cast<std::uint8_t>(r.first[byte] & ~mask);
        r.last[byte] = static_cast<std::uint8_t>(r.last[byte] | mask);
    }
    return r;
}

// A missing member and one that is not a string both read as empty text.
std::string member(const boost::json::object& o, const char* name) {
    const auto* v = o.if_contains(name);
    return v && v->is_string() ? std::string(v->as_string()) : std::string();
}

Place placeOf(const boost::json::object& o) {
    return {member(o, "country"), member(o, "countryCode"), member(o, "city"),
            member(o, "organization")};
}

// The number of addresses a range holds, as a comparable big-endian width.
Address width(const Range& r) {
    // Computes last minus first byte by byte from the low end, so a lone address has width 0. For
    // 0x0100 - 0x00FF the low byte is 0 - 255 = -255, stored as 1 with a borrow, and the next is 1
    // - 0 - 1 = 0.
    Address w{};
    int borrow = 0;
    for (int i = 15; i >= 0; --i) {
        int d = r.last[static_cast<size_t>(i)] - r.first[static_cast<size_t>(i)] - borrow;
        borrow = d < 0 ? 1 : 0;
        w[static_cast<size_t>(i)] = static_cast<std::uint8_t>(d + (borrow ? 256 : 0));
    }
    return w;
}

}  // namespace

std::optional<Address> parseAddress(std::string_view text) {
    // inet_pton() needs a zero-terminated string, which a string_view does not promise.
    const std::string s(text);
    Address a{};
    in_addr v4{};
    if (s.find(':') == std::string::npos) {
        if (inet_pton(AF_INET, s.c_str(), &v4) != 1) return std::nullopt;
        a = kMappedPrefix;
        // inet_pton() leaves the bytes in network order, the order Address uses, so they are
        // copied unchanged.
        std::memcpy(a.data() + 12, &v4, 4);
        return a;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) != 1) return std::nullopt;
    std::memcpy(a.data(), &v6, 16);
    return a;
}

std::string formatAddress(const Address& a) {
    char buffer[INET6_ADDRSTRLEN] = {};
    if (isMapped(a)) {
        inet_ntop(AF_INET, a.data() + 12, buffer, sizeof buffer);
    } else {
        inet_ntop(AF_INET6, a.data(), buffer, sizeof buffer);
    }
    return buffer;
}

std::optional<GeoIpTable> GeoIpTable::parse(std::string_view json, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<GeoIpTable> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    boost::system::error_code ec;
    const auto doc = boost::json::parse(json, ec);
    if (ec || !doc.is_object()) return fail("the table is not a JSON object");
    const auto& root = doc.as_object();
    GeoIpTable table;
    if (const auto* d = root.if_contains("default")) {
        if (!d->is_object()) return fail("\"default\" must be an object");
        table.default_ = placeOf(d->as_object());
    }
    if (const auto* list = root.if_contains("trustedProxies")) {
        if (!list->is_array()) return fail("\"trustedProxies\" must be an array of addresses");
        for (const auto& p : list->as_array()) {
            auto block = p.is_string() ? parseBlock(p.as_string()) : std::nullopt;
            if (!block)
                return fail("trusted proxy " + boost::json::serialize(p) + " is not an address");
            table.trusted_.push_back(*block);
        }
    }
    if (const auto* list = root.if_contains("ranges")) {
        if (!list->is_array()) return fail("\"ranges\" must be an array");
        size_t index = 0;
        for (const auto& entry : list->as_array()) {
            const std::string where = "range " + std::to_string(index++);
            if (!entry.is_object()) return fail(where + " is not an object");
            const auto& o = entry.as_object();
            std::optional<Range> r;
            // "cidr" takes precedence: when it is present, "from" and "to" are not read.
            if (o.contains("cidr")) {
                r = parseBlock(member(o, "cidr"));
                if (!r) return fail(where + ": \"cidr\" is not an address block");
            } else {
                auto from = parseAddress(member(o, "from"));
                auto to = parseAddress(member(o, "to"));
                if (!from || !to)
                    return fail(where + " needs \"cidr\", or \"from\" and \"to\" addresses");
                // Checked apart from the order, since a mixed pair may still compare as ascending
                // numbers.
                if (isMapped(*from) != isMapped(*to)) return fail(where + " mixes IPv4 and IPv6");
                if (*to < *from) return fail(where + ": \"to\" comes before \"from\"");
                r = Range{*from, *to, {}};
            }
            r->place = placeOf(o);
            table.ranges_.push_back(std::move(*r));
        }
    }
    table.index();
    return table;
}

// Sorts positions instead of the ranges themselves, so ranges_ keeps the file's order, which
// lookup() needs to settle ties. maxLast_[i] is the furthest end among the first i + 1 sorted
// ranges: with ends 50, 20 and 70 it holds 50, 50, 70.
void GeoIpTable::index() {
    byFirst_.resize(ranges_.size());
    for (size_t i = 0; i < byFirst_.size(); ++i) byFirst_[i] = i;
    std::stable_sort(byFirst_.begin(), byFirst_.end(),
                     [&](size_t a, size_t b) { return ranges_[a].first < ranges_[b].first; });
    maxLast_.resize(byFirst_.size());
    for (size_t i = 0; i < byFirst_.size(); ++i)
        maxLast_[i] = i == 0 ? ranges_[byFirst_[0]].last
                             : std::max(maxLast_[i - 1], ranges_[byFirst_[i]].last);
}

std::optional<GeoIpTable> GeoIpTable::load(const std::string& file, std::string* error) {
    std::ifstream in(file);
    if (!in) {
        if (error) *error = "cannot read the geo-IP table " + file;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    // parse() knows nothing of the file, so its message is collected here and prefixed with the
    // name.
    auto table = parse(text.str(), &why);
    if (!table && error) *error = file + ": " + why;
    return table;
}

// With ranges 0-100, 10-20 and 30-40, address 35 starts at the third range, which holds it with
// width 10. The second ends too early and is skipped, and the first holds it with width 100, so
// the third wins. The result refers into this table and is valid only as long as the table is.
const Place& GeoIpTable::lookup(const Address& address) const {
    // The ranges that start at or before the address, walked backwards while one of
    // them may still reach it.
    auto end = std::upper_bound(byFirst_.begin(), byFirst_.end(), address,
                                [&](const Address& a, size_t i) { return a < ranges_[i].first; });
    const Range* best = nullptr;
    size_t bestIndex = 0;
    Address bestWidth{};
    for (auto k = static_cast<size_t>(end - byFirst_.begin()); k > 0; --k) {
        // maxLast_ never decreases along the order, so when the furthest end so far falls short,
        // no earlier range can reach the address.
        if (maxLast_[k - 1] < address) break;
        const size_t i = byFirst_[k - 1];
        const Range& r = ranges_[i];
        // This range ends too early, but a wider one that starts before it may still hold the
        // address.
        if (r.last < address) continue;
        const Address w = width(r);
        // Equal widths go to the smaller position in the file, whatever order the walk meets them
        // in.
        if (!best || w < bestWidth || (w == bestWidth && i < bestIndex)) {
            best = &r;
            bestIndex = i;
            bestWidth = w;
        }
    }
    return best ? best->place : default_;
}

bool GeoIpTable::isTrustedProxy(const Address& peer) const {
    return std::any_of(trusted_.begin(), trusted_.end(),
                       [&](const Range& r) { return !(peer < r.first) && !(r.last < peer); });
}

// Take a trusted peer P and the header "A, B, Q" with Q trusted as well: the walk moves from P to
// Q to B and stops there, as B is not trusted. A is never consulted, since only B vouches for it.
// If all hops are trusted, the left-most is returned.
std::optional<Address> GeoIpTable::clientAddress(std::string_view peer,
                                                 std::string_view forwardedFor) const {
    auto client = parseAddress(peer);
    if (!client) return std::nullopt;
    if (!isTrustedProxy(*client) || forwardedFor.empty()) return client;
    std::vector<std::string> hops;
    std::stringstream in{std::string(forwardedFor)};
    // An empty entry, as in "A,,B", is kept and later fails to parse, which ends the walk there.
    for (std::string hop; std::getline(in, hop, ',');) hops.push_back(trim(hop));
    // Walk from the nearest hop outwards while the hop we stand on is a trusted proxy.
    for (auto it = hops.rbegin(); it != hops.rend() && isTrustedProxy(*client); ++it) {
        auto hop = parseAddress(*it);
        if (!hop) break;  // a forged or broken entry: believe nothing beyond it
        client = hop;
    }
    return client;
}

std::string defaultTableFile() {
    return server::contentDir() + "/server/geoip.json";
}

}  // namespace geoip
