// Pixelating render targets and the camera aspect correction.
#include "fx/pixelation.h"

#include <cmath>

#include "engine/media/renderers.h"
#include "engine/ui/ui.h"
#include "fx/reset_aspect.h"
#include "fx_scene.h"

using namespace engine;
using tarvolo::fx::Pixelation;

namespace {
// Checks how a camera's render target is sized from a UI rectangle, and how a camera is corrected
// for the screen's shape. The fixture owns one camera, shared by every Pixelation that make
// builds. The target is looked at only after engine.step, because that is when the component
// creates, keeps, replaces or clears it. The aspect test does not use the shared camera: it builds
// its own object for each case and reads the result as soon as the object is activated.
struct PixelationTest : fxtest::FxScene {
    Camera* camera = nullptr;
    PixelationTest() { camera = &GameObject::create("Cam").addComponent<Camera>(); }
    Pixelation& make(glm::vec2 size, float scale) {
        auto& obj = GameObject::createUI("Pixels");
        obj.transform().setSizeDelta(size);
        obj.addComponent<RawImage>();
        auto& p = obj.addComponent<Pixelation>();
        p.cam = Ref<Camera>(camera);
        p.scale = scale;
        return p;
    }
};
}  // namespace

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    // Rounding halves upwards would turn 2.5 into 3. Here 2.5 gives 2 and 3.5 gives 4, so the
    // target sizes below depend on this rule.
    const std::pair<double, int> cases[] = {{2.5, 2},  {3.5, 4},  {-0.5, 0},
                                            {0.49, 0}, {7.51, 8}, {120.0, 120}};
    for (auto [in, out] : cases) EXPECT_EQ(tarvolo::fx::roundHalfEven(in), out) << in;
}

TEST_F(PixelationTest, TargetIsTheRectangleTimesScaleWithPointFiltering) {
    struct Case {
        glm::vec2 size;
        float scale;
        int width, height;
    };
    const Case cases[] = {
        {{480, 800}, 0.25f, 120, 200},
        {{100.5f, 61.5f}, 0.5f, 50, 31},  // 100.5 → 100, 61.5 → 62; 62 × 0.5 = 31
        {{10, 10}, 0.25f, 2, 2},          // 2.5 → 2
    };
    for (const auto& c : cases) {
        auto& p = make(c.size, c.scale);
        engine.step();
        ASSERT_TRUE(camera->targetTexture) << c.size.x;
        EXPECT_EQ(camera->targetTexture->width(), c.width);
        EXPECT_EQ(camera->targetTexture->height(), c.height);
        EXPECT_EQ(camera->targetTexture->depth(), 24);
        EXPECT_TRUE(camera->targetTexture->pointFilter);
        // The RawImage shows the very texture the camera draws into, not a copy of it.
        EXPECT_EQ(p.gameObject().getComponent<RawImage>()->texture, camera->targetTexture);
        // All cases share one camera, so the old component has to be gone before the next one sets
        // the target.
        destroy(p.gameObject());
        engine.step();
    }
}

TEST_F(PixelationTest, ZeroSizedRectangleLeavesTheCameraWithoutTarget) {
    // A width of 0.4 rounds to 0, which leaves no area to draw into, whatever the height.
    auto& p = make({0.4f, 300}, 0.5f);
    // A target is put in place beforehand, so the null below proves that the component cleared it
    // rather than that none was ever set.
    camera->targetTexture = std::make_shared<RenderTexture>(8, 8);
    engine.step();
    EXPECT_EQ(camera->targetTexture, nullptr);
    EXPECT_EQ(p.gameObject().getComponent<RawImage>()->texture, nullptr);
}

TEST_F(PixelationTest, ResizingTheRectangleRebuildsTheTarget) {
    auto& p = make({200, 200}, 0.5f);
    engine.step();
    auto first = camera->targetTexture;
    engine.step();
    // The same pointer after a step without a size change: the target is kept, not rebuilt every
    // frame.
    EXPECT_EQ(camera->targetTexture, first);
    // At scale 0.5 the new rectangle gives 150 by 50.
    p.transform().setSizeDelta({300, 100});
    engine.step();
    ASSERT_NE(camera->targetTexture, first);
    EXPECT_EQ(camera->targetTexture->width(), 150);
    EXPECT_EQ(camera->targetTexture->height(), 50);
}

TEST_F(PixelationTest, ResetAspectCorrectsOrthographicSizeOrFieldOfView) {
    struct Case {
        int projection;
        float before;
        double after;
    };
    const double ratio = 800.0 / 480.0;  // the default screen is the 480 × 800 portrait
    // For projection 1, 2 × 3 × 800 / 480 is 10, and 10 × 1.667 × 0.5 gives a size of about 8.33.
    // For 60 degrees, tan 30° / (0.6 / 1.4) is about 1.347, whose arctangent doubled is about
    // 106.8 degrees. Projection 2 follows the same formula as 0.
    const Case cases[] = {
        {1, 3.0f, (2 * 3.0 * 800 / 480) * ratio * 0.5},
        {0, 60.0f, 2 * std::atan(std::tan(60 * 0.017453292 * 0.5) / (0.6 / 1.4)) * 57.29578},
        {2, 40.0f, 2 * std::atan(std::tan(40 * 0.017453292 * 0.5) / (0.6 / 1.4)) * 57.29578},
    };
    for (const auto& c : cases) {
        auto& obj = GameObject::create("Aspect");
        obj.setActive(false);  // fields first: the correction runs when the object wakes
        auto& cam = obj.addComponent<Camera>();
        cam.aspect = 0.6f;
        (c.projection == 1 ? cam.orthographicSize : cam.fieldOfView) = c.before;
        obj.addComponent<tarvolo::fx::ResetAspect>().projection = c.projection;
        obj.setActive(true);
        const float after = c.projection == 1 ? cam.orthographicSize : cam.fieldOfView;
        EXPECT_NEAR(after, c.after, 1e-3) << c.projection;
        // The value that does not belong to the projection has to keep its default, 60 for the
        // field of view and 5 for the orthographic size.
        EXPECT_FLOAT_EQ(c.projection == 1 ? cam.fieldOfView : cam.orthographicSize,
                        c.projection == 1 ? 60.f : 5.f);
    }
}
