// What the renderer puts on the screen: tree order, colours, fills, clipping,
// world sprites through the camera, tints, texts. Pixels are checked at a few
// points and regions, never against golden images.
#include "host/renderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/media/renderers.h"
#include "engine/ui/ui.h"

using namespace engine;
using tarvolo::host::Renderer;

namespace {

// Each test gets its own engine and renderer, and one root canvas stretched over the screen. A
// test adds objects, calls frame() and reads the result with at().
struct RendererTest : ::testing::Test {
    Engine engine;
    Renderer renderer;
    GameObject* canvas = nullptr;

    RendererTest() {
        engine.scenes().registerScene(0, "Empty", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
        canvas = &GameObject::createUI("Canvas");
        canvas->transform().setStretch();
        canvas->addComponent<Canvas>();
    }
    // A panel of `size` centred at `pos` (canvas pixels from the centre, y up).
    Image& panel(GameObject* parent, glm::vec2 pos, glm::vec2 size, Color c,
                 const char* name = "Panel") {
        auto& g = GameObject::createUI(name, parent);
        g.transform().setCentered(pos, size);
        auto& img = g.addComponent<Image>();
        img.color = c;
        return img;
    }
    // Screen pixel (top-left origin) of a canvas point given from the centre.
    Color at(float cx, float cy) { return renderer.pixel(int(240 + cx), int(400 - cy)); }
    // Pixels come from the last rendered frame, so a change to an object shows in at() only after
    // another frame(). The engine steps first so that the drawing follows its update.
    void frame() {
        engine.step();
        renderer.render();
    }
};

::testing::AssertionResult near(Color got, Color want, float tol = 0.03f) {
    // Alpha is not compared. The default tolerance of 0.03 is between 7 and 8 steps of an 8-bit
    // channel, which absorbs rounding but not a wrong blend.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << ", " << got.g << ", " << got.b << ") want (" << want.r << ", "
           << want.g << ", " << want.b << ")";
}

// At the default of 100 texture pixels per world unit, a 100 x 100 sprite is one unit wide, which
// the world sprite test's camera shows as 100 screen pixels.
SpritePtr solidSprite(int w, int h, Color c, float ppu = 100) {
    auto tex = std::make_shared<Texture2D>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) tex->setPixel(x, y, c);
    return Sprite::fromTexture(tex, ppu);
}

const Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1};

}  // namespace

TEST_F(RendererTest, GraphicsDrawInTreeOrderWithColourAndGroupAlpha) {
    panel(canvas, {0, 0}, {480, 800}, kBlack, "Back");
    // Red covers x -150 to -50 and green -110 to -10. The probe at -130 meets red alone, and the
    // one at -80 lies in the overlap, where the sibling added later must win.
    panel(canvas, {-100, 0}, {100, 100}, kRed);
    panel(canvas, {-60, 0}, {100, 100}, kGreen);  // a later sibling covers the overlap
    auto& faded = panel(canvas, {120, 0}, {100, 100}, kBlue);
    // The group's alpha applies to the panel on its own object: half of blue over black gives a
    // blue channel of 0.5.
    faded.gameObject().addComponent<CanvasGroup>().alpha = 0.5f;
    frame();
    EXPECT_TRUE(near(at(-130, 0), kRed));
    EXPECT_TRUE(near(at(-80, 0), kGreen));
    EXPECT_TRUE(near(at(120, 0), {0, 0, 0.5f, 1}));
    EXPECT_TRUE(near(at(0, 300), kBlack));
}

TEST_F(RendererTest, FilledImagesShowOnlyTheirFill) {
    panel(canvas, {0, 0}, {480, 800}, kBlack, "Back");
    auto& h = panel(canvas, {0, 200}, {200, 100}, kRed);
    h.type = ImageType::Filled;
    // Method and origin stay at their defaults, which the probes expect to fill from the left: of
    // x -100 to 100 only -100 to 0 is drawn, so -50 is red and 50 shows the backdrop.
    h.fillAmount = 0.5f;
    auto& v = panel(canvas, {0, 0}, {100, 200}, kGreen);
    v.type = ImageType::Filled;
    v.fillMethod = FillMethod::Vertical;
    v.fillOrigin = 1;  // from the top
    // The panel spans y -100 to 100, so a quarter from the top covers 50 to 100: y 80 is green and
    // y -20 is not.
    v.fillAmount = 0.25f;
    auto& r = panel(canvas, {0, -250}, {200, 200}, kBlue);
    r.type = ImageType::Filled;
    r.fillMethod = FillMethod::Radial360;
    r.fillOrigin = 2;  // from the top, clockwise
    // A quarter turn clockwise from the top sweeps just the upper right quadrant around (0, -250).
    // The probes sit 50 pixels off that centre on both axes, one in each of three quadrants.
    r.fillAmount = 0.25f;
    frame();
    EXPECT_TRUE(near(at(-50, 200), kRed));
    EXPECT_TRUE(near(at(50, 200), kBlack));
    EXPECT_TRUE(near(at(0, 80), kGreen));
    EXPECT_TRUE(near(at(0, -20), kBlack));
    EXPECT_TRUE(near(at(50, -200), kBlue));    // upper right quarter
    EXPECT_TRUE(near(at(-50, -200), kBlack));  // upper left: not yet
    EXPECT_TRUE(near(at(50, -300), kBlack));   // lower right: not yet
}

TEST_F(RendererTest, MasksAndScrollViewportsClipTheirChildren) {
    panel(canvas, {0, 0}, {480, 800}, kBlack, "Back");
    // The mask covers x -50 to 50 and its child x -200 to 200. The probe at x 120 is inside the
    // child but outside the mask, so only clipping can leave it black.
    auto& mask = GameObject::createUI("Mask", canvas);
    mask.transform().setCentered({0, 150}, {100, 100});
    mask.addComponent<RectMask2D>();
    panel(&mask, {0, 0}, {400, 60}, kRed);
    auto& list = GameObject::createUI("List", canvas);
    list.transform().setCentered({0, -150}, {100, 100});
    // The list has no RectMask2D, so the clipping checked here comes from the ScrollRect itself.
    // The content is placed over y -350 to 50 and the viewport ends at -100, so y -20 must stay
    // black.
    auto& scroll = list.addComponent<ScrollRect>();
    auto& content = panel(&list, {0, 0}, {100, 400}, kGreen, "Content");
    scroll.content = &content.gameObject();
    frame();
    EXPECT_TRUE(near(at(40, 150), kRed));
    EXPECT_TRUE(near(at(120, 150), kBlack));
    EXPECT_TRUE(near(at(0, -150), kGreen));
    EXPECT_TRUE(near(at(0, -20), kBlack));
}

TEST_F(RendererTest, WorldSpritesDrawThroughTheCameraBySortingOrderBetweenCanvases) {
    // The fixture's canvas is switched off because this test builds one canvas behind the sprites
    // and one in front.
    canvas->setActive(false);
    auto& cam = GameObject::create("Main Camera");
    cam.tag = "MainCamera";
    auto& camera = cam.addComponent<Camera>();
    camera.orthographicSize = 4;  // 100 pixels per unit on an 800-pixel screen
    camera.backgroundColor = kBlack;
    auto& behind = GameObject::createUI("Behind");
    behind.transform().setStretch();
    auto& bc = behind.addComponent<Canvas>();
    bc.renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    bc.sortingOrder = -5;
    panel(&behind, {0, 0}, {480, 200}, {1, 1, 0, 1});
    // In screen pixels from the centre, red covers x 50 to 150 and blue 80 to 180. At 100 they
    // overlap and sorting order decides; at 160 there is only blue.
    auto& a = GameObject::create("A");
    a.transform().setLocalPosition({1, 0, 0});
    auto& sa = a.addComponent<SpriteRenderer>();
    sa.sprite = solidSprite(100, 100, kRed);
    sa.sortingOrder = 2;
    auto& b = GameObject::create("B");
    b.transform().setLocalPosition({1.3f, 0, 0});
    auto& sb = b.addComponent<SpriteRenderer>();
    sb.sprite = solidSprite(100, 100, kBlue);
    sb.sortingOrder = 1;  // drawn first although created later
    auto& over = GameObject::createUI("Over");
    over.transform().setStretch();
    over.addComponent<Canvas>();
    // This panel covers x 180 to 220, beyond both sprites but over the yellow panel of the camera
    // canvas, so green at 200 shows that the overlay is drawn after it.
    panel(&over, {200, 0}, {40, 40}, kGreen);
    frame();
    EXPECT_TRUE(near(at(100, 0), kRed));           // world (1, 0), red above blue
    EXPECT_TRUE(near(at(160, 0), kBlue));          // only blue reaches here
    EXPECT_TRUE(near(at(-100, 0), {1, 1, 0, 1}));  // the camera canvas behind the world
    EXPECT_TRUE(near(at(200, 0), kGreen));         // the overlay above it all
    EXPECT_TRUE(near(at(0, 300), kBlack));         // the camera's background
}

TEST_F(RendererTest, ButtonsShowTheirPressedTintAndOneDisabledLookOverThemAndTheirLabels) {
    panel(canvas, {0, 0}, {480, 800}, kBlack, "Back");
    auto& img = panel(canvas, {0, 0}, {100, 100}, kRed, "Button");
    auto& button = img.gameObject().addComponent<Button>();
    button.pressedColor = {0.5f, 0.5f, 0.5f, 1};
    // A label inside the button and an icon beside it (not part of it).
    auto& inner = panel(&img.gameObject(), {30, 30}, {20, 20}, kGreen, "Icon");
    inner.raycastTarget = false;
    panel(canvas, {150, 0}, {40, 40}, kBlue, "Other");
    frame();
    EXPECT_TRUE(near(at(0, 0), kRed));
    EXPECT_TRUE(near(at(30, 30), kGreen));
    EXPECT_TRUE(renderer.lastDisabled().empty());
    // The event is handed straight to the button, without a raycast. Its position (240, 400) is
    // the screen's centre in window-style pixels, which is the button's centre too.
    button.onPointerDown(PointerEvent{{240, 400}});
    frame();
    // The pressed colour multiplies the image's own: red 1 x 0.5 gives 0.5, and the other channels
    // stay 0.
    EXPECT_TRUE(near(at(0, 0), {0.5f, 0, 0, 1}));
    // The press ends before the button is disabled, so the next frame is measured on a button that
    // is not held.
    button.onPointerUp(PointerEvent{{240, 400}});
    // Disabled: the button and what it holds lose their colour and fade over the background.
    button.setInteractable(false);
    frame();
    const auto greyOf = [](Color c) {
        // Its luma (Rec. 601 weights).
        return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
    };
    const Color red = at(0, 0), green = at(30, 30);
    // Equal channels prove that the colour is gone; the brightness check after them proves the
    // fade. Red's luma of 0.3 at half strength over black gives 0.15.
    EXPECT_NEAR(red.r, red.g, 0.02f);
    EXPECT_NEAR(red.r, red.b, 0.02f);
    EXPECT_NEAR(red.r, greyOf(kRed) * 0.5f, 0.03f);
    // The icon, grey and faded too, over the greyed button.
    EXPECT_NEAR(green.g, green.r, 0.02f);
    // The icon's backdrop is the greyed button, not black: 0.59 x 0.5 + 0.15 x 0.5 is about 0.37.
    EXPECT_NEAR(green.g, greyOf(kGreen) * 0.5f + red.r * 0.5f, 0.03f);
    EXPECT_TRUE(near(at(150, 0), kBlue)) << "a sibling keeps its colour";
    ASSERT_EQ(renderer.lastDisabled().size(), 1u);
    EXPECT_EQ(renderer.lastDisabled()[0].control, &button);
    // The two graphics are the button's own image and the icon under it. The separate blue panel
    // is not counted.
    EXPECT_EQ(renderer.lastDisabled()[0].graphics, 2);
    // The same look for a control disabled by its canvas group.
    button.setInteractable(true);
    // The button itself is interactable again, so the grey look can now come only from the group.
    img.gameObject().addComponent<CanvasGroup>().interactable = false;
    frame();
    EXPECT_NEAR(at(0, 0).r, greyOf(kRed) * 0.5f, 0.03f);
}

TEST_F(RendererTest, TextsDrawTheirGlyphsAreCachedAndMissingFontsDegradeWithAWarning) {
    panel(canvas, {0, 0}, {480, 800}, kBlack, "Back");
    auto& label = GameObject::createUI("Label", canvas);
    label.transform().setCentered({0, 0}, {400, 80});
    auto& text = label.addComponent<Text>();
    text.text = "<color=#00FF00>WWW</color>WWW";
    text.fontSize = 48;
    // Counts the pixels near a colour in a band 60 pixels high around the label's middle. Blended
    // glyph edges mostly miss the tolerance, so the limits below are set low.
    auto count = [&](Color want, float x0, float x1) {
        int n = 0;
        for (float x = x0; x < x1; x += 1)
            for (float y = -30; y < 30; y += 1) n += near(at(x, y), want, 0.1f) ? 1 : 0;
        return n;
    };
    frame();
    // The first frame lays the text out once. The unchanged label then needs no layout in the
    // second frame, which is what shows the cache at work.
    EXPECT_EQ(renderer.lastStats().textLayouts, 1);
    EXPECT_GT(count(kGreen, -200, 0), 200);       // the coloured half
    EXPECT_GT(count({1, 1, 1, 1}, 0, 200), 200);  // the plain half in the label colour
    frame();
    EXPECT_EQ(renderer.lastStats().textLayouts, 0);

    LogCapture log;
    text.font = "No Such Font Family";
    // Two frames are drawn with the unknown font, because a warning repeated in each frame would
    // make the count 2. The text must still appear, in some other font.
    frame();
    frame();
    EXPECT_GT(count({1, 1, 1, 1}, 0, 200), 200);
    int warnings = 0;
    for (auto& l : log.lines()) warnings += l.text.find("No Such Font Family") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

TEST_F(RendererTest, LinesAndParticlesDraw) {
    auto& cam = GameObject::create("Main Camera");
    auto& camera = cam.addComponent<Camera>();
    camera.backgroundColor = kBlack;
    camera.orthographicSize = 4;
    canvas->setActive(false);
    auto& line = GameObject::create("Line").addComponent<LineRenderer>();
    line.positions = {{-2, 1, 0}, {2, 1, 0}};
    // At 100 pixels per unit the line lies 100 pixels above the centre and is 20 pixels thick, so
    // the probe at (0, 100) hits its middle.
    line.startWidth = line.endWidth = 0.2f;
    line.startColor = line.endColor = kGreen;
    auto& ps = GameObject::create("Burst").addComponent<ParticleSystem>();
    // With no speed the particle stays at the origin, and a lifetime of 10 keeps it alive for the
    // frame that is checked.
    ps.startSpeed = 0;
    ps.startSize = 0.5f;
    ps.startLifetime = 10;
    ps.startColor = kRed;
    frame();
    ps.emit(1);
    frame();
    EXPECT_TRUE(near(at(0, 100), kGreen));
    // The particle is 50 pixels across, so 10 pixels from its centre is still inside it. The low
    // green limit rejects white, which would pass the red check alone.
    Color c = at(10, 0);  // off the white-hot core
    EXPECT_GT(c.r, 0.5f);
    EXPECT_LT(c.g, 0.5f);
}

TEST_F(RendererTest, TextsAlignWrapAndShrinkToFitTheirRect) {
    panel(canvas, {0, 0}, {480, 800}, kBlack, "Back");
    auto label = [&](const char* name, glm::vec2 pos, glm::vec2 size, const char* s,
                     TextAnchor a) -> Text& {
        auto& g = GameObject::createUI(name, canvas);
        g.transform().setCentered(pos, size);
        auto& t = g.addComponent<Text>();
        t.text = s;
        t.fontSize = 28;
        t.alignment = a;
        return t;
    };
    // Counts pixels brighter than half of white, whose channels add up to 3. The labels have no
    // panel of their own, so anything that bright over the black backdrop is glyph ink.
    auto inkIn = [&](float x0, float x1, float y0, float y1) {
        int n = 0;
        for (float x = x0; x < x1; x += 1)
            for (float y = y0; y < y1; y += 1) {
                Color c = at(x, y);
                n += c.r + c.g + c.b > 1.5f;
            }
        return n;
    };
    label("Left", {0, 300}, {400, 40}, "Hi", TextAnchor::MiddleLeft);
    label("Right", {0, 240}, {400, 40}, "Hi", TextAnchor::MiddleRight);
    auto& wrapped = label("Wrapped", {0, 80}, {200, 200}, "one two three four five six seven",
                          TextAnchor::UpperCenter);
    auto& fit =
        label("Fit", {0, -150}, {200, 30}, "a label far too long to fit", TextAnchor::MiddleCenter);
    // Without wrapping, one line at size 28 would overrun the 200 pixel rect, so only bestFit can
    // bring it inside. The side checks start at 101, one pixel beyond the rect's edge at 100.
    fit.wrap = false;
    fit.bestFit = true;
    fit.minSize = 6;
    frame();
    EXPECT_GT(inkIn(-200, -160, 280, 320), 30);  // left-aligned ink at the left
    EXPECT_EQ(inkIn(-40, 200, 280, 320), 0);
    EXPECT_GT(inkIn(160, 200, 220, 260), 30);  // right-aligned ink at the right
    EXPECT_EQ(inkIn(-200, 40, 220, 260), 0);
    EXPECT_GT(inkIn(-100, 100, 150, 180), 30);  // the first wrapped line at the top
    EXPECT_GT(inkIn(-100, 100, 40, 120), 30);   // and more lines below it
    EXPECT_EQ(inkIn(-240, -101, -20, 180) + inkIn(101, 240, -20, 180),
              0);  // never wider than the rect
    EXPECT_EQ(inkIn(-240, -101, -166, -134) + inkIn(101, 240, -166, -134),
              0);  // shrunk inside its rect
    EXPECT_GT(inkIn(-100, 100, -166, -134), 30);
    (void)wrapped;
}
