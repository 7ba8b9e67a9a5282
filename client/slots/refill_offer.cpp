/*
 * Keeps the open refill offer in step with the slot machine: each frame it reads whether the
 * player is out of coins and how long the refill still takes, and sets texts, button and gift from
 * those two values.
 */
#include "slots/refill_offer.h"

#include "engine/device/culture.h"
#include "slots/slot_machine.h"
#include "slots/slot_refill.h"

namespace tarvolo::slots {

namespace {
std::string coins(double amount) { return engine::Culture::current().format(amount, "#,##0"); }
}  // namespace

std::string RefillOffer::messageText(bool outOfCoins, long long secondsLeft) {
    const std::string refill = coins(double(RefillTerms::coins));
    if (!outOfCoins)
        return "Running low on coins?\nLower the bet or the lines to play on. Below " +
               coins(SlotMachine::lowestLineBet()) + " coins a free refill of " + refill +
               " coins is yours once every " + std::to_string(RefillTerms::intervalSeconds / 3600) +
               " hours.";
    if (secondsLeft <= 0)
        return "Out of coins for a spin?\nTake a free refill of " + refill + " coins.";
    // Ends in mid-sentence because the countdown text completes it.
    return "Out of coins for a spin?\nYour next free refill of " + refill + " coins is ready in";
}

void RefillOffer::Take() {
    auto* m = SlotMachine::Instance;
    // A refused refill leaves the panel open.
    if (!m || !m->TakeRefill()) return;
    if (auto* c = content.get()) c->setActive(false);
}

void RefillOffer::update() {
    auto* c = content.get();
    auto* m = SlotMachine::Instance;
    if (!c || !c->activeInHierarchy() || !m) return;
    const bool out = m->needsRefill();
    const long long left = m->refillSecondsLeft();
    if (auto* t = message.get()) t->text = messageText(out, left);
    if (auto* t = countdown.get()) t->text = out && left > 0 ? countdownText(left) : "";
    // Button and gift share one condition, and the countdown shows only when time is left: out of
    // coins with 90 seconds to go gives a countdown and a disabled button.
    if (auto* b = take.get()) b->setInteractable(out && left <= 0);
    if (auto* g = gift.get()) g->setActive(out && left <= 0);
}

}  // namespace tarvolo::slots
