// The chest pick game: odds and prize range over seeded picks, whole games,
// picks after the end, and closing the feature panels.
#include <cmath>
#include <vector>

#include "engine/ui/ui.h"
#include "features_scene.h"
#include "fx/gif_image.h"
#include "slots/features/bonus_controller.h"
#include "slots/features/fairy_controller.h"

using namespace engine;
using tarvolo::slots::BonusController;
using tarvolo::slots::TyleStyle;

namespace {
// Drives the bonus controller through real chest objects. The helpers reach the parts by child
// index, not by name: child 0 of a chest is the closed picture and child 1 the opened one, whose
// own child 0 is the prize label and child 1 the empty mark. Changing the creation order in
// build() breaks them.
struct ChestGame : featuretest::FeatureScene {
    BonusController* bonus = nullptr;
    std::vector<GameObject*> chests;

    // A panel of `count` chests: closed picture, opened picture with a prize label and an empty
    // mark.
    void build(int count) {
        auto& row = GameObject::createUI("Chests", bonusPanel);
        for (int i = 0; i < count; ++i) {
            auto& chest = GameObject::createUI("Chest" + std::to_string(i), &row);
            chest.addComponent<Image>();
            chest.addComponent<Button>();
            GameObject::createUI("Closed", &chest);
            auto& open = GameObject::createUI("Open", &chest);
            open.addComponent<Image>();
            open.addComponent<tarvolo::fx::GifImage>();
            GameObject::createUI("Prize", &open).addComponent<Text>();
            GameObject::createUI("Empty", &open);
            chests.push_back(&chest);
        }
        auto& holder = GameObject::create("Bonus");
        // The holder stays inactive until itemBonus is set, so the controller first becomes active
        // with its chest reference in place.
        holder.setActive(false);
        bonus = &holder.addComponent<BonusController>();
        // The controller is handed just the first chest of the row, so count must be at least 1:
        // front() of an empty vector is undefined.
        bonus->itemBonus = Ref<GameObject>(*chests.front());
        holder.setActive(true);
        bonus->UpdateData();
    }
    // The folder matches the gifPath that an empty chest ends up with, "Chest/Empty", with frames
    // named 0 to 3.
    void addEmptyChestFrames() {
        for (int f = 0; f < 4; ++f)
            resources().addSprite("Chest/Empty/" + std::to_string(f), sprite(std::to_string(f)));
    }
    void tap(int i) { chests[size_t(i)]->getComponent<Button>()->click(); }
    bool isOpen(int i) { return chests[size_t(i)]->child(1).activeSelf(); }
    GameObject& prizeLabel(int i) { return chests[size_t(i)]->child(1).child(0); }
    GameObject& emptyMark(int i) { return chests[size_t(i)]->child(1).child(1); }
    tarvolo::fx::GifImage& gif(int i) {
        return *chests[size_t(i)]->child(1).getComponent<tarvolo::fx::GifImage>();
    }
};
}  // namespace

TEST_F(ChestGame, ArmingClosesEveryChestAndCountsThem) {
    build(6);
    EXPECT_EQ(bonus->count, 6);
    EXPECT_EQ(bonus->totalBonus, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(chests[size_t(i)]->child(0).activeSelf());
        EXPECT_FALSE(isOpen(i));
        EXPECT_EQ(chests[size_t(i)]->getComponent<Button>()->onClick.listenerCount(), 1);
    }
    bonus->UpdateData();  // re-arming replaces the pick handler instead of adding one
    EXPECT_EQ(chests[0]->getComponent<Button>()->onClick.listenerCount(), 1);
}

// One chest is armed and picked over and over. The range follows the bet: index 0 with 9 lanes
// gives 50,000 to 50,000 × 9 = 450,000, and index 3 with 4 lanes gives 500,000 to 2,000,000.
TEST_F(ChestGame, ThreeInFourChestsHoldAPrizeBetweenTheLineBetAndItTimesTheLines) {
    build(1);
    struct Case {
        int betIndex, lanes;
        double low, high;
    };
    const Case cases[] = {
        {0, 9, 50000, 450000}, {0, 1, 50000, 50000}, {10, 9, 1e8, 9e8}, {3, 4, 500000, 2000000}};
    for (const auto& c : cases) {
        machine->betIndex = c.betIndex;
        machine->lanes = c.lanes;
        const int picks = 2000;
        int empty = 0;
        std::vector<double> prizes;
        for (int n = 0; n < picks; ++n) {
            // Arms the chest again for this pick; after an empty pick the game is over and a
            // further tap would open nothing.
            bonus->UpdateData();
            tap(0);
            bonus->stopAllRoutines();  // the pending close is no part of the odds
            if (n % 100 == 0) engine.step();
            ASSERT_TRUE(isOpen(0));
            // Exactly one of the two marks may show; both or neither fails.
            ASSERT_NE(prizeLabel(0).activeSelf(), emptyMark(0).activeSelf());
            if (emptyMark(0).activeSelf()) {
                ++empty;
                continue;
            }
            const double prize = std::stod(prizeLabel(0).getComponent<Text>()->text);
            ASSERT_GE(prize, c.low);
            ASSERT_LE(prize, c.high);
            prizes.push_back(prize);
        }
        // Empty with probability 1/4: 500 expected, sd 19.4; four sd either way.
        EXPECT_NEAR(empty, picks / 4, 78) << c.betIndex << "/" << c.lanes;
        // With one lane the range is a single value, already pinned by the bounds above, and the
        // binning below would divide by zero.
        if (c.high == c.low) continue;
        // Prizes spread evenly over the range: chi-square over 8 bins, 7 degrees of freedom.
        std::vector<int> bins(8, 0);
        // For 50,000 to 450,000 a bin is 50,000 wide: a prize of 250,000 gives 200,000 / 400,000 ×
        // 8 = 4. The top prize gives 8, which the min puts into the last bin, 7.
        for (double p : prizes)
            bins[std::min<size_t>(7, size_t((p - c.low) / (c.high - c.low) * 8))]++;
        double chi = 0;
        const double expected = double(prizes.size()) / 8;
        for (int b : bins) chi += (b - expected) * (b - expected) / expected;
        EXPECT_LT(chi, 24.32) << c.betIndex << "/" << c.lanes;  // p = 0.001
    }
}

TEST_F(ChestGame, SixPrizesPayAsTheyOpenAndTheSumShowsBeforeThePanelCloses) {
    build(6);
    auto& fairyObj = GameObject::create("Fairy");
    auto& fairy = fairyObj.addComponent<tarvolo::slots::FairyController>();
    scriptSlots(~0u);  // every chest holds the top prize: 50,000 × 9
    // Moved forward after each tap, so every chest must add exactly 450,000 by itself, not just
    // the right sum at the end.
    double before = machine->money;
    for (int i = 0; i < 6; ++i) {
        tap(i);
        EXPECT_DOUBLE_EQ(machine->money, before + 450000) << i;
        before = machine->money;
        EXPECT_FALSE(chests[size_t(i)]->getComponent<Button>()->interactable());
        EXPECT_EQ(prizeLabel(i).getComponent<Text>()->text, "450000");
        EXPECT_TRUE(prizeLabel(i).activeSelf());
        EXPECT_FALSE(emptyMark(i).activeSelf());
        EXPECT_EQ(gif(i).gifPath, "Chest/Have");
    }
    // Six prizes count the game down from 6 to 0, whereas an empty chest sets -1.
    EXPECT_EQ(bonus->count, 0);
    EXPECT_DOUBLE_EQ(machine->lastWin, 6 * 450000);
    // No time passes between the taps, so the two advances bracket the close: not yet at 2.9
    // seconds after the last pick, done by 3.1.
    engine.advance(2.9);
    EXPECT_EQ(firedCount(*bonusPanel, "Hide"), 0);
    EXPECT_EQ(fairy.wildCount, -1);
    engine.advance(0.2);
    EXPECT_EQ(firedCount(*bonusPanel, "Hide"), 1);
    EXPECT_EQ(firedCount(*mainGame, "Show"), 1);
    EXPECT_EQ(fairy.wildCount, 0);  // the closing step asked the fairy to fly out
    EXPECT_DOUBLE_EQ(machine->lastWin, 6 * 450000);
}

TEST_F(ChestGame, EmptyFirstChestEndsTheGameAndLaterTapsPayNothing) {
    addEmptyChestFrames();
    build(6);
    // A marker value that no pick here could produce, so an untouched lastWin can be told from one
    // set to 0.
    machine->lastWin = 777;
    scriptSlots(0u);
    tap(0);
    EXPECT_EQ(bonus->count, -1);
    EXPECT_TRUE(emptyMark(0).activeSelf());
    EXPECT_FALSE(prizeLabel(0).activeSelf());
    EXPECT_EQ(prizeLabel(0).getComponent<Text>()->text, "0");
    EXPECT_EQ(gif(0).gifPath, "Chest/Empty");
    EXPECT_TRUE(gif(0).gif.isRunning());  // the opened-chest sequence plays from its folder
    scriptSlots(~0u);                     // a prize in the next chest changes nothing now
    // The late taps come 1.0 second into the wait. The panel must still be hidden at 1.0 + 2.1 =
    // 3.1 seconds, which fails if a tap restarts the delay.
    engine.advance(1.0);
    tap(1);
    tap(2);
    EXPECT_FALSE(isOpen(1));
    EXPECT_FALSE(isOpen(2));
    EXPECT_DOUBLE_EQ(machine->money, 1000);
    EXPECT_DOUBLE_EQ(machine->lastWin, 777);  // the win shows when the panel closes
    engine.advance(2.1);
    EXPECT_DOUBLE_EQ(machine->lastWin, 0);
    EXPECT_EQ(firedCount(*bonusPanel, "Hide"), 1);
    EXPECT_DOUBLE_EQ(machine->money, 1000);
}

TEST_F(ChestGame, ClosingAPanelHidesItAndOnlyTheRiskKindLeavesTheRiskState) {
    struct Case {
        TyleStyle style;
        // A pointer to member, because the table names a fixture field that is read through this
        // in the loop; null marks a style that has no panel to hide.
        GameObject* FeatureScene::*panel;
        bool riskAfter;
    };
    const Case cases[] = {{TyleStyle::Bonus, &FeatureScene::bonusPanel, true},
                          {TyleStyle::Wild, &FeatureScene::riskPanel, false},
                          {TyleStyle::Scatter, nullptr, true}};
    for (const auto& c : cases) {
        // Set again for each case, since the Wild case clears both and the Scatter case after it
        // must start in the risk state.
        machine->inRisk = true;
        riskBackground->setActive(true);
        // Events pile up on mainGame across the cases, so the check compares with the count before
        // the call: one more Show for Bonus and Wild, none for Scatter.
        const int shows = firedCount(*mainGame, "Show");
        machine->CloseBonus(c.style);
        if (c.panel) {
            EXPECT_EQ(fired(*(this->*c.panel)).back(), "Hide");
        }
        EXPECT_EQ(firedCount(*mainGame, "Show"), shows + (c.panel ? 1 : 0));
        EXPECT_EQ(machine->inRisk, c.riskAfter);
        EXPECT_EQ(riskBackground->activeSelf(), c.riskAfter);
    }
}
