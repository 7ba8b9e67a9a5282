// The machine's side of the feature panels: closing a panel, opening the risk
// game and the level display.
#include "engine/media/animator.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"

namespace tarvolo::slots {

void SlotMachine::CloseBonus(TyleStyle style) {
    for (const auto& b : payTable().settingBonus) {
        if (b.tyleStyle != style || !b.bonusObj) continue;
        fire(b.bonusObj, "Hide");
        fire(mainGame, "Show");
        break;
    }
    if (style == TyleStyle::Wild) {
        if (auto* bg = riskBackground.get()) bg->setActive(false);
        inRisk = false;
        if (state_ == MachineState::Risk) setState(MachineState::Idle);
    }
    AutoSpin();
}

void SlotMachine::OpenRisk() {
    // Only a settled win of a machine at rest can be risked (not during a spin,
    // automatic play, free spins, the bonus window or an unanswered jackpot).
    if (!allows(SlotControl::Risk)) return;
    const SettingBonus* panel = nullptr;
    for (const auto& b : payTable().settingBonus)
        if (b.tyleStyle == TyleStyle::Wild && b.bonusObj) {
            panel = &b;
            break;
        }
    if (!panel) return;
    fire(mainGame, "Hide");
    fire(panel->bonusObj, "Show");
    scatterChoiseCorotine.stop();
    autoSpinCorotine.stop();
    bigWinCorotine.stop();
    if (auto* bg = riskBackground.get()) bg->setActive(true);
    inRisk = true;
    setState(MachineState::Risk);
}

void SlotMachine::LevelUpdate(int exp) {
    int level = 1, current = 0, needed = 1;
    if (!links::gainExp(exp, level, current, needed)) return;
    if (auto* l = LevelName.get()) l->text = std::to_string(level);
    if (auto* l = LevelProcess.get())
        l->text = std::to_string(current) + "/" + std::to_string(needed);
    if (auto* bar = processLevel.get())
        bar->setFillAmount(needed > 0 ? float(current) / float(needed) : 0);
    links::rankingPost("update");
}

}  // namespace tarvolo::slots
