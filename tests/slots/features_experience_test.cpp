// Experience and levels: the curve, gains across levels, the stored values
// and the slot screen's level labels.
#include <climits>

#include "engine/ui/ui.h"
#include "features_scene.h"
#include "slots/features/experience.h"

using namespace engine;
using tarvolo::slots::Experience;
namespace prefs = tarvolo::slots::prefs;

namespace {
// Checks how experience turns into levels and how the result reaches the labels and the stored
// preferences. The fixture gives the slot machine two texts and a filled bar, then creates the
// experience component. Tests feed gains either through the machine's LevelUpdate, which also
// refreshes the labels, or straight into GainExp. To check loading, they destroy the component,
// step once and create another that reads the stored values.
struct Levels : featuretest::FeatureScene {
    Experience* exp = nullptr;
    Text* levelName = nullptr;
    Text* levelProcess = nullptr;
    Image* bar = nullptr;
    Levels() {
        levelName = &GameObject::createUI("LevelName").addComponent<Text>();
        levelProcess = &GameObject::createUI("LevelProcess").addComponent<Text>();
        bar = &GameObject::createUI("LevelBar").addComponent<Image>();
        bar->type = ImageType::Filled;
        machine->LevelName = Ref<Text>(*levelName);
        machine->LevelProcess = Ref<Text>(*levelProcess);
        machine->processLevel = Ref<Image>(*bar);
        exp = &create();
    }
    Experience& create() {
        auto& g = GameObject::create("Experience");
        return g.addComponent<Experience>();
    }
};
}  // namespace

TEST(ExperienceCurve, EachLevelNeedsAbout15PercentMore) {
    // Each need is 10 × 1.15^level with the fraction dropped: level 1 gives 11.5, so 11, and level
    // 5 gives 20.1, so 20.
    const std::pair<int, int> needs[] = {{1, 11}, {2, 13},  {3, 15},   {4, 17},
                                         {5, 20}, {10, 40}, {20, 163}, {30, 662}};
    for (auto [level, need] : needs)
        EXPECT_EQ(Experience::ExpForLevel(level, 10, 1.15f), need) << level;
    // Far beyond any real player the need stays at the top of the range instead of wrapping.
    EXPECT_EQ(Experience::ExpForLevel(400, 10, 1.15f), INT_MAX);
}

TEST_F(Levels, GainsRaiseAtMostOneLevelPerCallAndTheLabelsFollow) {
    struct Step {
        int gain;
        int level;
        const char* process;
        float fill;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a new player", {{0, 1, "0/11", 0.f}}},
        {"exactly one level", {{11, 2, "0/13", 0.f}, {5, 2, "5/13", 5.f / 13}}},
        {"more than a level carries over",
         {{100, 2, "89/13", 1.f}, {0, 3, "76/15", 1.f}, {0, 4, "61/17", 1.f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one component, so each resets level, progress and need together; 11 is
        // the need of level 1.
        exp->vLevel = 1;
        exp->vCurrExp = 0;
        exp->vExpLeft = 11;
        for (const auto& s : c.steps) {
            // A gain of 100 leaves 100 - 11 = 89 at level 2. The next two calls add nothing yet
            // still climb: 89 - 13 = 76, then 76 - 15 = 61. The bar stops at 1 although 89/13 is
            // larger.
            machine->LevelUpdate(s.gain);
            EXPECT_EQ(exp->vLevel, s.level);
            EXPECT_EQ(levelName->text, std::to_string(s.level));
            EXPECT_EQ(levelProcess->text, s.process);
            EXPECT_FLOAT_EQ(bar->fillAmount, s.fill);
        }
    }
}

TEST_F(Levels, LevelAndExperienceAreStoredAndReadBackByTheNextScene) {
    exp->GainExp(100);
    exp->GainExp(7);
    // 100 reaches level 2 with 89 left; 7 more make 96, which pays the 13 of level 2 and leaves
    // 83. The total counts both gains in full.
    EXPECT_EQ(prefs::getInt("playerLevel", 0), 3);
    EXPECT_EQ(prefs::getString("playerEXP", ""), "107");
    EXPECT_EQ(prefs::getString("playerCurEXP", ""), "83");
    destroy(exp->gameObject());
    engine.step();
    EXPECT_EQ(Experience::Instance, nullptr);
    Experience& next = create();
    EXPECT_EQ(Experience::Instance, &next);
    EXPECT_EQ(next.vLevel, 3);
    EXPECT_EQ(next.allEXP, 107);
    EXPECT_EQ(next.vCurrExp, 83);
    // The need is 15 again, matching the curve at the level that was read back.
    EXPECT_EQ(next.vExpLeft, 15);
}

TEST_F(Levels, StoredTextsThatAreNoIntegersLeaveTheDefaults) {
    prefs::setString("playerEXP", "lots");
    prefs::setString("playerCurEXP", "4.5");
    // The first component was created before these texts were stored, so only a new one can read
    // them.
    destroy(exp->gameObject());
    engine.step();
    Experience& next = create();
    EXPECT_EQ(next.allEXP, 0);
    EXPECT_EQ(next.vCurrExp, 0);
}

TEST_F(Levels, TotalExperienceOutgrowsTheLevelCountersWithoutWrapping) {
    // The first gain leaves INT_MAX - 11 as progress, so the second would overflow an int. Two
    // calls also mean two levels at most, hence level 3.
    exp->GainExp(INT_MAX);
    exp->GainExp(INT_MAX);
    EXPECT_EQ(exp->allEXP, 2LL * INT_MAX);
    EXPECT_EQ(prefs::getString("playerEXP", ""), "4294967294");
    EXPECT_GE(exp->vCurrExp, 0);
    EXPECT_EQ(exp->vLevel, 3);
}

TEST_F(Levels, LevelUpShowsACopyOfTheEffectForThreeSeconds) {
    auto& holder = GameObject::createUI("LevelArea");
    auto& effect = GameObject::createUI("LevelUp", &holder);
    effect.setActive(false);
    exp->fxLVUP = Ref<GameObject>(effect);
    // 5 of the 11 needed: no level-up, so the holder still has just the template.
    exp->GainExp(5);
    EXPECT_EQ(holder.childCount(), 1);
    exp->GainExp(6);
    ASSERT_EQ(holder.childCount(), 2);
    // Held through a Ref, so the test can ask about the copy after it has been destroyed.
    Ref<GameObject> copy(holder.child(1));
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_FALSE(effect.activeSelf());
    engine.advance(2.9);
    EXPECT_TRUE(copy.isValid());
    engine.advance(0.2);
    EXPECT_FALSE(copy.isValid());
}
