// Scripted play in-process, on the demo scene (without art: sprites are null
// and the renderer draws plain panels).
#include "host/script_runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/net/picture_codec.h"
#include "engine/ui/ui.h"
#include "host/renderer.h"
#include "scenes/demo_scene.h"

using namespace engine;
using tarvolo::host::ScriptRunner;

namespace {
// The runner is declared last and therefore destroyed first, before the engine it was given and
// the vector its seed callback writes to.
struct ScriptRunnerTest : ::testing::Test {
    Engine engine;
    std::vector<uint64_t> seeds;
    std::unique_ptr<ScriptRunner> runner;
    ScriptRunnerTest() {
        tarvolo::scenes::registerDemoScene(engine.scenes());
        engine.scenes().registerScene(7, "Other",
                                      [](Scene&) { GameObject::createUI("OtherRoot"); });
        engine.scenes().loadScene("Demo");
        engine.step();
        ScriptRunner::Options o;
        // Waits that name no limit of their own use this one, in seconds.
        o.defaultTimeout = 2;
        o.onSeed = [this](uint64_t s) { seeds.push_back(s); };
        runner = std::make_unique<ScriptRunner>(engine, o);
    }
};
}  // namespace

// The script builds on its own earlier lines. One tap and one press with release make the counter
// read 2; the toggle shows the note and escape hides it again. The typed name must stay literal in
// the field. After the scene change, a wait with limit 0 passes only if the button already counts
// as inactive, which an object of the scene left behind does.
TEST_F(ScriptRunnerTest, AScriptTapsTypesWaitsAndChecksWhatThePlayerSees) {
    auto fail = runner->run(R"(# a full session
expect-text Canvas/Counter Taps: 0
tap Canvas/TapButton
press **/TapButton
release **/TapButton
wait-text Canvas/Counter "Taps: 2" 1
expect-inactive Canvas/Note
tap Canvas/ToggleButton
expect-active **/Note
expect-text **/ToggleButton Hide note
key escape
wait-inactive Canvas/Note 0.5
type Canvas/NameField Ana <b>&
expect-text Canvas/NameField "Ana <b>&"
expect-text **/Greeting Hello, Ana &!
drag Canvas/List 0 -120
advance 0.5
seed 42
scene Other
expect-active OtherRoot
wait-inactive **/TapButton 0
)");
    // A run gives back nothing on success, otherwise a failure whose text() holds the line number
    // and the reason.
    EXPECT_FALSE(fail) << fail->text();
    EXPECT_EQ(seeds, std::vector<uint64_t>{42});
}

TEST_F(ScriptRunnerTest, TheFirstFailingLineStopsTheRunWithItsNumberAndWhy) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"tap Canvas/TapButton\njump Canvas/TapButton", "line 2: unknown command \"jump\""},
        {"# comment\n\ntap Canvas/Nope", "line 3: no object at \"Canvas/Nope\""},
        {"expect-text Canvas/Counter Taps: 9",
         "line 1: expected \"Canvas/Counter\" to read \"Taps: 9\" but it reads \"Taps: 0\""},
        {"wait-text Canvas/Counter \"Taps: 5\" 0.5",
         "line 1: timed out after 0.5 s waiting for \"Canvas/Counter\" to read \"Taps: 5\" (it "
         "reads \"Taps: 0\")"},
        {"wait-active Canvas/Note",
         "line 1: timed out after 2 s waiting for \"Canvas/Note\" to be active"},
        {"tap Canvas/Note", "line 1: \"Canvas/Note\" is inactive"},
        {"tap Canvas/ToggleButton\ntap Canvas/Title",
         "line 2: \"Canvas/Title\" cannot be tapped (covered by another element, or not "
         "interactable)"},
        {"scene Nowhere", "line 1: unknown scene \"Nowhere\" (known: Demo, Other)"},
        {"advance soon", "line 1: advance needs a number of seconds"},
        // A slip in a time is refused at once rather than run for game-days.
        {"advance 1e12", "line 1: advance takes at most 3600 s at a time"},
        {"wait-text Canvas/Counter \"Taps: 5\" 3601",
         "line 1: time limit \"3601\" is over the most a command may wait (3600 s)"},
        {"type Canvas/Counter hi", "line 1: \"Canvas/Counter\" is not an input field"},
    };
    // Each case has a fresh engine, because scripts change the scene: a tap left over from an
    // earlier case would make the counter read something other than "Taps: 0".
    for (auto& c : cases) {
        Engine e;
        tarvolo::scenes::registerDemoScene(e.scenes());
        // Registered only so that the unknown scene message can list it among the known names.
        e.scenes().registerScene(7, "Other", [](Scene&) {});
        e.scenes().loadScene("Demo");
        e.step();
        ScriptRunner::Options o;
        // This is the 2 s in the message of the wait-active case, which gives no limit.
        o.defaultTimeout = 2;
        ScriptRunner r(e, o);
        auto fail = r.run(c.script);
        ASSERT_TRUE(fail) << c.script;
        EXPECT_EQ(fail->text(), c.message);
    }
}

TEST_F(ScriptRunnerTest, ScreenshotsAreTheRenderersFrame) {
    // A folder of this test's own: test programs of several builds run at once and must not
    // share (or remove) each other's files.
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarvolo-runner-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = (dir / "shot.png").string();
    auto fail = runner->run("tap Canvas/TapButton\nscreenshot " + path);
    ASSERT_FALSE(fail) << fail->text();
    // The file holds the frame the renderer drew, pixel for pixel.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    auto png = engine::net::decodePicture(bytes, &error);
    ASSERT_TRUE(png) << error;
    auto& r = runner->renderer();
    ASSERT_EQ(png->width, r.width());
    ASSERT_EQ(png->height, r.height());
    int differing = 0;
    // Every fifth pixel in both directions is compared, one in 25, which keeps the test quick.
    for (int y = 0; y < r.height(); y += 5)
        for (int x = 0; x < r.width(); x += 5) {
            const Color c = r.pixel(x, y);
            // The picture is stored row by row with four bytes a pixel: at width 480, pixel (5, 5)
            // starts at byte (5 x 480 + 5) x 4 = 9620.
            const uint8_t* p = &png->rgba[(size_t(y) * png->width + x) * 4];
            // Renderer channels run from 0 to 1 and are scaled to bytes here. A difference of 1 is
            // allowed for rounding.
            differing += std::abs(p[0] - std::lround(c.r * 255)) > 1 ||
                         std::abs(p[1] - std::lround(c.g * 255)) > 1 ||
                         std::abs(p[2] - std::lround(c.b * 255)) > 1;
        }
    EXPECT_EQ(differing, 0);
    auto bad = runner->run("screenshot /no/such/folder/x.png");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->text(), "line 1: cannot write screenshot \"/no/such/folder/x.png\"");
    std::filesystem::remove_all(dir);
}
