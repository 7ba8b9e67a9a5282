// The back office's pages: texts players control are shown, never run, and the charts'
// bars are as tall as their values say.
#include "server/admin/admin_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
using namespace admin;

TEST(BackOfficePages, PlayerTextsAreEscapedAndEveryFormCarriesTheToken) {
    CashoutRequest r;
    r.uid = "u1";
    r.day = "05 Jan 2024";
    r.amount = "$5";
    r.email = "<script>alert(1)</script>@example.com";
    r.paypalEmail = "\"><img src=x onerror=alert(2)>";
    r.player = boost::json::object{{"videoWatchedCount", "<b>7</b>"}};
    pages::Frame f{"ana", "token123", "", ""};
    std::string html = pages::cashouts(f, {r}, {});
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<b>7"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;@example.com"), std::string::npos);
    EXPECT_NE(html.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);

    // Every post form (pay, reject, log out) carries the session's token.
    int forms = 0;
    for (size_t at = html.find("<form method=\"post\""); at != std::string::npos;
         at = html.find("<form method=\"post\"", at + 1), ++forms) {
        std::string one = html.substr(at, html.find("</form>", at) - at);
        EXPECT_NE(one.find("name=\"csrf\" value=\"token123\""), std::string::npos) << one;
    }
    EXPECT_EQ(forms, 3);
}

TEST(BackOfficePages, BarsAreAsTallAsTheirValues) {
    std::string svg =
        pages::barChart("Videos", {{"2024-01-03", 0}, {"2024-01-04", 5}, {"2024-01-05", 10}});
    std::vector<std::string> heights;
    for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
        size_t h = svg.find("height=\"", at) + 8;
        heights.push_back(svg.substr(h, svg.find('"', h) - h));
    }
    // The plot is 108 units tall: 150 less the title band (22) and the labels (20).
    EXPECT_EQ(heights, (std::vector<std::string>{"0.0", "54.0", "108.0"}));
    EXPECT_NE(svg.find("Videos (max 10)"), std::string::npos);
    EXPECT_NE(svg.find(">01-05</text>"), std::string::npos);
    // No values: no division by zero, flat bars.
    std::string empty = pages::barChart("Surveys", {{"2024-01-05", 0}});
    EXPECT_NE(empty.find("height=\"0.0\""), std::string::npos);
}

}  // namespace
