// The invitation links' short-link service: signed-in players get an
// unguessable short link to a web address, and opening it redirects there.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <regex>

#include "sdk/db/http_call.h"
#include "test_support.h"

namespace {

// Runs the short-link endpoint on a real server over loopback. SetUp gives each test its own data
// directory, server and signed-up user; make() then posts a form in the name of a token and open()
// fetches the resulting address, so that a test sees the redirect itself. The members are declared
// in an order that destroys the server before the directory that holds its data.
class LinkService : public ::testing::Test {
  protected:
    void SetUp() override {
        server::ServeOptions options;
        options.dataDir = data_.str() + "/server";
        std::string error;
        server_ = server::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        user_ = testsupport::signUp(*server_, "ana@example.com");
    }
    // longLink goes into the body as given, so callers must percent-encode it first. An empty
    // token sends no Authorization header at all, which is the signed-out case.
    sdk::detail::HttpReply make(const std::string& longLink, const std::string& token) {
        sdk::detail::HttpCall c;
        c.method = "POST";
        c.url = server_->url() + "/l/shortLinks";
        c.headers["Content-Type"] = "application/x-www-form-urlencoded";
        if (!token.empty()) c.headers["Authorization"] = "Bearer " + token;
        c.body = "longLink=" + longLink + "&androidPackageName=com.kestrune.tarvolo";
        return sdk::detail::httpCall(c);
    }
    sdk::detail::HttpReply open(const std::string& url) {
        sdk::detail::HttpCall c;
        c.url = url;
        return sdk::detail::httpCall(c);
    }
    testsupport::TempDir data_;
    std::unique_ptr<server::Server> server_;
    testsupport::SignedInUser user_;
};

TEST_F(LinkService, ShortLinksAreUnguessableAndRedirectToTheirLongLink) {
    const std::string longLink = server_->url() + "/l/mVFa/?invitedby=tarvolo";
    // The same address as longLink, percent-encoded by hand so that its '?' and '=' stay inside
    // the one form value.
    const std::string encoded = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(server_->port()) +
                                "%2Fl%2FmVFa%2F%3Finvitedby%3Dtarvolo";
    std::vector<std::string> links;
    for (int i = 0; i < 2; ++i) {
        auto r = make(encoded, user_.idToken);
        ASSERT_EQ(r.status, 200) << r.body;
        links.emplace_back(boost::json::parse(r.body).at("shortLink").as_string());
        // The dots of the server's address are escaped to match literally. regex_match covers the
        // whole string, so the id must be exactly 24 lowercase hex digits.
        EXPECT_TRUE(std::regex_match(
            links.back(),
            std::regex(std::regex_replace(server_->url(), std::regex(R"([.])"), R"(\.)") +
                       "/l/[0-9a-f]{24}")))
            << links.back();
        auto go = open(links.back());
        EXPECT_EQ(go.status, 302);
        EXPECT_EQ(go.headers["location"], longLink);
    }
    EXPECT_NE(links[0], links[1]) << "every request makes a new link; both lead to the same place";
}

TEST_F(LinkService, RefusesWhatItMustNotMakeOrResolve) {
    struct Case {
        const char* longLink;
        bool signedIn;
        int status;
    };
    const Case cases[] = {
        {"https%3A%2F%2Fexample.org%2F", false, 401},
        {"javascript%3Aalert(1)", true, 400},
        {"file%3A%2F%2F%2Fetc%2Fpasswd", true, 400},
        {"", true, 400},
    };
    for (const auto& c : cases) {
        auto r = make(c.longLink, c.signedIn ? user_.idToken : "");
        EXPECT_EQ(r.status, c.status) << c.longLink << ": " << r.body;
    }
    // The address is acceptable here, so the 401 can come from nothing but the bad token.
    EXPECT_EQ(make("https%3A%2F%2Fexample.org%2F", "not-a-token").status, 401);
    // The third id has the right length, and its capital letters alone put it outside the issued
    // form.
    for (const char* path :
         {"/l/0123456789abcdef01234567", "/l/short", "/l/ABCDEF0123456789abcdef01"})
        EXPECT_EQ(open(server_->url() + path).status, 404) << path;
}

}  // namespace
