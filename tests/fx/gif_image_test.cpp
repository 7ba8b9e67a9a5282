// Sprite sequences: once, looping from a frame, fading out, and nothing to play.
#include "fx/gif_image.h"

#include <vector>

#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "fx_scene.h"

using namespace engine;
using tarvolo::fx::GifImage;

namespace {
// Plays numbered sprite frames through a GifImage and checks which frame is visible after each
// wait, and with what alpha. A test fills a folder with addFrames, builds the object with make,
// sets the remaining fields and only then activates it, since activation starts playback. From
// there time moves only through engine.advance, so every frame change can be placed exactly. The
// pointers obj, image and gif refer to the object made last.
struct GifImageTest : fxtest::FxScene {
    GameObject* obj = nullptr;
    Image* image = nullptr;
    GifImage* gif = nullptr;
    // Builds an inactive sequence object so the test sets fields before onEnable plays it.
    GifImage& make(const std::string& folder, float timeWait) {
        obj = &GameObject::createUI("Gif");
        obj->setActive(false);
        image = &obj->addComponent<Image>();
        gif = &obj->addComponent<GifImage>();
        gif->gifPath = folder;
        gif->timeWait = timeWait;
        return *gif;
    }
    // The frame shown after each of `steps` waits of one frame time.
    std::vector<int> shownFrames(int steps, double frameTime) {
        std::vector<int> out;
        for (int i = 0; i < steps; ++i) {
            // The frame is read before time moves, so the first entry is what activation itself
            // put up, and the last wait has no reading after it.
            out.push_back(frameOf(image->sprite));
            engine.advance(frameTime);
        }
        return out;
    }
};
}  // namespace

TEST_F(GifImageTest, FolderWithoutSpritesDoesNothingAndStartsNoRoutine) {
    auto& g = make("Nothing/Here", 0.1f);
    obj->setActive(true);
    EXPECT_FALSE(g.gif.isRunning());
    EXPECT_EQ(image->sprite, nullptr);
    EXPECT_TRUE(g.lstSprite.empty());
}

TEST_F(GifImageTest, PlaysOnceOrLoopsFromTheChosenFrame) {
    struct Case {
        bool loop;
        int from;
        std::vector<int> frames;
        bool runningAfter;
    };
    // Four frames, seven readings. Without looping the sequence stays on frame 3 and its routine
    // ends. Looping from 2 still plays 0 to 3 the first time and then repeats only 2 and 3, hence
    // 0 1 2 3 2 3 2.
    const Case cases[] = {
        {false, 0, {0, 1, 2, 3, 3, 3, 3}, false},
        {true, 0, {0, 1, 2, 3, 0, 1, 2}, true},
        {true, 2, {0, 1, 2, 3, 2, 3, 2}, true},
    };
    addFrames("Seq/A", 4);
    for (const auto& c : cases) {
        auto& g = make("Seq/A", 0.2f);
        g.loop = c.loop;
        g.from = c.from;
        obj->setActive(true);
        EXPECT_EQ(shownFrames(int(c.frames.size()), 0.2), c.frames)
            << "loop " << c.loop << " from " << c.from;
        EXPECT_EQ(g.gif.isRunning(), c.runningAfter);
        // The next case builds a new object over the same pointers, so the old one is removed
        // first and the step lets the removal take effect.
        destroy(*obj);
        engine.step();
    }
}

TEST_F(GifImageTest, BlurHideFadesOverTheLastTenFramesThenHidesTheObject) {
    addFrames("Seq/Fade", 25);
    auto& g = make("Seq/Fade", 0.1f);
    g.blurHide = true;
    image->color.a = 0.3f;  // enabling restores full alpha first
    obj->setActive(true);
    std::vector<float> alphas;
    for (int frame = 0; frame < 25; ++frame) {
        // Stops the test at once if playback drifts, because the checks below use the index into
        // alphas as the frame number.
        ASSERT_EQ(g.currentFrame(), frame);
        alphas.push_back(image->color.a);
        engine.advance(0.1);
    }
    for (int frame = 0; frame < 15; ++frame) EXPECT_FLOAT_EQ(alphas[frame], 1.0f) << frame;
    // The last ten frames go down in tenths: frame 15 is still at 10 / 10, frame 20 at 0.5 and
    // frame 24 at 0.1. The object is hidden after that, so no frame is shown at alpha 0.
    for (int frame = 15; frame < 25; ++frame)
        EXPECT_FLOAT_EQ(alphas[frame], (25 - frame) / 10.0f) << frame;
    EXPECT_FALSE(obj->activeSelf());
    EXPECT_FALSE(g.gif.isRunning());
}

TEST_F(GifImageTest, RestartReloadsTheFolderAndMissingFramesAreSkipped) {
    addFrames("Seq/B", 3);
    auto& g = make("Seq/B", 0.1f);
    obj->setActive(true);
    engine.advance(0.1);
    EXPECT_EQ(frameOf(image->sprite), 1);
    g.gifPath = "";
    // The null at index 0 is passed over without a wait, so frame 2 is up as soon as Gif()
    // returns.
    g.lstSprite = {nullptr, resources().sprite("Seq/B/2"), nullptr};
    g.Gif();
    EXPECT_EQ(frameOf(image->sprite), 2);
    // Long enough for all three list entries at 0.1 each, so the trailing null has been dealt with
    // and the routine is over.
    engine.advance(0.3);
    EXPECT_FALSE(g.gif.isRunning());

    LogCapture log;
    g.lstSprite = {nullptr, nullptr};
    g.loop = true;
    g.Gif();  // nothing to show, even looping: the sequence ends instead of spinning
    EXPECT_FALSE(g.gif.isRunning());
    EXPECT_TRUE(log.contains("no frame to show"));
}

TEST_F(GifImageTest, ChangeAnphaKeepsTheColourAndDrivesSpriteRenderersToo) {
    addFrames("Seq/C", 2);
    auto& g = make("Seq/C", 0.5f);
    auto& renderer = obj->addComponent<SpriteRenderer>();
    image->color = Color{0.2f, 0.4f, 0.6f, 1.0f};
    obj->setActive(true);
    g.ChangeAnpha(0.5f);
    EXPECT_EQ(image->color, (Color{0.2f, 0.4f, 0.6f, 0.5f}));
    // The renderer sits on the same object as the Image and was added before activation. Both show
    // the same frame, at the start and after the next wait.
    EXPECT_EQ(frameOf(renderer.sprite), 0);
    engine.advance(0.5);
    EXPECT_EQ(frameOf(renderer.sprite), 1);
}
