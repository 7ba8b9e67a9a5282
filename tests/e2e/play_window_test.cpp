// `tarvolo play` in a real window on a private Xvfb display: input injected
// into the window's own SDL queue at the button's window position clicks it.
#include <gtest/gtest.h>

#include "play_process.h"

using namespace play_e2e;

TEST(PlayWindow, AnInjectedClickAtTheButtonsWindowPositionClicksIt) {
    if (!Xvfb::installed())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    fs::path dir = scratch("window");
    // A 960 x 800 window letterboxes the 480 x 800 screen 240 pixels in; the
    // demo's tap button sits at screen (130, 400), so at window (370, 400).
    std::ofstream(dir / "input.txt")
        << "# frame verb args\n"
           "10 click 370 400\n"
           "14 tap Canvas/ToggleButton\n"
           "17 screenshot "
        << (dir / "note.png").string()
        << "\n"
           "18 key Escape\n"  // the back key closes the note
           "20 resize 480 1000\n"
           "24 click 130 500\n"  // the tap button again, now 100 pixels lower
           "28 tap Canvas/NameField\n"
           "30 text Zoe\n"  // typed on the keyboard
           "34 quit\n";
    Result r = play({"--scene", "Demo", "--width", "960", "--height", "800", "--inject",
                     (dir / "input.txt").string(), "--frames", "600", "--report", "Canvas/Counter",
                     "--report", "Canvas/ToggleButton", "--report", "**/Greeting", "--screenshot",
                     (dir / "window.png").string()},
                    dir,
                    {{"DISPLAY", x.display()},
                     {"SDL_VIDEODRIVER", "x11"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"DBUS_SESSION_BUS_ADDRESS", play_e2e::kNoSessionBus}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("play: window open"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Canvas/Counter: Taps: 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Canvas/ToggleButton: Show note"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("**/Greeting: Hello, Zoe!"), std::string::npos) << r.out;
    // The note was open (its pale dialog over the middle), then the back key closed it.
    auto note = readPng(dir / "note.png");
    ASSERT_TRUE(note);
    auto pale = [](int r, int g, int b) { return r > 235 && g > 225 && b > 235; };
    EXPECT_GT(countPixels(*note, 100, 280, 380, 320, pale), 2000);
    auto shot = readPng(dir / "window.png");
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 480);
    EXPECT_GT(countPixels(*shot, 90, 306, 390, 354, isGold), 0);
    fs::remove_all(dir);
}
