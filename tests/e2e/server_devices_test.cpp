// Two devices against one `tarvolo serve`: a listener on one sees the other's write,
// and one player's token can neither read nor write another player's record.
#include <gtest/gtest.h>

#include "server_process.h"

namespace {
using e2e::run;

// Signs players up through child processes and checks what each device directory can see and
// change on one shared server. The helper turns the "uid " output line into the uid from which the
// test builds its database paths, and returns an empty string for missing or different output, so
// callers check it first. The steps depend on each other: the listener must be attached before the
// tablet writes, and the last read relies on the refused write.
std::string signup(const std::string& url, const std::string& device, const std::string& email) {
    auto lines = run({"admin", "signup", "--server", url, "--device", device, "--email", email});
    EXPECT_FALSE(lines.empty());
    if (lines.empty() || lines[0].rfind("uid ", 0) != 0) return "";
    return lines[0].substr(4);
}

TEST(ServerDevices, AListenerOnOneDeviceSeesTheOtherDevicesWriteAndRulesKeepPlayersApart) {
    e2e::TempDir tmp;
    e2e::Serve serve(tmp / "server");
    std::string uid = signup(serve.url(), tmp / "phone", "ana@example.com");
    ASSERT_FALSE(uid.empty());
    // The player adds the same account to a tablet.
    std::filesystem::create_directories(tmp / "tablet");
    // The account file goes in before the tablet signs up, since the same e-mail must then give
    // the existing uid.
    std::filesystem::copy_file(tmp / "phone/google-accounts.json",
                               tmp / "tablet/google-accounts.json",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(signup(serve.url(), tmp / "tablet", "ana@example.com"), uid);

    std::string token = "Users/" + uid + "/accessToken";
    e2e::Process phone({"admin", "listen", "--server", serve.url(), "--device", tmp / "phone",
                        "--path", token, "--count", "0"});
    // Reading the initial null first makes sure the listener is attached before the write, so the
    // next line can only come from a change.
    EXPECT_EQ(phone.readLine(), "value null");
    auto wrote = run({"admin", "update", "--server", serve.url(), "--device", tmp / "tablet",
                      "--path", "Users/" + uid, "--json", R"({"accessToken":"tablet-marker"})"});
    EXPECT_EQ(wrote, std::vector<std::string>{"ok"});
    EXPECT_EQ(phone.readLine(), "value \"tablet-marker\"");

    std::string other = signup(serve.url(), tmp / "other", "bo@example.com");
    ASSERT_FALSE(other.empty());
    // With equal uids the denials below would be tested against the player's own record.
    ASSERT_NE(other, uid);
    auto read = run({"admin", "get", "--server", serve.url(), "--device", tmp / "other", "--path",
                     "Users/" + uid});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], "error Permission denied");
    auto write = run({"admin", "update", "--server", serve.url(), "--device", tmp / "other",
                      "--path", "Users/" + uid, "--json", R"({"spins":99})"});
    ASSERT_EQ(write.size(), 1u);
    EXPECT_EQ(write[0], "error Permission denied");
    // The owner reads the whole record, so a "spins" field left by the refused update would show
    // here.
    auto mine = run({"admin", "get", "--server", serve.url(), "--device", tmp / "phone", "--path",
                     "Users/" + uid});
    EXPECT_EQ(mine, std::vector<std::string>{R"(value {"accessToken":"tablet-marker"})"});
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
