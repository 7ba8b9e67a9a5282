// The procedural art: every catalogued path is drawn, friendly (not empty), and
// named the way the game sorts it (cards by suit word, the back by "FaceDown");
// registering draws nothing, a request draws only what it needs.
#include "host/art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "host/art_catalog.h"
#include "host/renderer.h"

using namespace engine;
namespace art = tarvolo::host::art;

namespace {

// Share of pixels that are not transparent.
double coverage(const Sprite& s) {
    // Pixels are stored as four bytes with alpha last, so starting at 3 and stepping by 4 reads
    // the alpha values alone. Those of 16 or less out of 255 count as transparent, which keeps a
    // faint haze from passing as a picture. The texture needs at least one pixel, since the sum is
    // divided by their number.
    const auto& px = s.texture()->pixels();
    size_t solid = 0;
    for (size_t i = 3; i < px.size(); i += 4) solid += px[i] > 16;
    return double(solid) / double(px.size() / 4);
}

// The order of the members matters: res is fetched from engine, so engine has to be declared, and
// thereby built, first. The constructor then registers the art, and every test starts with nothing
// drawn yet.
struct ArtTest : ::testing::Test {
    Engine engine;
    Resources& res = engine.service<Resources>();
    ArtTest() { tarvolo::host::registerArt(res); }
};

}  // namespace

TEST_F(ArtTest, RegisteringDrawsNothingAndARequestDrawsOnlyWhatItNeeds) {
    const size_t total = res.spriteCount();
    EXPECT_GT(total, 400u);
    // Lazy sprites are the ones registered but not yet drawn, so right after registering they are
    // all of them.
    EXPECT_EQ(res.lazySpriteCount(), total);
    ASSERT_TRUE(res.sprite(art::BackgroundMain));
    EXPECT_EQ(res.lazySpriteCount(), total - 1);
    ASSERT_EQ(int(res.loadAll(art::ChestHaveFolder).size()), art::kChestFrames);
    // One background and one folder have been requested by now, and exactly these have left the
    // undrawn count. A piece that drew its neighbours as well would make the number smaller.
    EXPECT_EQ(res.lazySpriteCount(), total - 1 - art::kChestFrames);
    // Drawing replaces an entry rather than adding one, so the total does not move.
    EXPECT_EQ(res.spriteCount(), total);
}

// Workers draw everything side by side; every piece then draws exactly the paths it
// registered, so no path is dropped and nothing is left to draw.
TEST_F(ArtTest, PreloadedArtServesEveryRegisteredPath) {
    // Set up before the preload so that it also catches what is logged while the art is drawn.
    LogCapture log;
    tarvolo::host::preloadArt();
    // Taken before the first request, to be compared with the list afterwards: serving the sprites
    // must neither add nor drop a path.
    const auto paths = res.spritePaths();
    for (const auto& p : paths) {
        SpritePtr s = res.sprite(p);
        ASSERT_TRUE(s) << p;
        // A sprite is named after the last part of its path, so a path ending in "/3" gives "3". A
        // path without a slash is its own name, because npos + 1 wraps round to 0.
        EXPECT_EQ(s->name, p.substr(p.rfind('/') + 1)) << p;
    }
    EXPECT_EQ(res.lazySpriteCount(), 0u);
    EXPECT_EQ(res.spritePaths(), paths);
    // Nothing may be logged at all; each captured line becomes a failure of its own and shows its
    // text.
    for (const auto& line : log.lines()) ADD_FAILURE() << line.text;
}

TEST_F(ArtTest, EveryCataloguedSpriteIsDrawnAndVisible) {
    std::vector<std::string> paths = {
        std::string(art::WheelRim),       std::string(art::WheelPointer),
        std::string(art::WheelLightOff),  std::string(art::WheelLightOn),
        std::string(art::ButtonGreen),    std::string(art::ButtonSpin),
        std::string(art::Dialog),         std::string(art::IconCoin),
        std::string(art::IconToken),      std::string(art::IconSpin),
        std::string(art::ChestClosed),    std::string(art::CardBack),
        std::string(art::SymbolWild),     std::string(art::SymbolScatter),
        std::string(art::SymbolBonus),    std::string(art::SymbolBooster),
        std::string(art::BackgroundMain), std::string(art::SlotFrame)};
    // Both ends are included, so there must be a wheel face for the largest segment count too.
    for (int n = art::kWheelMinSegments; n <= art::kWheelMaxSegments; ++n)
        paths.push_back(art::wheelFace(n));
    for (auto name : art::kSlotNormalSymbols) paths.push_back(art::symbolPath(name));
    for (int i = 0; i < art::kAvatarCount; ++i) paths.push_back(art::avatar(i));
    for (int d = 0; d < art::kDailyDays; ++d) paths.push_back(art::dailyDay(d));
    for (auto& p : paths) {
        SpritePtr s = res.sprite(p);
        ASSERT_TRUE(s) << p;
        // A low bar on purpose, as thin shapes such as a rim or a pointer cover little of their
        // picture; it only tells a drawn sprite from an empty one.
        EXPECT_GT(coverage(*s), 0.05) << p << " is nearly empty";
    }
}

// Where the captions of the shared buttons and bars sit, every pixel is deep enough for
// their labels: white on the buttons, white and gold on the header and the counter pill.
TEST_F(ArtTest, SharedButtonsAndBarsAreDeepWhereTheirLabelsSit) {
    // Relative luminance as WCAG defines it: each sRGB channel is made linear first and then
    // weighted, green the most. Black gives 0 and white 1.
    auto luminance = [](double r, double g, double b) {
        auto lin = [](double c) {
            return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    // About 0.70. Gold is darker than white, so it asks for a deeper ground: at a ratio of 4.5 the
    // ground may reach a luminance of about 0.183 under white but only about 0.117 under gold.
    const double gold = luminance(255 / 255.0, 214 / 255.0, 90 / 255.0);
    struct Zone {
        std::string_view path;
        int x0, y0, x1, y1;  // picture pixels, top-left origin
        double label;        // luminance of the lightest label drawn there
    } zones[] = {
        {art::ButtonGreen, 40, 28, 200, 56, 1},  {art::ButtonBlue, 40, 28, 200, 56, 1},
        {art::ButtonOrange, 40, 28, 200, 56, 1}, {art::ButtonRed, 40, 28, 200, 56, 1},
        {art::ButtonPurple, 40, 28, 200, 56, 1}, {art::ButtonGray, 40, 28, 200, 56, 1},
        {art::Header, 0, 18, 480, 80, 1},        {art::Counter, 30, 12, 170, 44, 1},
        {art::Header, 0, 18, 480, 80, gold},     {art::Counter, 30, 12, 170, 44, gold},
    };
    for (const auto& z : zones) {
        SpritePtr s = res.sprite(z.path);
        ASSERT_TRUE(s) << z.path;
        const auto& tex = *s->texture();
        // Above any possible ratio, the highest being 1.05 / 0.05 = 21, so the first pixel always
        // replaces it.
        double worst = 100;
        for (int y = z.y0; y < z.y1; ++y)
            for (int x = z.x0; x < z.x1; ++x) {
                // Rows are stored one after the other, so a pixel starts at (y × width + x) × 4
                // bytes. The upper bounds x1 and y1 are not part of the zone.
                const uint8_t* p = &tex.pixels()[(size_t(y) * tex.width() + x) * 4];
                // The contrast of a see-through pixel would depend on whatever lies behind it, so
                // the ratio below means something only for opaque ones.
                ASSERT_EQ(p[3], 255) << z.path << " is see-through at " << x << "," << y;
                const double l = luminance(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
                // The lowest ratio in the zone is kept, so a single light pixel is enough to fail
                // it; an average would hide it.
                worst = std::min(worst, (z.label + 0.05) / (l + 0.05));
            }
        // 4.5 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(worst, 4.5) << z.path << " under a label of luminance " << z.label;
    }
}

TEST_F(ArtTest, FrameFoldersLoadInOrderWithTheirFrameCounts) {
    struct Case {
        std::string folder;
        int frames;
    } cases[] = {{std::string(art::ChestHaveFolder), art::kChestFrames},
                 {std::string(art::ChestEmptyFolder), art::kChestFrames},
                 {art::highlightFolder("Seven"), art::kHighlightFrames},
                 {art::highlightFolder("Wild"), art::kHighlightFrames},
                 {std::string(art::kCaptionFolders[4]), art::kCaptionFrames},
                 {std::string(art::SlotBoosterFolder), art::kBoosterFrames}};
    for (auto& c : cases) {
        auto frames = res.loadAll(c.folder);
        ASSERT_EQ(int(frames.size()), c.frames) << c.folder;
        EXPECT_EQ(frames.front()->name, "0");
        // Frames have to come in number order. Sorted as text, a folder of 12 would end on "9" and
        // not on "11", and the animation would jump.
        EXPECT_EQ(frames.back()->name, std::to_string(c.frames - 1));
        // An animation, not one picture repeated.
        EXPECT_NE(frames.front()->texture()->pixels(), frames.back()->texture()->pixels())
            << c.folder;
    }
}

TEST_F(ArtTest, CardFolderHoldsFiftyTwoFacesNamedBySuitAndOneFaceDownBack) {
    auto cards = res.loadAll(art::CardsFolder);
    // 52 faces and the back.
    ASSERT_EQ(cards.size(), 53u);
    int bySuit[4] = {0, 0, 0, 0}, backs = 0;
    for (auto& c : cards) {
        if (c->name.find("FaceDown") != std::string::npos) {
            ++backs;
            continue;
        }
        // A name must contain exactly one suit word. With none the card could not be sorted, and
        // with two it would fit two suits.
        int found = 0;
        for (int s = 0; s < 4; ++s)
            if (c->name.find(art::kCardSuits[s]) != std::string::npos) {
                ++bySuit[s];
                ++found;
            }
        EXPECT_EQ(found, 1) << c->name;
    }
    EXPECT_EQ(backs, 1);
    for (int n : bySuit) EXPECT_EQ(n, 13);
    // Red suits read red, black suits read dark, at the corner index.
    auto inkAt = [&](std::string_view rank, std::string_view suit) {
        const auto& t = *res.sprite(art::cardFace(rank, suit))->texture();
        double r = 0, b = 0;
        int n = 0;
        for (int y = 8; y < 46; ++y)
            for (int x = 6; x < 26; ++x) {
                Color c = t.getPixel(x, y);
                // Skips the light ground of the card, as white adds up to 3, and keeps the ink, as
                // pure red adds up to 1. The averages therefore describe the drawn index and not
                // the paper around it.
                if (c.r + c.g + c.b < 2.2f) {
                    r += c.r;
                    b += c.b;
                    ++n;
                }
            }
        // The 1 guards the division when no ink was found. The result is then 0, which the check
        // on the Hearts card rejects.
        return std::pair{r / std::max(1, n), b / std::max(1, n)};
    };
    auto [hr, hb] = inkAt("Q", "Hearts");
    auto [sr, sb] = inkAt("Q", "Spade");
    EXPECT_GT(hr, 0.6);
    EXPECT_LT(sr, 0.3);
}

// Writes contact sheets of every sprite to $TARVOLO_ART_SHEET (a folder) for a
// designer to look at; does nothing otherwise.
TEST_F(ArtTest, ContactSheetsOnRequest) {
    const char* dir = std::getenv("TARVOLO_ART_SHEET");
    // Skipped, not passed, so the test report shows that no sheets were written.
    if (!dir) GTEST_SKIP() << "set TARVOLO_ART_SHEET=<folder> to write contact sheets";
    std::filesystem::create_directories(dir);
    auto paths = res.spritePaths();
    const int cols = 5, rows = 7, perPage = cols * rows;
    tarvolo::host::Renderer renderer;
    // 35 sprites to a page. The last page may be shorter, which the second condition of the inner
    // loop takes care of.
    for (size_t page = 0; page * perPage < paths.size(); ++page) {
        // Every page becomes a scene of its own, numbered from 1. The builder copies page, which
        // changes with the loop, but refers to the other locals, so it has to run while this test
        // is still active; the load and step below see to that.
        engine.scenes().registerScene(
            int(page) + 1, "Sheet" + std::to_string(page), [&, page](Scene&) {
                auto& root = GameObject::createUI("Sheet");
                root.transform().setStretch();
                root.addComponent<Canvas>();
                auto& bg = root.addComponent<Image>();
                bg.color = Color::rgba8(70, 60, 110);
                for (int i = 0; i < perPage && page * perPage + i < paths.size(); ++i) {
                    const std::string& p = paths[page * perPage + i];
                    auto& cell = GameObject::createUI("Cell", &root);
                    // Offsets from the middle of the 480 by 800 screen. Cell 0 lies at (-192, 340)
                    // and cell 34, in column 4 and row 6, at (192, -332), so five columns of 96
                    // fill the width exactly.
                    float x = -192 + (i % cols) * 96.f, y = 340 - (i / cols) * 112.f;
                    cell.transform().setCentered({x, y + 8}, {88, 88});
                    auto& img = cell.addComponent<Image>();
                    // This request is what draws the sprite, so each page draws its own share.
                    img.sprite = res.sprite(p);
                    img.preserveAspect = true;
                    auto& label = GameObject::createUI("Label", &root);
                    label.transform().setCentered({x, y - 46}, {94, 20});
                    auto& t = label.addComponent<Text>();
                    t.text = p;
                    t.fontSize = 9;
                    // Paths are to appear exactly as they are, without any part being taken for
                    // markup.
                    t.richText = false;
                }
            });
        engine.scenes().loadScene(int(page) + 1);
        // The scene is built during this step, so rendering any earlier would not show the new
        // page.
        engine.step();
        renderer.render();
        renderer.writePng(std::string(dir) + "/sheet" + std::to_string(page) + ".png");
    }
}
