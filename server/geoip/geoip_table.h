#pragma once
// The geo-IP table: address ranges (IPv4 and IPv6, as CIDR blocks or from-to
// pairs) with the country, country code, city and organisation they belong to,
// a default row for addresses no range holds, and the proxies whose
// forwarded-for header is believed. Operators edit it as a JSON file:
//
//   {"trustedProxies": ["10.0.0.5", "fd00::/8"],
//    "default": {"country": "...", "countryCode": "..", "city": "...", "organization": "..."},
//    "ranges": [{"cidr": "203.0.113.0/24", "country": "...", ...},
//               {"from": "2001:db8::", "to": "2001:db8::ffff", ...}]}
//
// The narrowest range that holds an address answers (the first listed among equals).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace geoip {

// An address in IPv6 form (IPv4 as ::ffff:a.b.c.d), compared as a 128-bit number.
using Address = std::array<std::uint8_t, 16>;

// Parses "203.0.113.7", "2001:db8::1" or "::ffff:203.0.113.7"; nullopt for anything else.
std::optional<Address> parseAddress(std::string_view text);
// The address as text: dotted for IPv4 (mapped ones included), else RFC 5952 form.
std::string formatAddress(const Address& address);

struct Place {
    std::string country, countryCode, city, organization;
};

struct Range {
    Address first{}, last{};
    Place place;
};

class GeoIpTable {
  public:
    // Reads the table from JSON text; nullopt with *error when it is malformed.
    static std::optional<GeoIpTable> parse(std::string_view json, std::string* error);
    // Reads a table file.
    static std::optional<GeoIpTable> load(const std::string& file, std::string* error);

    // The place of an address (the default row when no range holds it).
    const Place& lookup(const Address& address) const;
    // Whether a forwarded-for header from this peer is believed.
    bool isTrustedProxy(const Address& peer) const;
    // The client's address: the peer itself, or, when the peer is a trusted proxy,
    // the right-most address of the forwarded-for chain that is not a trusted proxy
    // (entries that are not addresses end the walk). nullopt when the peer is no address.
    std::optional<Address> clientAddress(std::string_view peer,
                                         std::string_view forwardedFor) const;

    const std::vector<Range>& ranges() const { return ranges_; }

  private:
    void index();
    std::vector<Range> ranges_;
    // Lookup index: range positions ordered by first address, and the largest last
    // address among each prefix of that order (a backwards walk stops below it).
    std::vector<size_t> byFirst_;
    std::vector<Address> maxLast_;
    std::vector<Range> trusted_;
    Place default_;
};

// The table shipped with the game: $TARVOLO_CONTENT_DIR/server/geoip.json, else the
// source tree's content/server/geoip.json.
std::string defaultTableFile();

}  // namespace geoip
