// `tarvolo play --headless`: scripted sessions on the fixed clock, screenshots
// of what the player sees, and clear failures for bad scripts.
#include <gtest/gtest.h>

#include "play_process.h"

using namespace play_e2e;

namespace {
// The temporary stream closes at the end of the statement, so the text is on disk before `play`
// starts. Each call replaces the file's old content.
void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
// The demo's tap counter, in screen pixels.
constexpr int kCounterX0 = 90, kCounterY0 = 306, kCounterX1 = 390, kCounterY1 = 354;
}  // namespace

TEST(PlayHeadless, AScriptTapsTheDemoButtonAndTheScreenshotShowsTheChangedText) {
    fs::path dir = scratch("tap");
    // The first screenshot comes before the tap, so it holds the untouched counter. `wait-text`
    // then gives the tap up to 2 s to show.
    write(dir / "tap.txt",
          "# tap the demo button and look\n"
          "screenshot " +
              (dir / "before.png").string() +
              "\n"
              "tap Canvas/TapButton\n"
              "wait-text Canvas/Counter \"Taps: 1\" 2\n"
              "advance 1\n");
    Result r = play({"--headless", "--scene", "Demo", "--script", (dir / "tap.txt").string(),
                     "--screenshot", (dir / "after.png").string(), "--report", "Canvas/Counter"},
                    dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Canvas/Counter: Taps: 1"), std::string::npos) << r.out;
    auto before = readPng(dir / "before.png"), after = readPng(dir / "after.png");
    // Both pictures are dereferenced below, so a missing or undecodable one has to end the test
    // here.
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->width, 480);
    EXPECT_EQ(after->height, 800);
    // The count turns gold once tapped.
    EXPECT_EQ(countPixels(*before, kCounterX0, kCounterY0, kCounterX1, kCounterY1, isGold), 0);
    // The right and bottom edges are exclusive, so this searches 300 x 48 pixels. The same area
    // had no gold before the tap, so the gold found here came with it.
    EXPECT_GT(countPixels(*after, kCounterX0, kCounterY0, kCounterX1, kCounterY1, isGold), 40);
    fs::remove_all(dir);
}

TEST(PlayHeadless, BadScriptsStopAtTheFailingLineWithAMessage) {
    fs::path dir = scratch("bad");
    struct Case {
        std::string script, message;
    } cases[] = {
        {"tap Canvas/TapButton\nfrobnicate now\ntap Canvas/TapButton\n",
         "line 2: unknown command \"frobnicate\""},
        {"# nothing here\ntap Canvas/NoSuchButton\n",
         "line 2: no object at \"Canvas/NoSuchButton\""},
        {"wait-text Canvas/Counter \"Taps: 3\" 0.5\n", "line 1: timed out after 0.5 s"},
    };
    for (auto& c : cases) {
        write(dir / "bad.txt", c.script);
        Result r =
            play({"--headless", "--scene", "Demo", "--script", (dir / "bad.txt").string()}, dir);
        EXPECT_NE(r.exitCode, 0) << c.script;
        // `Result::exitCode` stays -1 when the program cannot start or hangs, so a non-zero code
        // alone would also pass then. The message ties the failure to the script.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    fs::remove_all(dir);
}

TEST(PlayHeadless, WithoutADisplayTheWindowRefusesAndPointsToHeadless) {
    fs::path dir = scratch("nodisplay");
    // `run` removes variables given as empty, so a developer's own desktop session cannot supply a
    // display.
    Result r = play({"--scene", "Demo", "--frames", "5"}, dir,
                    {{"DISPLAY", ""},
                     {"WAYLAND_DISPLAY", ""},
                     {"SDL_VIDEODRIVER", ""},
                     {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    fs::remove_all(dir);
}
