/*
 * Runs one round of chest picking. UpdateData counts the chests and wires each button to Pick;
 * Pick draws the content and hands it to OnSelected, which opens the chest and pays a prize
 * straight into the slot machine. The shared count drives the round: it falls with each prize, and
 * the round ends when it reaches zero or when an empty chest sets it to -1. Both endings pass the
 * summed win to the machine and wait before closeGame, so UpdateData has to run before each new
 * round.
 */
#include "slots/features/bonus_controller.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "fx/gif_image.h"
#include "slots/features/fairy_controller.h"
#include "slots/features/feature_sound.h"
#include "slots/pay_data.h"
#include "slots/slot_machine.h"

namespace tarvolo::slots {

BonusController* BonusController::Instance = nullptr;

namespace {
// Gives null past the last child, so callers can skip a chest that lacks a part; the index must
// not be negative.
engine::GameObject* childOf(engine::GameObject& g, int index) {
    return index < g.childCount() ? &g.child(index) : nullptr;
}
void showChild(engine::GameObject& g, int index, bool on) {
    if (auto* c = childOf(g, index)) c->setActive(on);
}
void setButton(engine::GameObject& chest, bool interactable) {
    if (auto* b = chest.getComponent<engine::Button>()) b->setInteractable(interactable);
}
// The prize label (child 1's child 0) and the empty mark (child 1's child 1).
engine::GameObject* opened(engine::GameObject& chest, int index) {
    auto* inner = childOf(chest, 1);
    return inner ? childOf(*inner, index) : nullptr;
}
}  // namespace

void BonusController::awake() { Instance = this; }

void BonusController::onDestroy() {
    // Clears the pointer only if it is still this object, so a newer controller that has taken
    // over stays registered.
    if (Instance == this) Instance = nullptr;
}

void BonusController::UpdateData() {
    count = 0;
    totalBonus = 0;
    // itemBonus serves only as a way to its parent, whose children are the chests.
    auto* chest = itemBonus.get();
    if (!chest || !chest->parent()) {
        engine::logError("BonusController: no chests to arm");
        return;
    }
    for (auto& child : chest->parent()->children()) {
        engine::GameObject& c = *child;
        count += 1;
        showChild(c, 0, true);
        showChild(c, 1, false);
        auto* button = c.getComponent<engine::Button>();
        if (!button) continue;
        button->setInteractable(true);
        // Without this, arming the panel for a second round would leave two listeners, and one
        // click would run Pick twice.
        button->onClick.removeAllListeners();
        engine::Ref<engine::GameObject> ref(c);
        button->onClick.addListener([this, ref] {
            if (auto* g = ref.get()) Pick(*g);
        });
    }
}

void BonusController::Pick(engine::GameObject& chest) {
    SlotMachine* machine = SlotMachine::Instance;
    if (!machine) {
        engine::logError("BonusController: no slot machine to pay into");
        return;
    }
    // A draw of 0.25 or more is a prize: 0.2 gives an empty chest, 0.25 a prize.
    const bool prize = machine->RandomValue() >= kEmptyOdds;
    int bonus = 0;
    if (prize) {
        // Keeps the bet index inside the table: -1 reads the first entry, a too large index the
        // last.
        const int index = std::clamp(machine->betIndex, 0, PayData::betCount - 1);
        const float perLine = float(PayData::betline[size_t(index)]);
        // The prize lies between one line's bet and that bet on all lanes, cut to whole money: a
        // bet of 50 with 20 lanes gives 50 to 1000, and 312.7 pays 312.
        bonus = int(std::trunc(machine->RandomRange(perLine, perLine * float(machine->lanes))));
    }
    OnSelected(chest, bonus);
    // OnSelected has to run first because it switches child 1 on. Once the round is over it
    // returns early, child 1 of a closed chest stays off, and no sequence starts.
    auto* inner = childOf(chest, 1);
    if (inner && inner->activeSelf()) {
        if (auto* gif = inner->getComponent<fx::GifImage>()) {
            gif->gifPath = prize ? kHaveFolder : kEmptyFolder;
            gif->Gif();
        }
    }
    if (auto* label = opened(chest, 0)) label->setActive(prize);
    if (auto* mark = opened(chest, 1)) mark->setActive(!prize);
}

void BonusController::OnSelected(engine::GameObject& obj, int bonus) {
    if (count < 0) return;
    if (!clipTreasure.empty()) {
        if (bonus >= 1)
            playAtMainCamera(clipTreasure[0]);
        else if (clipTreasure.size() > 1)
            playAtMainCamera(clipTreasure[1]);
    }
    auto open = [&obj, bonus] {
        setButton(obj, false);
        if (auto* label = opened(obj, 0))
            if (auto* text = label->getComponent<engine::Text>())
                text->text = std::to_string(bonus);
        showChild(obj, 0, false);
        showChild(obj, 1, true);
    };
    SlotMachine* machine = SlotMachine::Instance;
    if (bonus >= 1 && count >= 1) {
        open();
        // Each prize is paid at once; totalBonus only collects the sum to show at the end.
        if (machine) machine->PlusMoney(bonus, MoneyReason::Bonus);
        totalBonus += bonus;
        count -= 1;
        if (count > 0) return;
        if (machine) machine->SetWin(totalBonus, 0);
        DelayAction(float(kCloseDelay), [this] { closeGame(); });
        return;
    }
    // Set before the wait, so picks made during the closing delay are ignored. With three chests,
    // prizes of 100 and 300 and then an empty one take count 3, 2, 1, -1 and show a win of 400.
    count = -1;
    open();
    DelayAction(float(kCloseDelay), [this] {
        if (SlotMachine* m = SlotMachine::Instance) m->SetWin(totalBonus, 0);
        closeGame();
    });
}

void BonusController::closeGame() {
    if (FairyController::Instance) FairyController::Instance->WirzadMoveOut(true);
    if (SlotMachine* m = SlotMachine::Instance) m->CloseBonus(TyleStyle::Bonus);
}

engine::RoutineHandle BonusController::DelayAction(float dTime, std::function<void()> callback) {
    return startRoutine(engine::delayAction(dTime, std::move(callback)));
}

}  // namespace tarvolo::slots
