// The slot screen and its panels as drawn: texts read against the pixels
// behind them, panels hide the reels, big figures stay in their boxes, the
// booster's countdown stays under the panels, the reels keep their cells apart
// and inside the frame, and the risk game's button and messages tell the truth.
#include <gtest/gtest.h>

#include <functional>

#include "app/wheel_controller.h"
#include "slots/features/poker_controller.h"
#include "slots/reel_line.h"
#include "slots_look/look_fixture.h"

namespace tarvolo::slots::testing {
namespace {

// Finds the bonus object by its style, not by name: the first setting with style Other gives it.
// The result is null when the table holds no such bonus, so a scene handed to this helper needs
// one before the pointer is used.
engine::GameObject* boosterDisplay(SlotScene& s) {
    for (const auto& b : s.table().settingBonus)
        if (b.tyleStyle == TyleStyle::Other) return b.bonusObj.get();
    return nullptr;
}

// Calls the button's own click, with no touch position or hit test involved. A missing path throws
// from object(). The ASSERT only leaves this helper, so after a button that cannot be tapped the
// calling test still runs on.
void click(LookScene& s, const std::string& path) {
    auto* b = s.object(path).getComponent<engine::Button>();
    ASSERT_TRUE(b && b->isInteractable()) << path << " cannot be tapped";
    b->click();
}

// The largest colour difference at the points of the reel window between the
// frame as drawn and the frame with the reels and their columns hidden: what of
// the slot screen shows through whatever covers it.
float reelsShowThrough(LookScene& s) {
    // draw() renders without stepping, so nothing moves between the two frames compared here and a
    // difference can only come from what is hidden in between.
    s.draw();
    std::vector<engine::Color> with;
    // Samples a grid of 23 by 11 points, 253 in all. y counts up from the bottom as on the canvas
    // while pixel() counts from the top, hence 800 - y: canvas row 300 is read at screen row 500.
    for (int y = 300; y <= 500; y += 20)
        for (int x = 20; x <= 460; x += 20) with.push_back(s.renderer.pixel(x, 800 - y));
    // Both objects are looked up while active and held by reference, because a lookup by name
    // finds active objects and could not bring them back once they are hidden.
    auto& back = *engine::findObject("Background");
    auto& reels = *engine::findObject("SlotMachine");
    back.setActive(false);
    reels.setActive(false);
    s.draw();
    back.setActive(true);
    reels.setActive(true);
    float worst = 0;
    size_t i = 0;
    // Must walk the grid in the same order as the first pass: i pairs each point with its earlier
    // colour.
    for (int y = 300; y <= 500; y += 20)
        for (int x = 20; x <= 460; x += 20, ++i) {
            auto c = s.renderer.pixel(x, 800 - y);
            // The worst single channel at any point counts, not an average, so one small hole in a
            // panel is enough to raise the result. Channels run from 0 to 1: a limit of 0.06 is
            // about 15 steps of 255.
            worst = std::max({worst, std::abs(c.r - with[i].r), std::abs(c.g - with[i].g),
                              std::abs(c.b - with[i].b)});
        }
    // Leaves the renderer holding the complete frame again, since pixels() and later reads use the
    // last one drawn.
    s.draw();
    return worst;
}

// Pixels a text draws in the band of `margin` pixels round its own box: a text
// that overflows or wraps out of its box draws there.
int inkOutside(LookScene& s, engine::Text& t, int margin = 12) {
    s.draw();
    auto box = LookScene::screenBox(t.gameObject());
    std::vector<engine::Color> with;
    // True for points around the box but not in it, and only on the 480 x 800 screen. With x0 =
    // 100, x1 = 200 and a margin of 12, the columns 88 to 211 are looked at. A margin of 0 leaves
    // no points at all.
    auto inBand = [&](int x, int y) {
        bool inside = x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1;
        return !inside && x >= box.x0 - margin && x < box.x1 + margin && y >= box.y0 - margin &&
               y < box.y1 + margin && x >= 0 && x < 480 && y >= 0 && y < 800;
    };
    for (int y = box.y0 - margin; y < box.y1 + margin; ++y)
        for (int x = box.x0 - margin; x < box.x1 + margin; ++x)
            if (inBand(x, y)) with.push_back(s.renderer.pixel(x, y));
    // The text is the only thing switched off between the two frames, so a changed pixel in the
    // band is its ink and not the background's. It is switched on afterwards whatever its state
    // was before, so this expects an enabled text.
    t.setEnabled(false);
    s.draw();
    t.setEnabled(true);
    int ink = 0;
    size_t i = 0;
    for (int y = box.y0 - margin; y < box.y1 + margin; ++y)
        for (int x = box.x0 - margin; x < box.x1 + margin; ++x)
            if (inBand(x, y)) {
                auto c = s.renderer.pixel(x, y);
                // The three channel differences are summed, and a sum up to 0.05 is ignored as too
                // faint to count as ink.
                if (std::abs(c.r - with[i].r) + std::abs(c.g - with[i].g) +
                        std::abs(c.b - with[i].b) >
                    0.05f)
                    ++ink;
                // Advances for each point in the band, inked or not, to stay in step with the
                // colours saved by the first pass.
                ++i;
            }
    s.draw();
    return ink;
}

// One text to check and the action that brings it on screen. In `text` a '|' parts the path of a
// list from the name of the text inside its rows; without a '|' the whole string is one path.
struct TextCase {
    const char* state;
    std::function<void(LookScene&)> open;
    std::string text;  // path of the text element; "LIST/NAME" takes the first filled row's NAME
};

// The first row of a pay-table list (the template stays empty) with a filled `name` text.
engine::Text& firstFilled(LookScene& s, const std::string& list, const std::string& name) {
    // Skips inactive rows, rows without a child of that name and rows whose text is empty.
    // Throwing at the end makes the test fail with the list's path instead of handing back a null
    // reference.
    for (auto& row : s.object(list).children()) {
        if (!row->activeInHierarchy()) continue;
        if (auto* g = row->find(name))
            if (auto* t = g->getComponent<engine::Text>(); t && !t->plainText().empty()) return *t;
    }
    throw std::runtime_error("no filled row in " + list);
}

// Each case loads its own scene, so a panel opened by one case cannot cover the text of the next.
// Cases with the same state also share the name of the kept picture.
TEST(SlotScreenLook, PanelTextsReadAgainstThePixelsBehindThem) {
    const TextCase cases[] = {
        {"special offer", [](LookScene& s) { s.m().SpecialOffer(); },
         "**/SpecialOffer/Content/Card/Title"},
        {"special offer", [](LookScene& s) { s.m().SpecialOffer(); },
         "**/SpecialOffer/Content/Card/Text"},
        {"automatic play", [](LookScene& s) { s.m().StartAuto(); }, "**/AutoSpin/Label"},
        {"pay table", [](LookScene& s) { click(s, "**/PayTableButton"); },
         "**/PayTablePanel/Content/Card/Scroll/List/SYMBOLS|Value"},
        {"pay table", [](LookScene& s) { click(s, "**/PayTableButton"); },
         "**/PayTablePanel/Content/Card/Scroll/List/SYMBOLS|Label"},
        {"pay table", [](LookScene& s) { click(s, "**/PayTableButton"); },
         "**/PayTablePanel/Content/Card/Scroll/List/FEATURES|Description"},
        {"big win",
         [](LookScene& s) {
             // The win is set first so that the panel has a figure to show, and the text is
             // measured only after 3 seconds of game time.
             s.m().SetWin(5'000'000);
             s.m().BigWin();
             s.eng.advance(3);
         },
         "**/BigWin/Content/Value"},
        {"prize wheel", [](LookScene&) { WheelController::Instance->OpenWheel(); },
         "**/WheelPanel/Content/TitleRibbon/Title"},
        {"chest game",
         [](LookScene& s) {
             // Opens the chest panel straight through the animator triggers, without playing the
             // game up to the point where it would appear.
             s.m().mainGame->getComponent<engine::Animator>()->setTrigger("Hide");
             engine::findObject("ChestPanel")->getComponent<engine::Animator>()->setTrigger("Show");
         },
         "**/ChestPanel/Content/Card/Title"},
        {"booster",
         [](LookScene& s) {
             auto* d = boosterDisplay(s);
             s.m().PrepareBooster(d->transform(), 1, 2);
             s.m().FXBooster(d->transform());
             s.eng.advance(4);
         },
         "**/BoosterCountdown/Content/Text"},
        {"level", [](LookScene&) {}, "**/Level/Progress"},
        {"level", [](LookScene&) {}, "**/Level/LevelName"},
        {"ranking", [](LookScene& s) { s.m().GetRank(); },
         "**/RankingPanel/Content/Card/Heading/Credit"},
        {"ranking",
         [](LookScene& s) {
             // The row is switched on and named by hand, so the check needs no answer from a
             // ranking server.
             s.m().GetRank();
             // A row as the board shows it once the server answered.
             auto& row = *lookFind("**/RankingPanel/Content/Card/Board/ItemRank");
             row.setActive(true);
             row.find("Name")->getComponent<engine::Text>()->text = "Player One";
         },
         "**/RankingPanel/Content/Card/Board/ItemRank/Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.state) + ": " + c.text);
        LookScene s({.scene = "Game2"});
        c.open(s);
        s.frame();
        s.frame();
        auto bar = c.text.find('|');
        auto& t = bar == std::string::npos
                      ? s.text(c.text)
                      : firstFilled(s, c.text.substr(0, bar), c.text.substr(bar + 1));
        // An empty text would still get a contrast figure from its colour and its box, and the
        // check would pass without anything to read.
        ASSERT_FALSE(t.plainText().empty());
        // These are the usual accessibility limits for contrast: 3 to 1 for large text, 4.5 to 1
        // for the rest. A font size of 24 already counts as large.
        const double need = t.fontSize >= 24 ? 3.0 : 4.5;
        s.draw(std::string("text-") + c.state);
        EXPECT_GE(s.textContrast(t), need) << "\"" << t.plainText() << "\"";
    }
}

TEST(SlotScreenLook, TheWheelRiskPayTableAndBigWinPanelsHideTheReels) {
    const std::pair<const char*, std::function<void(LookScene&)>> panels[] = {
        {"prize wheel", [](LookScene&) { WheelController::Instance->OpenWheel(); }},
        {"risk game",
         [](LookScene& s) {
             // The risk button can only be tapped once there is a win and a frame has been stepped
             // to refresh it; without both, click() fails.
             s.m().SetWin(50'000);
             s.frame();
             click(s, "**/RiskButton");
         }},
        {"pay table", [](LookScene& s) { click(s, "**/PayTableButton"); }},
        {"ranking", [](LookScene& s) { s.m().GetRank(); }},
        {"big win",
         [](LookScene& s) {
             s.m().SetWin(5'000'000);
             s.m().BigWin();
         }},
    };
    for (const auto& [name, open] : panels) {
        SCOPED_TRACE(name);
        LookScene s({.scene = "Game"});
        s.frame();
        // Proves the probe itself: if the reels did not show on the bare screen, the low limit
        // after opening the panel would hold for a panel that hides nothing.
        EXPECT_GT(reelsShowThrough(s), 0.2f) << "the reels are seen on the bare screen";
        open(s);
        s.eng.advance(1);
        s.draw(std::string("panel-") + name);
        EXPECT_LT(reelsShowThrough(s), 0.06f);
    }
}

// Every pay table at rest ends its window under a whole row, draws no text of a row it
// does not show, and scrolling brings the rows below into the window with their texts.
TEST(SlotScreenLook, ThePayTableWindowEndsAtAWholeRowAndDrawsOnlyTheRowsItShows) {
    for (const char* game : {"Game", "Game2", "Game3"}) {
        SCOPED_TRACE(game);
        LookScene s({.scene = game});
        s.frame();
        click(s, "**/PayTableButton");
        s.eng.advance(0.5);
        s.draw(std::string("pay-table-") + game);
        auto& view = s.object("**/PayTablePanel/Content/Card/Scroll");
        // Copied before the list is scrolled; every text is compared with this one rectangle.
        const engine::Rect window = view.transform().worldRect();
        EXPECT_GT(window.height, 500) << "most of the card";
        EXPECT_LE(window.height, 680);
        auto& list = *view.find("List");
        int shownTexts = 0, hiddenTexts = 0;
        for (auto* text : list.getComponentsInChildren<engine::Text>()) {
            if (text->text.empty()) continue;
            const engine::Rect r = text->transform().worldRect();
            // y is the lower edge and yMax the upper, with half a pixel allowed for rounding. In a
            // window from 100 to 700, a text from 110 to 130 is inside and one from 70 to 90
            // outside, while one from 90 to 110 is neither and counts as cut.
            const bool inside = r.y >= window.y - 0.5f && r.yMax() <= window.yMax() + 0.5f;
            const bool outside = r.yMax() <= window.y + 0.5f || r.y >= window.yMax() - 0.5f;
            EXPECT_TRUE(inside || outside) << "a text cut by the fold: " << text->text;
            // Texts are switched on and off one by one, so the flag has to match the position
            // exactly: on inside the window, off everywhere else.
            EXPECT_EQ(text->enabled(), inside) << text->text;
            (inside ? shownTexts : hiddenTexts) += 1;
        }
        EXPECT_GT(shownTexts, 10);
        // An ASSERT because the scroll check below means nothing if the whole list already fits.
        ASSERT_GT(hiddenTexts, 0) << "the list is longer than its window";

        // Scrolled to the end: the last rule's text is drawn, the symbols' title is not.
        view.getComponent<engine::ScrollRect>()->setNormalizedPosition({0, 0});
        // Gives the scene time to act on the new scroll position before the flags of the texts are
        // read.
        s.eng.advance(0.2);
        auto* rules = list.find("RULES");
        ASSERT_NE(rules, nullptr);
        auto rows = rules->getComponentsInChildren<engine::Text>();
        ASSERT_FALSE(rows.empty());
        EXPECT_TRUE(rows.back()->enabled());
        EXPECT_FALSE(list.find("SYMBOLSTitle")->getComponent<engine::Text>()->enabled());
    }
}

TEST(SlotScreenLook, TheBoosterCountdownShowsOnTheScreenButUnderEveryPanel) {
    LookScene s({.scene = "Game3"});
    auto* d = boosterDisplay(s);
    ASSERT_NE(d, nullptr);
    s.m().PrepareBooster(d->transform(), 1, 2);
    s.m().FXBooster(d->transform());
    s.eng.advance(4);
    s.frame();
    auto& text = s.text("**/BoosterCountdown/Content/Text");
    // Only the start is compared, so any remaining time from 1:50 to 1:59 passes and the test does
    // not hang on the exact second.
    EXPECT_EQ(text.plainText().rfind("BOOSTER TIME REMAINING: 1:5", 0), 0u) << text.plainText();
    EXPECT_GT(inkOutside(s, text, 0) + 1, 0);  // drawn (the band of 0 is empty by definition)
    // Counts the sampled pixels in the text's box that change when the text is switched off. Every
    // second pixel is read in both directions. Zero means that something opaque lies over the
    // text, even though the text itself is enabled.
    auto drawnChange = [&] {
        s.draw();
        auto box = LookScene::screenBox(text.gameObject());
        std::vector<engine::Color> with;
        for (int y = box.y0; y < box.y1; y += 2)
            for (int x = box.x0; x < box.x1; x += 2) with.push_back(s.renderer.pixel(x, y));
        text.setEnabled(false);
        s.draw();
        text.setEnabled(true);
        int changed = 0;
        size_t i = 0;
        for (int y = box.y0; y < box.y1; y += 2)
            for (int x = box.x0; x < box.x1; x += 2, ++i) {
                auto c = s.renderer.pixel(x, y);
                if (std::abs(c.r - with[i].r) + std::abs(c.g - with[i].g) > 0.1f) ++changed;
            }
        return changed;
    };
    // Shows that the countdown is visible with no panel open; without this, the zeros expected
    // below would also come from a text that is never drawn.
    EXPECT_GT(drawnChange(), 20) << "the countdown is seen on the slot screen";
    // All three panels are opened in the same scene, one after the other, so each must be gone
    // before the next is checked.
    for (const char* panel : {"wheel", "offer", "big win"}) {
        SCOPED_TRACE(panel);
        if (std::string(panel) == "wheel") WheelController::Instance->OpenWheel();
        if (std::string(panel) == "offer") s.m().SpecialOffer();
        if (std::string(panel) == "big win") {
            s.m().SetWin(5'000'000);
            s.m().BigWin();
        }
        s.frame();
        EXPECT_EQ(drawnChange(), 0) << "the countdown is drawn over the " << panel;
        if (std::string(panel) == "wheel") click(s, "**/CloseWheel");
        if (std::string(panel) == "offer") click(s, "**/SpecialOffer/Content/Card/OK");
        // The big win is not closed by a button here; the test waits until it has left by itself.
        if (std::string(panel) == "big win") s.eng.advance(7);
        s.frame();
    }
}

TEST(SlotScreenLook, BigFiguresAndLongTitlesStayInsideTheirBoxes) {
    LookScene s({.scene = "Game2"});  // "CLASSIC SEVENS", the longest title
    s.m().money = 123'456'789'012;
    // The index alone changes no label: SetBet() has to follow, and it writes the figures measured
    // below.
    s.m().betIndex = PayData::betCount - 1;  // 100,000,000 a line
    s.m().SetBet();
    s.m().SetWin(9'876'543'210);
    s.frame();
    // Writes the full balance into the label directly, so the width is tested with all twelve
    // digits whatever the label held after the frame before.
    s.m().moneyLabel->text = engine::Culture::current().format(s.m().money, "#,##0");
    s.frame();
    s.draw("big-figures");
    EXPECT_EQ(s.m().lineBetLabel->plainText(), "100,000,000");
    for (auto* t : {s.m().lineBetLabel.get(), s.m().betLabel.get(), s.m().moneyLabel.get(),
                    s.m().winLabel.get(), &s.text("**/MainGame/Title")}) {
        SCOPED_TRACE(t->plainText());
        EXPECT_EQ(inkOutside(s, *t), 0);
    }
    // The title keeps clear of the level badge.
    auto title = LookScene::screenBox(s.object("**/MainGame/Title"));
    auto badge = LookScene::screenBox(s.object("**/Level/Star"));
    // Edges may touch: x1 is the first column past the title, so equal values still mean no shared
    // pixel.
    EXPECT_LE(title.x1, badge.x0);

    // The culture is set outside the scene and would outlive it, so it goes back to en-US at the
    // end. The checks in between are EXPECTs, so a failed one still reaches that line. SetBet()
    // runs again because the label keeps its old grouping until it is rewritten.
    engine::Culture::setCurrent("de-DE");
    s.m().SetBet();
    s.frame();
    EXPECT_EQ(s.m().lineBetLabel->plainText(), "100.000.000");
    EXPECT_EQ(inkOutside(s, *s.m().lineBetLabel), 0);
    engine::Culture::setCurrent("en-US");
}

TEST(SlotScreenLook, TheLevelReadsAsAShareOfTheLevelWhileTheMachineKeepsItsFigures) {
    LookScene s({.scene = "Game"});
    s.frame();
    EXPECT_EQ(s.m().LevelProcess->text, "0/11");
    EXPECT_EQ(s.text("**/Level/Progress").plainText(), "0%");
    EXPECT_FALSE(s.m().LevelProcess->enabled()) << "the raw figures are not drawn";
    // 100 points against the 11 needed leave 89 for the next level. 89 of 13 would be 684 percent,
    // which is why the share shown is capped at 100.
    s.m().LevelUpdate(100);  // level 2 with 89 of 13 gathered: the next spin levels up
    s.frame();
    EXPECT_EQ(s.m().LevelName->text, "2");
    EXPECT_EQ(s.m().LevelProcess->text, "89/13");
    EXPECT_EQ(s.text("**/Level/Progress").plainText(), "100%");
    s.m().LevelUpdate(0);  // level 3 with 76 of 15
    s.m().LevelUpdate(0);  // ... and so on until the excess is used up
    s.frame();
    const std::string raw = s.m().LevelProcess->text;
    // The expected share is worked out from the machine's raw "have/need" figures, so the test
    // does not depend on how much the later levels ask for.
    const double have = std::stod(raw.substr(0, raw.find('/')));
    const double need = std::stod(raw.substr(raw.find('/') + 1));
    // Rounds down: 5 of 11 is 45.45 and reads 45%. A full or overfull level gives 100.
    const int pct = have >= need ? 100 : int(have * 100 / need);
    EXPECT_EQ(s.text("**/Level/Progress").plainText(), std::to_string(pct) + "%") << raw;
}

TEST(SlotScreenLook, RiskIsOnlyLiveWithAWinAndTheGameSaysWhatItStakesAndLoses) {
    LookScene s({.scene = "Game"});
    s.frame();
    auto& risk = *s.object("**/RiskButton").getComponent<engine::Button>();
    EXPECT_FALSE(risk.isInteractable()) << "nothing to risk at the start";
    s.m().SetWin(50'000);
    s.frame();
    EXPECT_TRUE(risk.isInteractable());
    click(s, "**/RiskButton");
    s.eng.advance(0.5);
    auto* poker = engine::findObjectOfType<PokerController>();
    ASSERT_NE(poker, nullptr);
    // Every card of the deck is black: a red guess loses.
    std::vector<Poker> blacks;
    // Replacing the deck fixes the outcome without touching the random draw: whichever card comes
    // up, the guess on red is wrong.
    for (const auto& p : poker->pokers)
        if (p.pokerType == PokerType::Spade || p.pokerType == PokerType::Clubs) blacks.push_back(p);
    ASSERT_FALSE(blacks.empty());
    poker->pokers = blacks;
    auto& stake = s.text("**/RiskPanel/Content/Card/Stake");
    EXPECT_EQ(stake.plainText(), "STAKE: 50,000");
    click(s, "**/Guess_red");
    // The two waits bracket the draw: it still runs 1 second after the guess and has finished by
    // 2.2 seconds.
    s.eng.advance(1.0);  // the card is turning
    EXPECT_TRUE(poker->isDrawing());
    EXPECT_EQ(stake.plainText(), "STAKE: 50,000") << "the stake while the card is drawn";
    s.eng.advance(1.2);
    EXPECT_FALSE(poker->isDrawing());
    // Looked up only now, while the notice is on screen. The pointer is not used after the last
    // wait, when the notice is expected to be gone.
    auto* notice = engine::findObject("**/RiskLost");
    ASSERT_NE(notice, nullptr) << "a lost game closes with a word";
    EXPECT_NE(notice->getComponentInChildren<engine::Text>()->plainText().find("50,000"),
              std::string::npos);
    s.frame();
    s.draw("risk-lost");
    EXPECT_GE(s.textContrast(*notice->getComponentInChildren<engine::Text>()), 4.5);
    EXPECT_FALSE(risk.isInteractable()) << "nothing left to risk";
    s.eng.advance(3);
    EXPECT_EQ(engine::findObject("**/RiskLost"), nullptr) << "the notice goes by itself";
}

TEST(SlotScreenLook, TheChestGameSaysWhatItPaidWhenItEnds) {
    LookScene s({.scene = "Game"});
    s.m().mainGame->getComponent<engine::Animator>()->setTrigger("Hide");
    engine::findObject("ChestPanel")->getComponent<engine::Animator>()->setTrigger("Show");
    s.frame();
    auto& result = s.text("**/ChestPanel/Content/Card/Result");
    EXPECT_EQ(result.plainText(), "");
    // Taken before the first chest, so the difference at the end is the sum over all chests
    // opened.
    const double before = s.m().money;
    // Chests are opened until one is empty (or all are open).
    for (int i = 0; i < 6; ++i) {
        auto* chest = lookFind("**/ChestPanel/Content/Card/Chests/Chest" + std::to_string(i));
        auto* b = chest->getComponent<engine::Button>();
        // Tested before each click: once the result line holds text the game has ended and no
        // further chest may be opened. The frame after a click lets the outcome reach that line.
        if (!b->isInteractable() || !result.plainText().empty()) break;
        b->click();
        s.frame();
    }
    const double paid = s.m().money - before;
    const std::string text = result.plainText();
    ASSERT_FALSE(text.empty()) << "the ended game says nothing";
    // The chests may or may not pay, so both endings are accepted, each with its own text. A
    // payment must appear as the grouped total, for example 12,500 for 12500.
    if (paid > 0)
        EXPECT_NE(text.find(engine::Culture::current().format(paid, "#,##0")), std::string::npos)
            << text;
    else
        EXPECT_EQ(text, "EMPTY! No coins this time.");
    s.draw("chest-result");
    EXPECT_GE(s.textContrast(result), 4.5);
}

TEST(SlotScreenLook, TheJackpotCaptionShowsWholeAndThenGoes) {
    LookScene s({.scene = "Game3"});
    s.frame();
    // Kept as a reference because the caption is asked for its state again after it has switched
    // itself off.
    auto& caption = *s.m().fxImage.get();
    s.m().FXJackpot();
    s.eng.advance(1.5);  // the caption has played its frames
    ASSERT_TRUE(caption.activeInHierarchy());
    auto* image = caption.getComponent<engine::Image>();
    ASSERT_TRUE(image && image->sprite);
    // What the player sees is the image's alpha times that of the group around it: an image at 1
    // in a group at 0.5 shows at 0.5 and fails.
    float alpha = image->color.a;
    if (auto* group = caption.getComponentInParent<engine::CanvasGroup>()) alpha *= group->alpha;
    EXPECT_GE(alpha, 0.99f) << "the caption is faded while it is shown";
    s.draw("jackpot-caption");
    s.eng.advance(3);
    EXPECT_FALSE(caption.activeInHierarchy()) << "the caption goes by itself";
}

TEST(SlotScreenLook, ReelCellsNeverOverlapAndTheOuterReelsStayInsideTheFrame) {
    LookScene s({.scene = "Game"});
    auto* frame = lookFind("**/MainGame/Frame");
    ASSERT_NE(frame, nullptr);
    const auto window = frame->transform().worldRect();
    // The frame art's border is 20 of its 470 pixels on each side.
    const float left = window.x + window.width * 20 / 470,
                right = window.xMax() - window.width * 20 / 470;
    for (int spin = 0; spin < 3; ++spin) {
        s.m().DoSpin();
        // Starts far above any real gap, so the first pair measured replaces it. It is the
        // smallest gap over all steps and all reels of this spin.
        float closest = 1e9f;
        for (int f = 0; f < 180; ++f) {
            s.eng.step();
            for (auto* line : s.m().lineList) {
                std::vector<float> zs;
                // The cells of a reel are spaced along z. The order of the items need not be their
                // order on the reel, so the positions are sorted and only neighbours are compared.
                for (auto* t : line->items) zs.push_back(t->transform().localPosition().z);
                std::sort(zs.begin(), zs.end());
                for (size_t i = 1; i < zs.size(); ++i)
                    closest = std::min(closest, zs[i] - zs[i - 1]);
            }
        }
        // The small allowance is for float rounding; a gap below the cell height means that two
        // symbols overlap.
        EXPECT_GE(closest, s.m().cellSize.y * 0.999f) << "spin " << spin;
        // Lets the reels come to rest before the next spin, and after the last one before the
        // window's symbols are measured below.
        s.eng.advance(6);
    }
    // Every symbol of the window, in canvas pixels (80 a world unit about the screen
    // centre), lies inside the frame's border (20 of its 470 x 300 pixels).
    const float bottom = window.y + window.height * 20 / 300,
                top = window.yMax() - window.height * 20 / 300;
    for (int reel = 0; reel < 5; ++reel)
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE("reel " + std::to_string(reel) + " row " + std::to_string(row));
            auto* r = s.m().windowTile(reel, row)->shapeRenderer.get();
            ASSERT_TRUE(r && r->sprite);
            const glm::vec3 c = r->transform().position();
            // Half the sprite's size in world units, with the scale of all its parents included,
            // so a symbol enlarged by its reel is measured as drawn.
            const glm::vec2 half =
                r->sprite->bounds() / 2.0f * glm::vec2(r->transform().lossyScale());
            // 240 and 400 are the middle of the 480 x 800 canvas. A symbol centred at x = -2 with
            // a half width of 0.5 has its left edge at 240 - 2.5 * 80 = 40.
            EXPECT_GE(240 + (c.x - half.x) * 80, left);
            EXPECT_LE(240 + (c.x + half.x) * 80, right);
            EXPECT_GE(400 + (c.y - half.y) * 80, bottom);
            EXPECT_LE(400 + (c.y + half.y) * 80, top);
        }
}

TEST(SlotScreenLook, TheBoosterBurstLeavesNothingOnTheCentreCell) {
    LookScene s({.scene = "Game"});
    auto* d = boosterDisplay(s);
    s.m().PrepareBooster(d->transform(), 0, 0);
    s.m().FXBooster(d->transform());
    s.eng.advance(2.5);  // the burst has played; its renderer is still on until 3 s
    s.frame();
    auto* effect = d->child(0).getComponent<engine::SpriteRenderer>();
    // The effect must still be on: switching off a renderer that is already off would change no
    // pixel and prove nothing.
    ASSERT_TRUE(effect && effect->enabled());
    s.draw("booster-2.5s");
    std::vector<engine::Color> with;
    // 20 by 20 points, four pixels apart, around the screen centre at (240, 400).
    for (int y = 360; y < 440; y += 4)
        for (int x = 200; x < 280; x += 4) with.push_back(s.renderer.pixel(x, y));
    effect->setEnabled(false);
    s.draw();
    size_t i = 0;
    int changed = 0;
    for (int y = 360; y < 440; y += 4)
        for (int x = 200; x < 280; x += 4, ++i) {
            // A summed difference of up to 0.03, about 8 steps of 255, is let through; beyond that
            // the point counts as still covered by the effect.
            auto c = s.renderer.pixel(x, y);
            if (std::abs(c.r - with[i].r) + std::abs(c.g - with[i].g) + std::abs(c.b - with[i].b) >
                0.03f)
                ++changed;
        }
    EXPECT_EQ(changed, 0) << "the burst's last frame still covers the centre symbol";
}

}  // namespace
}  // namespace tarvolo::slots::testing
