/*
 * Gives the ranking tests a server of their own on a temporary directory and builds the requests a
 * client would send it. A Player becomes a form in form(), control() posts it through call(), and
 * board() parses the reply; multipart() and upload() do the same for pictures. secretOf() derives
 * the secret from the device name, so a device keeps the same one through a test and across a
 * restart with start().
 */
#pragma once
// A `serve` of its own for the ranking tests, with form and multipart posts over loopback.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <string>
#include <vector>

#include "sdk/db/http_call.h"
#include "server/server.h"
#include "test_support.h"

namespace rankingtest {

// Bytes are taken as unsigned, since a negative char would be a bad index into the hex table and a
// bad argument to isalnum. 0xC3 gives 12 and 3, hence %C3, and a space becomes %20.
inline std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The 32 added characters fill up a name of any length, even an empty one. Replacing the other
// characters keeps the secret well formed for a hostile name, so a refusal is about the name:
// "../good" gives "xxxgood0123456789abcdef012345678".
inline std::string secretOf(const std::string& device) {
    std::string s = device + "0123456789abcdef0123456789abcdef";
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = 'x';
    return s.substr(0, 32);
}

// Tests fill this by position as device, name, exp, level, so reordering those members would
// silently change what they report.
struct Player {
    std::string device, name = "PLAYER";
    long long exp = 0;
    int level = 1;
    std::string credit = "0", avatar = "-1";
    std::string game = "Game";
};

struct RankingServer {
    // Declared before the server so that it is destroyed after it.
    testsupport::TempDir dir;
    std::unique_ptr<server::Server> s;

    // The default limits are so high that tests about other things do not run into them.
    explicit RankingServer(double burst = 1e9, double perSecond = 1e9) { start(burst, perSecond); }
    // A restart uses the limits passed to this call, not those of the server before it.
    void start(double burst = 1e9, double perSecond = 1e9) {
        // The old server has to be gone first: assigning over it would start the new one on the
        // same directory while the old one still ran.
        s.reset();
        server::ServeOptions o;
        o.dataDir = dir.str();
        o.rankingDeviceBurst = burst;
        o.rankingDevicePerSecond = perSecond;
        std::string error;
        s = server::Server::start(o, &error);
        // ASSERT_TRUE needs a function that returns void, so it cannot stand in the constructor.
        ASSERT_TRUE(s) << error;
    }

    sdk::detail::HttpReply call(
        const std::string& method, const std::string& path, const std::string& body = "",
        const std::string& contentType = "application/x-www-form-urlencoded") {
        sdk::detail::HttpCall c;
        c.method = method;
        c.url = s->url() + path;
        // An empty POST still states its type; a GET without a body states none.
        if (!body.empty() || method == "POST") c.headers["Content-Type"] = contentType;
        c.body = body;
        return sdk::detail::httpCall(c);
    }

    // The fields in the client's order, with the device's secret last ("" = none).
    static std::string form(const std::string& type, const Player& p, const std::string& secret) {
        std::vector<std::pair<std::string, std::string>> fields = {
            {"type", type},
            {"game", p.game},
            {"name", p.name},
            {"device", p.device},
            {"exp", std::to_string(p.exp)},
            {"level", std::to_string(p.level)},
            {"credit", p.credit},
            {"avatar", p.avatar}};
        if (!secret.empty()) fields.emplace_back("secret", secret);
        std::string out;
        for (auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + urlEncode(v);
        return out;
    }

    sdk::detail::HttpReply control(const std::string& type, const Player& p) {
        return control(type, p, secretOf(p.device));
    }
    sdk::detail::HttpReply control(const std::string& type, const Player& p,
                                   const std::string& secret) {
        return call("POST", "/SLOTs/PHP/Control.php", form(type, p, secret));
    }

    // The "Items" of a getrank reply (fails the test when it is not that form).
    boost::json::array board(const Player& p) {
        auto r = control("getrank", p);
        EXPECT_EQ(r.status, 200) << r.body;
        // With an error code, a reply that is not JSON is reported with its text instead of ending
        // the test by an exception.
        boost::system::error_code ec;
        auto v = boost::json::parse(r.body, ec);
        if (ec || !v.is_object() || !v.as_object().contains("Items")) {
            ADD_FAILURE() << "not a board: " << r.body;
            return {};
        }
        return v.as_object()["Items"].as_array();
    }

    // A multipart body as a phone would send it.
    static std::string multipart(const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::string& fileName, const std::string& fileBytes,
                                 bool close = true) {
        // Names and values go in unescaped, so hostile ones arrive as written. The part is
        // labelled image/jpeg whatever the bytes are, which lets a test send something else under
        // that label.
        std::string b;
        for (auto& [k, v] : fields)
            b += "--XyZbound\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v +
                 "\r\n";
        b += "--XyZbound\r\nContent-Disposition: form-data; name=\"fileUpload\"; filename=\"" +
             fileName + "\"\r\nContent-Type: image/jpeg\r\n\r\n" + fileBytes + "\r\n";
        if (close) b += "--XyZbound--\r\n";
        return b;
    }
    // The boundary named here must match the one multipart() writes.
    sdk::detail::HttpReply upload(const std::string& body) {
        return call("POST", "/SLOTs/PHP/uploadPNG.php", body,
                    "multipart/form-data; boundary=XyZbound");
    }
};

}  // namespace rankingtest
