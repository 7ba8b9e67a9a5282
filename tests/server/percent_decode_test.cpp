// Percent-decoding of request paths and query strings.
#include <gtest/gtest.h>

#include "server/http/router.h"

namespace {
// Runs one table of inputs through both decoding functions, the one that returns a new string and
// the one that appends to a given string, and expects the same decoded text from each.
TEST(PercentDecode, DecodesEscapesAndLeavesBrokenOnesAsTheyStand) {
    const struct {
        const char* text;
        bool plusIsSpace;
        const char* decoded;
    } cases[] = {
        {"", false, ""},
        {"/Users/abc.json", false, "/Users/abc.json"},
        {"a%20b", false, "a b"},
        {"%41%42", false, "AB"},
        {"%e2%9c%93x", false, "\xe2\x9c\x93x"},
        {"a+b", true, "a b"},
        {"a+b", false, "a+b"},
        {"100%", false, "100%"},
        {"%4", false, "%4"},
        {"%zz%2", false, "%zz%2"},
        {"%%41", false, "%A"},
        {"+%2B+", true, " + "},
    };
    for (auto& c : cases) {
        EXPECT_EQ(httpsrv::percentDecode(c.text, c.plusIsSpace), c.decoded) << c.text;
        // Text already in the output has to survive, also when the input is empty or holds a
        // broken escape.
        std::string out = "kept:";
        httpsrv::appendPercentDecoded(out, c.text, c.plusIsSpace);
        EXPECT_EQ(out, std::string("kept:") + c.decoded) << c.text;
    }
}
}  // namespace
