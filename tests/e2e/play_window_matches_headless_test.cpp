// `tarvolo play` in a real window on a private Xvfb display shows, pixel for pixel, the
// screen a headless run of as many frames draws: the window adds nothing and loses nothing.
#include <gtest/gtest.h>

#include "play_process.h"

using namespace play_e2e;

TEST(PlayWindow, TheWindowShowsTheMainScreenAsTheHeadlessRunDrawsIt) {
    if (!Xvfb::installed())
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    Xvfb x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    // The main screen of a device nobody signed in on: the screen under its "Signed out"
    // dialog, after 5 s of the fixed clock (a headless run steps once before it advances).
    fs::path headlessDir = scratch("same_headless");
    Result h = play({"--headless", "--scene", "1", "--seed", "1", "--frames", "300", "--screenshot",
                     (headlessDir / "headless.png").string()},
                    headlessDir);
    ASSERT_EQ(h.exitCode, 0) << h.out << h.err;
    fs::path windowDir = scratch("same_window");
    std::ofstream(windowDir / "input.txt")
        << "301 window-shot " << (windowDir / "window.png").string() << "\n";
    Result w = play({"--scene", "1", "--seed", "1", "--fixed-clock", "--mute", "--frames", "302",
                     "--inject", (windowDir / "input.txt").string()},
                    windowDir,
                    {{"DISPLAY", x.display()},
                     {"SDL_VIDEODRIVER", "x11"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"DBUS_SESSION_BUS_ADDRESS", play_e2e::kNoSessionBus}});
    ASSERT_EQ(w.exitCode, 0) << w.out << w.err;
    auto headless = readPng(headlessDir / "headless.png");
    auto window = readPng(windowDir / "window.png");
    ASSERT_TRUE(headless);
    ASSERT_TRUE(window) << "no window-shot; " << w.out << w.err;
    ASSERT_EQ(window->width, headless->width);
    ASSERT_EQ(window->height, headless->height);
    // The dialog's title ribbon is there (not a blank or black window).
    EXPECT_GT(countPixels(*window, 100, 150, 380, 200,
                          [](int r, int g, int b) { return r > 150 && g < 80 && b > 60; }),
              2000);
    // Every pixel the same (a channel may round by one on its way through the window's texture).
    int differing = 0, x0 = 480, y0 = 800, x1 = -1, y1 = -1;
    for (int y = 0; y < window->height; ++y)
        for (int xx = 0; xx < window->width; ++xx) {
            const size_t i = (size_t(y) * window->width + xx) * 4;
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(int(window->rgba[i + c]) - int(headless->rgba[i + c])) <= 1;
            if (same) continue;
            ++differing;
            x0 = std::min(x0, xx), y0 = std::min(y0, y), x1 = std::max(x1, xx),
            y1 = std::max(y1, y);
        }
    EXPECT_EQ(differing, 0) << "the window differs from the headless run in (" << x0 << ", " << y0
                            << ") - (" << x1 << ", " << y1 << ")";
    fs::remove_all(headlessDir);
    fs::remove_all(windowDir);
}
