// Closing the window waits, for a bounded time, for the game's last writes: the offline mark
// written when the main screen quits reaches the server before the process ends. The window
// is closed once the main screen is up (a quit request, as the desktop sends when the player
// closes it), so the test does not depend on how fast frames come.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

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

    // The account resumes in the window.
    const std::string profile = tmp / "profile";
    std::filesystem::create_directories(profile + "/services");
    std::filesystem::copy_file(phone + "/signed-in-user.json",
                               profile + "/services/signed-in-user.json");
    appe2e::Child play({"play", "--server", serve.url(), "--mute", "--profile", profile,
                        "--last-writes-seconds", appe2e::kLastWritesSeconds},
                       {"DISPLAY=" + x.display(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                        std::string("DBUS_SESSION_BUS_ADDRESS=") + play_e2e::kNoSessionBus,
                        appe2e::kServeWebClient});
    const bool up = play.readUntil("start-up load done").has_value();
    ASSERT_TRUE(up) << play.output() << "\nits threads:\n" << play.stacks();
    // SDL turns SIGTERM into the same quit request as the window's close button.
    play.signal(SIGTERM);
    EXPECT_EQ(play.finish(), 0) << play.output();

    appe2e::Child get({"admin", "get", "--server", serve.url(), "--device", phone, "--path",
                       "Users/" + uid + "/isOnline"});
    auto value = get.readUntil("value ");
    get.finish();
    ASSERT_TRUE(value.has_value()) << get.output();
    EXPECT_EQ(value->substr(value->find("value ")), "value false");
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
