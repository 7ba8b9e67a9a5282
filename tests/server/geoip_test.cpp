// The geo-IP endpoints at the HTTP level: the operator's table answers the
// caller's address, and a forwarded-for header counts only from trusted proxies.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>

#include "sdk/db/http_call.h"
#include "server/geoip/geoip_table.h"
#include "server/server.h"
#include "test_support.h"

namespace {

// Runs real servers on a temporary table and asks them over HTTP which row answers an address. The
// table text holds a placeholder for its trusted proxies; tableWith fills it, GeoServer writes the
// result to disk and starts a server on it, and get fetches a reply as JSON. The request tests
// compare the replies of the two endpoints, then edit the file under a running server. The
// remaining tests feed the table's parser and loader directly, or start a server on a file that
// does not exist.
const char* kTable = R"({
  "trustedProxies": [%PROXIES%],
  "default": {"country": "Nowhere", "countryCode": "XX", "city": "", "organization": "Unknown"},
  "ranges": [
    {"cidr": "10.0.0.0/8", "country": "Wideland", "countryCode": "WL", "city": "", "organization": "Wide"},
    {"cidr": "10.1.0.0/16", "country": "Narrowland", "countryCode": "NL", "city": "", "organization": "Narrow"},
    {"cidr": "127.0.0.0/8", "country": "Homeland", "countryCode": "HL", "city": "Loop", "organization": "Loopback"},
    {"cidr": "198.51.100.0/24", "country": "South Korea", "countryCode": "KR", "city": "Seoul", "organization": "Net A"},
    {"cidr": "198.51.100.128/25", "country": "Japan", "countryCode": "JP", "city": "Tokyo", "organization": "Net B"},
    {"from": "203.0.113.10", "to": "203.0.113.20", "country": "Pakistan", "countryCode": "PK", "city": "Lahore", "organization": "Net C"},
    {"cidr": "2001:db8::/32", "country": "Canada", "countryCode": "CA", "city": "Toronto", "organization": "Net V6"}
  ]})";

// The argument is spliced in as raw JSON between the brackets, so an address must bring its own
// quotes, and an empty string leaves an empty list. The 9 is the length of the placeholder,
// percent signs included.
std::string tableWith(const std::string& proxies) {
    std::string t = kTable;
    t.replace(t.find("%PROXIES%"), 9, proxies);
    return t;
}

// The server is declared after the directory, so it is destroyed first, while its data and table
// files still have their folder. A failed start throws because a constructor cannot use the ASSERT
// macros.
struct GeoServer {
    testsupport::TempDir dir;
    std::unique_ptr<server::Server> server;
    std::string tableFile;
    explicit GeoServer(const std::string& proxies) {
        tableFile = (dir.dir / "geoip.json").string();
        // The temporary stream closes at the end of this statement, so the table is complete on
        // disk before the server reads it.
        std::ofstream(tableFile) << tableWith(proxies);
        server::ServeOptions o;
        o.dataDir = (dir.dir / "data").string();
        o.geoipFile = tableFile;
        std::string error;
        server = server::Server::start(o, &error);
        if (!server) throw std::runtime_error(error);
    }
    // The test connects over loopback, so without a header the caller is 127.0.0.1. An empty
    // forwardedFor sends no header at all, not an empty one. The status check does not stop the
    // test: a failed reply is still parsed, and parse throws if it is not JSON.
    boost::json::object get(const std::string& path, const std::string& forwardedFor = "") {
        sdk::detail::HttpCall call;
        call.url = server->url() + path;
        if (!forwardedFor.empty()) call.headers["X-Forwarded-For"] = forwardedFor;
        auto reply = sdk::detail::httpCall(call);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return boost::json::parse(reply.body).as_object();
    }
};

struct Case {
    const char* what;
    bool trustLoopback;
    const char* forwardedFor;
    const char* ip;
    const char* country;
};

TEST(GeoIp, TheCallersAddressAnswersAndForwardedForCountsOnlyFromTrustedProxies) {
    const Case cases[] = {
        {"no header", false, "", "127.0.0.1", "Homeland"},
        {"a header from an untrusted peer is ignored", false, "198.51.100.7", "127.0.0.1",
         "Homeland"},
        {"a trusted proxy's client", true, "198.51.100.7", "198.51.100.7", "South Korea"},
        {"the narrowest range wins", true, "198.51.100.200", "198.51.100.200", "Japan"},
        {"a forged left-most entry is not believed", true, "203.0.113.15, 198.51.100.7",
         "198.51.100.7", "South Korea"},
        {"trusted hops are skipped", true, "198.51.100.7, 127.0.0.1", "198.51.100.7",
         "South Korea"},
        {"a garbage header changes nothing", true, "<script>", "127.0.0.1", "Homeland"},
        {"garbage nearest the proxy ends the walk", true, "198.51.100.7, ;rm -rf", "127.0.0.1",
         "Homeland"},
        {"inside a block nested in a wider one", true, "10.1.2.3", "10.1.2.3", "Narrowland"},
        {"past the nested block, the wider one", true, "10.2.0.1", "10.2.0.1", "Wideland"},
        {"a from-to range", true, "203.0.113.20", "203.0.113.20", "Pakistan"},
        {"just past it is the default row", true, "203.0.113.21", "203.0.113.21", "Nowhere"},
        {"IPv6", true, "2001:DB8:0:0::5", "2001:db8::5", "Canada"},
        {"an address no range holds", true, "8.8.8.8", "8.8.8.8", "Nowhere"},
    };
    GeoServer untrusting("");
    // The raw string keeps the inner quotes, which make the address a JSON string in the table.
    GeoServer trusting(R"("127.0.0.1")");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& s = c.trustLoopback ? trusting : untrusting;
        const auto reply = s.get("/geoip", c.forwardedFor);
        EXPECT_EQ(reply.at("ip"), c.ip);
        EXPECT_EQ(reply.at("country"), c.country);
        const auto json = s.get("/json/", c.forwardedFor);
        EXPECT_EQ(json.at("query"), c.ip);
        EXPECT_EQ(json.at("country"), c.country);
    }
}

TEST(GeoIp, BothReplyStylesCarryTheRowAndAnEditedTableTakesEffectUnlessItIsBroken) {
    GeoServer s(R"("127.0.0.1")");
    const auto geo = s.get("/geoip", "198.51.100.7");
    // Whole objects are compared, so an extra or missing key fails too. The two endpoints name the
    // same fields differently: country_code and organization here, countryCode and org below.
    EXPECT_EQ(geo, (boost::json::object{{"ip", "198.51.100.7"},
                                        {"country", "South Korea"},
                                        {"country_code", "KR"},
                                        {"city", "Seoul"},
                                        {"organization", "Net A"}}));
    const auto json = s.get("/json/", "198.51.100.7");
    EXPECT_EQ(json, (boost::json::object{{"status", "success"},
                                         {"query", "198.51.100.7"},
                                         {"country", "South Korea"},
                                         {"countryCode", "KR"},
                                         {"city", "Seoul"},
                                         {"org", "Net A"}}));

    // The operator renames the loopback row; the file's time stamp moves on.
    std::string edited = tableWith("");
    edited.replace(edited.find("Homeland"), 8, "Testland");
    std::ofstream(s.tableFile) << edited;
    // The rewrite can fall so close to the first write that both carry the same time; pushing it
    // two seconds on makes the change visible.
    std::filesystem::last_write_time(
        s.tableFile, std::filesystem::last_write_time(s.tableFile) + std::chrono::seconds(2));
    // Asked before the next edit, so that the new row is known to be in force; otherwise the last
    // check could not tell which table was kept.
    EXPECT_EQ(s.get("/geoip").at("country"), "Testland");

    std::ofstream(s.tableFile) << R"({"ranges": [{"cidr": "not-an-address"}]})";
    // Writing reset the time to about now, behind the earlier push of two seconds; adding four
    // puts it past that one.
    std::filesystem::last_write_time(
        s.tableFile, std::filesystem::last_write_time(s.tableFile) + std::chrono::seconds(4));
    EXPECT_EQ(s.get("/geoip").at("country"), "Testland") << "a broken edit keeps the old table";
}

TEST(GeoIp, MalformedTablesAreRefusedWithTheReason) {
    // Each table breaks one rule, paired with a fragment its error must contain: a prefix longer
    // than IPv4's 32 bits, with rows counted from 0, a range running backwards, ends of different
    // address families, and a host name where an address is needed.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"ranges": [{"cidr": "10.0.0.0/33"}]})", "range 0"},
        {R"({"ranges": [{"from": "10.0.0.9", "to": "10.0.0.1"}]})", "comes before"},
        {R"({"ranges": [{"from": "10.0.0.1", "to": "::1"}]})", "mixes"},
        {R"({"trustedProxies": ["proxy.example"]})", "trusted proxy"},
    };
    for (const auto& [json, why] : cases) {
        std::string error;
        EXPECT_FALSE(geoip::GeoIpTable::parse(json, &error)) << json;
        EXPECT_NE(error.find(why), std::string::npos) << json << " -> " << error;
    }
    testsupport::TempDir dir;
    server::ServeOptions o;
    o.dataDir = dir.str();
    o.geoipFile = (dir.dir / "missing.json").string();
    std::string error;
    // A configured table that cannot be read stops the start, instead of leaving a server running
    // without it.
    EXPECT_EQ(server::Server::start(o, &error), nullptr);
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

TEST(GeoIp, TheShippedTableLoads) {
    std::string error;
    auto table = geoip::GeoIpTable::load(geoip::defaultTableFile(), &error);
    ASSERT_TRUE(table) << error;
    // These two rows must stay in the shipped table, whatever else is edited there.
    EXPECT_EQ(table->lookup(*geoip::parseAddress("127.0.0.1")).organization, "Loopback");
    EXPECT_EQ(table->lookup(*geoip::parseAddress("198.51.100.1")).country, "South Korea");
}

}  // namespace
