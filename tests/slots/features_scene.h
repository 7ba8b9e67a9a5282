#pragma once
// A slot scene reduced to what the feature panels touch: a SlotMachine that
// never runs its start-up (no reels, no network), a pay table listing the
// feature panels, and the main game panel, each with an animator that records
// the triggers fired at it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/random.h"
#include "engine/media/animator.h"
#include "engine/media/resources.h"
#include "slots/pay_table.h"
#include "slots/slot_machine.h"
#include "slots/slot_prefs.h"

namespace featuretest {

// Always the same 32-bit word: 0 draws the bottom of every range, ~0u the top.
class ConstantSource : public engine::RandomSource {
  public:
    explicit ConstantSource(std::uint32_t word) : word_(word) {}
    std::uint32_t nextUInt32() override { return word_; }

  private:
    std::uint32_t word_;
};

struct FeatureScene : ::testing::Test {
    engine::Engine engine;
    tarvolo::slots::SlotMachine* machine = nullptr;
    tarvolo::slots::PayTable* table = nullptr;
    engine::GameObject* mainGame = nullptr;
    engine::GameObject* riskPanel = nullptr;
    engine::GameObject* bonusPanel = nullptr;
    engine::GameObject* riskBackground = nullptr;

    FeatureScene() {
        namespace prefs = tarvolo::slots::prefs;
        // The preference store outlives a test; every key a feature reads starts fresh.
        prefs::setString("mm", "6000000");
        prefs::setInt("soffer", 1);
        prefs::setInt("totalSpin", 0);
        prefs::setInt("playerLevel", 1);
        prefs::setString("playerEXP", "0");
        prefs::setString("playerCurEXP", "0");
        engine.service<engine::RandomStreams>().setMasterSeed(20240611);
        engine.scenes().registerScene(0, "Features", [](engine::Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();

        mainGame = &engine::GameObject::createUI("MainGame");
        mainGame->addComponent<engine::Animator>();
        riskPanel = &engine::GameObject::createUI("RiskPanel");
        riskPanel->addComponent<engine::Animator>();
        bonusPanel = &engine::GameObject::createUI("BonusPanel");
        bonusPanel->addComponent<engine::Animator>();
        riskBackground = &engine::GameObject::createUI("RiskBackground");
        riskBackground->setActive(false);

        auto& tableObj = engine::GameObject::create("PayTable");
        tableObj.setActive(false);
        table = &tableObj.addComponent<tarvolo::slots::PayTable>();
        using tarvolo::slots::TyleStyle;
        table->settingBonus = {
            {TyleStyle::Bonus, "Chests", engine::Ref<engine::GameObject>(*bonusPanel)},
            {TyleStyle::Wild, "Risk", engine::Ref<engine::GameObject>(*riskPanel)}};
        tableObj.setActive(true);

        auto& machineObj = engine::GameObject::create("SlotMachine");
        machineObj.setActive(false);
        machine = &machineObj.addComponent<tarvolo::slots::SlotMachine>();
        machine->setEnabled(
            false);  // awake (Instance, stored balance) only: no reels, no jackpot post
        machine->mainGame = engine::Ref<engine::GameObject>(*mainGame);
        machine->riskBackground = engine::Ref<engine::GameObject>(*riskBackground);
        machineObj.setActive(true);
        machine->money = 1000;
        machine->lanes = 9;
        machine->betIndex = 0;
    }

    static const std::vector<std::string>& fired(engine::GameObject& g) {
        return g.getComponent<engine::Animator>()->fired();
    }
    static int firedCount(engine::GameObject& g, const std::string& trigger) {
        const auto& f = fired(g);
        return int(std::count(f.begin(), f.end(), trigger));
    }
    void scriptSlots(std::uint32_t word) {
        engine.service<engine::RandomStreams>().inject("slots",
                                                       std::make_shared<ConstantSource>(word));
    }
    static engine::SpritePtr sprite(const std::string& name) {
        auto s = std::make_shared<engine::Sprite>();
        s->name = name;
        return s;
    }
};

}  // namespace featuretest
