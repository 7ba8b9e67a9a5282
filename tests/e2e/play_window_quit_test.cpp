// Closing the window waits, for a bounded time, for the game's last writes: the offline mark
// written when the main screen quits reaches the server before the process ends.
#include <gtest/gtest.h>

#include "app_process.h"
#include "play_process.h"

namespace {

TEST(PlayWindowQuit, TheOfflineMarkOfTheLastFrameReachesTheServer) {
    if (!play_e2e::Xvfb::installed())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    play_e2e::Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string phone = tmp / "phone";
    appe2e::Child signup({"admin", "signup", "--server", serve.url(), "--device", phone, "--email",
                          "ana@example.com"});
    auto line = signup.readUntil("uid ");
    ASSERT_TRUE(line.has_value()) << signup.output();
    signup.finish();
    const std::string uid = line->substr(line->find("uid ") + 4);

    // The account resumes in the window; the main screen is up well before frame 600.
    auto dir = play_e2e::scratch("window_quit");
    std::filesystem::create_directories(dir / "profile/services");
    std::filesystem::copy_file(phone + "/signed-in-user.json",
                               dir / "profile/services/signed-in-user.json");
    std::ofstream(dir / "input.txt") << "600 quit\n";
    auto r = play_e2e::play(
        {"--server", serve.url(), "--mute", "--inject", (dir / "input.txt").string()}, dir,
        {{"DISPLAY", x.display()},
         {"SDL_VIDEODRIVER", "x11"},
         {"SDL_AUDIODRIVER", "dummy"},
         {"TARVOLO_WEB_CLIENT_ID", "tarvolo-web-client"},
         {"ASAN_OPTIONS", "detect_leaks=0"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("start-up load done"), std::string::npos) << r.out << r.err;

    appe2e::Child get({"admin", "get", "--server", serve.url(), "--device", phone, "--path",
                       "Users/" + uid + "/isOnline"});
    auto value = get.readUntil("value ");
    get.finish();
    ASSERT_TRUE(value.has_value()) << get.output();
    EXPECT_EQ(value->substr(value->find("value ")), "value false");
    std::filesystem::remove_all(dir);
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
