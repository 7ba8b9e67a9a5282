// The shared dialog of every screen, drawn with the game's art: a title of any
// length stays on its ribbon and reads on it; the card is opaque behind its texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/screen_widgets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "host/art.h"
#include "host/renderer.h"

using namespace engine;

namespace {

double luminance(Color c) {
    auto lin = [](float v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
double contrast(Color a, Color b) {
    double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
bool same(Color a, Color b) {
    return std::abs(a.r - b.r) < 0.004f && std::abs(a.g - b.g) < 0.004f &&
           std::abs(a.b - b.b) < 0.004f;
}

struct DialogLook : ::testing::Test {
    Engine engine;
    tarvolo::host::Renderer renderer;
    DialogLook() {
        tarvolo::host::registerArt(engine.service<Resources>());
        engine.scenes().registerScene(0, "Empty", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
    // The frame of a dialog with this title (on a black screen), as rows of pixels.
    std::vector<Color> frameWith(const std::string& title) {
        for (auto* root : rootObjects()) destroy(*root);
        engine.step();
        auto& canvas = GameObject::createUI("Canvas");
        canvas.transform().setStretch();
        canvas.addComponent<Canvas>();
        auto d = tarvolo::widgets::dialog("Dialog", canvas, title, "A message.", "OK", {});
        d.root->setActive(true);
        engine.step();
        renderer.render();
        std::vector<Color> px;
        for (int y = 0; y < renderer.height(); ++y)
            for (int x = 0; x < renderer.width(); ++x) px.push_back(renderer.pixel(x, y));
        return px;
    }
};

TEST_F(DialogLook, LongTitlesStayOnTheRibbonAndReadOnIt) {
    const auto empty = frameWith("");
    const int w = renderer.width();
    // The card is 420 x 520 in the middle of the 480 x 800 screen; its ribbon's band runs
    // 40 ... 380 across and 6 ... 62 down the card.
    const int cardLeft = 30, cardTop = 140;
    const int bandLeft = cardLeft + 40, bandRight = cardLeft + 380;
    const int bandTop = cardTop + 6, bandBottom = cardTop + 62;
    for (const std::string title :
         {"Congratulations!", "Signed in elsewhere", "PayPal e-mail missing", "Connection problem",
          "Your cash-out request could not be sent today"}) {
        const auto shown = frameWith(title);
        int inside = 0, outside = 0;
        double worst = 99;
        for (int y = 0; y < renderer.height(); ++y)
            for (int x = 0; x < w; ++x) {
                const Color now = shown[y * w + x], before = empty[y * w + x];
                if (same(now, before)) continue;
                const bool onBand =
                    x >= bandLeft && x < bandRight && y >= bandTop && y < bandBottom;
                if (!onBand) {
                    ++outside;
                    continue;
                }
                ++inside;
                // Fully drawn glyph pixels against the ribbon right behind them.
                if (contrast(now, {1, 1, 1, 1}) < 1.05)
                    worst = std::min(worst, contrast(now, before));
            }
        EXPECT_GT(inside, 200) << title << " is drawn";
        EXPECT_EQ(outside, 0) << title << " spills off its ribbon";
        EXPECT_GE(worst, 4.5) << title << " does not read on its ribbon";
    }
}

}  // namespace
