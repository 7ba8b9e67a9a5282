// The layout check on small hand-made screens (each rule failing and holding),
// and over every state of the screen catalogue against the known-failures list.
#include "host/layout_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "catalogue/catalogue.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/net/picture_codec.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/renderer.h"

using namespace engine;
using tarvolo::host::checkLayout;
using tarvolo::host::LayoutIssue;
using tarvolo::host::Renderer;

namespace {

struct LayoutCheckTest : ::testing::Test {
    Engine engine;
    Renderer renderer;
    GameObject* canvas = nullptr;

    LayoutCheckTest() {
        engine.scenes().registerScene(0, "Empty", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
        canvas = &GameObject::createUI("Canvas");
        canvas->transform().setStretch();
        canvas->addComponent<Canvas>();
        panel(canvas, "Back", {0, 0}, {480, 800}, Color::rgba8(20, 20, 40)).raycastTarget = false;
    }
    Image& panel(GameObject* parent, const char* name, glm::vec2 pos, glm::vec2 size, Color c) {
        auto& g = GameObject::createUI(name, parent);
        g.transform().setCentered(pos, size);
        auto& img = g.addComponent<Image>();
        img.color = c;
        return img;
    }
    Text& label(GameObject* parent, const char* name, const std::string& s, glm::vec2 pos,
                glm::vec2 size, int fontSize = 20, Color c = Color::white()) {
        auto& g = GameObject::createUI(name, parent);
        g.transform().setCentered(pos, size);
        auto& t = g.addComponent<Text>();
        t.text = s;
        t.fontSize = fontSize;
        t.color = c;
        t.wrap = false;
        return t;
    }
    Button& button(GameObject* parent, const char* name, glm::vec2 pos, glm::vec2 size) {
        auto& img = panel(parent, name, pos, size, Color::rgba8(20, 90, 40));
        return img.gameObject().addComponent<Button>();
    }
    // "element rule" of every issue.
    std::set<std::string> issues() {
        engine.step();
        std::set<std::string> out;
        for (const LayoutIssue& i : checkLayout(renderer)) out.insert(i.key());
        return out;
    }
};

using Keys = std::set<std::string>;

}  // namespace

TEST_F(LayoutCheckTest, AReadableFittingScreenHasNoIssues) {
    label(canvas, "Title", "Readable", {0, 200}, {300, 40}, 28);
    auto& b = button(canvas, "Play", {0, 0}, {200, 60});
    label(&b.gameObject(), "Text", "PLAY", {0, 0}, {200, 60}, 24);
    EXPECT_EQ(issues(), Keys{});
}

TEST_F(LayoutCheckTest, TextsThatRunOutOfTheirBoxOrAreCutByAMaskOrTheScreenAreNamed) {
    label(canvas, "Long", "A label far too long for its box", {0, 300}, {120, 30});
    auto& mask = panel(canvas, "Mask", {0, 0}, {200, 40}, Color::rgba8(20, 20, 40));
    mask.gameObject().addComponent<RectMask2D>();
    label(&mask.gameObject(), "Inside", "Cut", {0, 20}, {200, 40});
    label(canvas, "Edge", "Edge", {235, -200}, {60, 30});
    // A label wrapped in its box fits.
    auto& wrapped = label(canvas, "Wrapped", "two short lines", {0, -300}, {110, 80});
    wrapped.wrap = true;
    EXPECT_EQ(issues(),
              (Keys{"Canvas/Long overflow", "Canvas/Mask/Inside clipped", "Canvas/Edge clipped"}));
}

TEST_F(LayoutCheckTest, ContrastIsMeasuredFromTheRenderedPixelsBehindTheGlyphs) {
    // White on a white card: unreadable; the same with a dark outline: readable.
    auto& card = panel(canvas, "Card", {0, 200}, {400, 200}, Color::rgba8(250, 250, 250));
    label(&card.gameObject(), "Offer", "SPECIAL OFFER", {0, 40}, {380, 40}, 20);
    auto& outlined =
        label(&card.gameObject(), "Outlined", "SPECIAL OFFER", {0, -40}, {380, 40}, 20);
    auto& o = outlined.gameObject().addComponent<Outline>();
    o.effectColor = Color::rgba8(0, 0, 0);
    o.effectDistance = {2, -2};
    // Grey on mid grey, about 3.3:1: enough at 24 px, too little at 16 px.
    auto& mid = panel(canvas, "Mid", {0, -150}, {400, 200}, Color::rgba8(90, 90, 90));
    label(&mid.gameObject(), "Big", "Large text", {0, 50}, {380, 50}, 28,
          Color::rgba8(200, 200, 200));
    label(&mid.gameObject(), "Small", "Small text", {0, -40}, {380, 40}, 16,
          Color::rgba8(200, 200, 200));
    // A faded label loses contrast as the player sees it.
    auto& faded = label(canvas, "Faded", "Faded", {0, -330}, {300, 40}, 20);
    faded.color.a = 0.25f;
    EXPECT_EQ(issues(), (Keys{"Canvas/Card/Offer contrast", "Canvas/Mid/Small contrast",
                              "Canvas/Faded contrast"}));
}

TEST_F(LayoutCheckTest, ThinTextInClearColoursPassesWhateverItsAntialiasedEdgesMeasure) {
    // Regular 16 px text at about 12:1: its smoothed edges blend into the card, its strokes
    // do not. Low contrast at the same size still fails (see the test above).
    auto& light = panel(canvas, "Light", {0, 150}, {440, 120}, Color::rgba8(246, 244, 252));
    label(&light.gameObject(), "Email", "player1@example.com", {0, 20}, {400, 30}, 16,
          Color::rgba8(52, 50, 70));
    label(&light.gameObject(), "Hint", "illustrative small print, 1,234", {0, -20}, {400, 30}, 16,
          Color::rgba8(52, 50, 70));
    auto& dark = panel(canvas, "Dark", {0, -150}, {440, 120}, Color::rgba8(48, 48, 56));
    label(&dark.gameObject(), "Email", "player1@example.com", {0, 20}, {400, 30}, 16,
          Color::rgba8(240, 240, 240));
    auto& grey = label(&dark.gameObject(), "Grey", "player1@example.com", {0, -20}, {400, 30}, 16,
                       Color::rgba8(100, 100, 110));
    EXPECT_EQ(issues(), Keys{"Canvas/Dark/Grey contrast"});
    grey.color = Color::rgba8(230, 230, 236);
    EXPECT_EQ(issues(), Keys{});
}

TEST_F(LayoutCheckTest, ATextScrolledOutOfAListsViewIsNormalButOneCutWhereNothingScrollsIsNamed) {
    // A list at the screen's foot (its view from y -380 to -220) whose rows run on below its
    // view and off the screen: one row shows whole, one is half scrolled out of the view, one
    // is wholly out of it and crosses the screen's edge.
    auto& list = GameObject::createUI("List", canvas);
    list.transform().setCentered({0, -300}, {300, 160});
    auto& scroll = list.addComponent<ScrollRect>();
    scroll.horizontal = false;
    auto& content = GameObject::createUI("Content", &list);
    content.transform().setCentered({0, -120}, {300, 400});
    scroll.content = &content;
    label(&content, "Shown", "Row shown whole", {0, 170}, {280, 30});
    label(&content, "Half", "Row half out of view", {0, 40}, {280, 30});
    label(&content, "Out", "Row out of view", {0, 20}, {280, 30});
    // A panel whose content fits its view cannot scroll: a text cut by it stays cut.
    auto& fixed = GameObject::createUI("Fixed", canvas);
    fixed.transform().setCentered({0, 200}, {200, 60});
    auto& still = fixed.addComponent<ScrollRect>();
    auto& inner = GameObject::createUI("Content", &fixed);
    inner.transform().setCentered({0, 0}, {200, 60});
    still.content = &inner;
    label(&inner, "Wide", "A caption wider than its panel", {0, 0}, {400, 40});
    // A mask inside the list's rows cuts what the list shows: a fault.
    auto& cell = GameObject::createUI("Cell", &content);
    cell.transform().setCentered({0, 130}, {80, 30});
    cell.addComponent<RectMask2D>();
    label(&cell, "Masked", "Masked caption", {0, 0}, {280, 30});
    EXPECT_EQ(issues(), (Keys{"Canvas/Fixed/Content/Wide clipped",
                              "Canvas/List/Content/Cell/Masked clipped"}));
}

TEST_F(LayoutCheckTest, APanelThatHappensToHaveATextsProbeColourIsNotTakenForItsGlyphs) {
    auto& card = panel(canvas, "Card", {0, 0}, {300, 80}, Color::rgba8(20, 20, 40));
    // A label whose probe colour black or white reads well on (probe colours are arbitrary).
    Text* t = nullptr;
    uint32_t probe = 0;
    double toWhite = 0, toBlack = 0;
    for (int attempt = 0; attempt < 20 && std::max(toWhite, toBlack) <= 7.0; ++attempt) {
        if (t) t->gameObject().setActive(false);
        t = &label(&card.gameObject(), "Label", "DAY 6", {0, 0}, {200, 40}, 16);
        EXPECT_EQ(issues(), Keys{});
        for (const auto& rec : renderer.lastTexts())
            if (rec.text == t) probe = rec.probe;
        ASSERT_NE(probe, 0u);
        toWhite = tarvolo::host::contrastRatio(1, 1, 1, ((probe >> 16) & 255) / 255.0,
                                               ((probe >> 8) & 255) / 255.0, (probe & 255) / 255.0);
        toBlack = tarvolo::host::contrastRatio(0, 0, 0, ((probe >> 16) & 255) / 255.0,
                                               ((probe >> 8) & 255) / 255.0, (probe & 255) / 255.0);
    }
    ASSERT_GT(std::max(toWhite, toBlack), 7.0);
    // The card takes the probe colour exactly; the label in black or white, whichever reads.
    card.color = Color::rgba8((probe >> 16) & 255, (probe >> 8) & 255, probe & 255);
    t->color = toWhite > toBlack ? Color::white() : Color::rgba8(0, 0, 0);
    EXPECT_EQ(issues(), Keys{});
}

TEST_F(LayoutCheckTest, ATextUnderAnOpaquePanelOrInsideADisabledControlIsNotJudged) {
    label(canvas, "Hidden", "Behind the dialog", {0, 0}, {300, 40}, 20, Color::rgba8(30, 30, 50));
    panel(canvas, "Dialog", {0, 0}, {480, 800}, Color::rgba8(240, 240, 240));
    auto& b = button(canvas, "Off", {0, 200}, {200, 60});
    label(&b.gameObject(), "Text", "OFF", {0, 0}, {200, 60}, 24, Color::rgba8(200, 200, 200));
    b.setInteractable(false);
    EXPECT_EQ(issues(), Keys{});
}

TEST_F(LayoutCheckTest,
       AControlCoveredByADecorationIsNamedButNotOneUnderABackdropOrAnotherControl) {
    button(canvas, "Spin", {0, 0}, {200, 80});
    panel(canvas, "Badge", {0, 0}, {60, 60}, Color::rgba8(200, 40, 40));
    button(canvas, "Free", {0, 200}, {200, 80});
    button(canvas, "Over", {0, 200}, {80, 80});  // another control: it takes the tap
    button(canvas, "Tiny", {0, -200}, {60, 60});
    // A caption that catches pointers (raycast target) without taking the tap.
    label(canvas, "Caption", "decorative", {0, -200}, {200, 30}).raycastTarget = true;
    auto keys = issues();
    EXPECT_EQ(keys, (Keys{"Canvas/Spin covered", "Canvas/Tiny covered"}));
    // A dialog's backdrop over the whole screen: the controls below are out of play.
    panel(canvas, "Backdrop", {0, 0}, {480, 800}, Color{0, 0, 0, 0.6f});
    keys = issues();
    EXPECT_EQ(keys.count("Canvas/Spin covered"), 0u);
    EXPECT_EQ(keys.count("Canvas/Tiny covered"), 0u);
}

TEST_F(LayoutCheckTest, AControlUnderADialogsCardIsOutOfPlayWhenTheCardsBackdropCoversIt) {
    // The card covers only part of each control; the backdrop under the card covers them whole.
    button(canvas, "Left", {-180, -300}, {120, 60});
    button(canvas, "Middle", {0, -300}, {160, 60});
    auto& dialog = GameObject::createUI("Dialog", canvas);
    dialog.transform().setStretch();
    panel(&dialog, "Backdrop", {0, 0}, {480, 800}, Color{0, 0, 0, 0.6f});
    panel(&dialog, "Card", {20, 0}, {420, 640}, Color::rgba8(250, 250, 250));
    EXPECT_EQ(issues(), Keys{});
    // Without the backdrop the same card is a cover that swallows the taps meant for them.
    dialog.find("Backdrop")->setActive(false);
    EXPECT_EQ(issues(), (Keys{"Canvas/Left covered", "Canvas/Middle covered"}));
}

TEST_F(LayoutCheckTest, ADisabledControlMustShowTheDisabledLook) {
    auto& drawn = button(canvas, "Drawn", {0, 100}, {200, 60});
    drawn.setInteractable(false);
    // A hit area with nothing of its own to grey: its look is drawn elsewhere.
    auto& invisible = button(canvas, "HitArea", {0, -100}, {200, 60});
    invisible.gameObject().getComponent<Image>()->color = Color::clear();
    invisible.setInteractable(false);
    EXPECT_EQ(issues(), Keys{"Canvas/HitArea disabled-look"});
}

TEST_F(LayoutCheckTest, ElementPathsNameRepeatedSiblingsAndContrastFollowsTheStandardFormula) {
    auto& a = GameObject::createUI("Row", canvas);
    auto& b = GameObject::createUI("Row", canvas);
    EXPECT_EQ(tarvolo::host::elementPath(a), "Canvas/Row");
    EXPECT_EQ(tarvolo::host::elementPath(b), "Canvas/Row#1");
    EXPECT_NEAR(tarvolo::host::contrastRatio(1, 1, 1, 0, 0, 0), 21.0, 1e-9);
    EXPECT_NEAR(tarvolo::host::contrastRatio(1, 1, 1, 0.4627, 0.4627, 0.4627), 4.54, 0.01);
    EXPECT_NEAR(tarvolo::host::contrastRatio(0.2, 0.2, 0.2, 0.2, 0.2, 0.2), 1.0, 1e-9);
}

// ---- the catalogue

namespace {

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (auto hash = line.find('#');
            hash != std::string::npos && (hash == 0 || line[hash - 1] == ' '))
            line = line.substr(0, hash);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

}  // namespace

// Runs every catalogue state (TARVOLO_CATALOGUE_ONLY=main runs the states starting with "main").
TEST(Catalogue, EveryStatePassesTheLayoutCheckOrIsAKnownFailure) {
    const char* only = std::getenv("TARVOLO_CATALOGUE_ONLY");
    tarvolo::catalogue::CatalogueOptions options;
    options.outDir = (std::filesystem::temp_directory_path() /
                      ("tarvolo-catalogue-test-" + std::to_string(::getpid())))
                         .string();
    options.only = only ? only : "";
    const auto run = tarvolo::catalogue::runCatalogue(options);
    for (const auto& e : run.errors) ADD_FAILURE() << "catalogue: " << e;
    ASSERT_FALSE(run.states.empty());

    // Every state is a real 480 x 800 picture that is not one flat colour.
    std::set<std::string> names;
    for (const auto& s : run.states) {
        EXPECT_TRUE(names.insert(s.name).second) << "two states named " << s.name;
        std::ifstream in(s.png, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto pic = engine::net::decodePicture(bytes);
        ASSERT_TRUE(pic) << s.png;
        EXPECT_EQ(pic->width, 480);
        EXPECT_EQ(pic->height, 800);
        std::set<uint32_t> colours;
        // A video's plain player screen has few colours; a blank or one-colour frame has one.
        for (size_t i = 0; i < pic->rgba.size() && colours.size() < 24; i += 4 * 97)
            colours.insert(uint32_t(pic->rgba[i]) << 16 | uint32_t(pic->rgba[i + 1]) << 8 |
                           pic->rgba[i + 2]);
        EXPECT_GE(colours.size(), 24u) << s.name << " is nearly blank";
    }

    std::set<std::string> known;
    for (auto& line : readLines(std::string(TARVOLO_TESTS_DIR) + "/host/layout_known_failures.txt"))
        if (line.starts_with(options.only)) known.insert(line);
    std::set<std::string> seen;
    std::ostringstream fresh;
    for (const auto& s : run.states)
        for (const auto& i : s.issues) {
            const std::string key = s.name + " " + i.key();
            seen.insert(key);
            if (!known.count(key)) fresh << "\n  " << key << "  # " << i.detail;
        }
    std::ostringstream gone;
    for (const auto& k : known)
        if (!names.count(k.substr(0, k.find(' '))) || !seen.count(k)) gone << "\n  " << k;
    EXPECT_TRUE(fresh.str().empty())
        << "new layout failures (fix them; the list of known failures only shrinks):"
        << fresh.str();
    EXPECT_TRUE(gone.str().empty())
        << "these known failures no longer fail (or their state is gone): remove them from "
           "tests/host/layout_known_failures.txt:"
        << gone.str();
    std::filesystem::remove_all(options.outDir);
}
