/*
 * Runs the guess-the-card game as a chain: BetPoker locks further bets and starts draw, which
 * moves and flips the card in timed steps, files it in the row and then judges it through Payout.
 * Win grows the stake in lastWin, Lose turns it negative, and collect passes it to the slot
 * machine and resets it. allowBet and drawing_ guard the time between guess and judgment, while
 * riskTimes counts the guesses of the current game. awake and start must have filled the faces and
 * row points first.
 */
#include "slots/features/poker_controller.h"

#include "engine/core/log.h"
#include "engine/media/resources.h"
#include "engine/tween/tween.h"
#include "slots/features/feature_sound.h"
#include "slots/slot_machine.h"
#include "slots/slot_random.h"

namespace tarvolo::slots {

namespace {
constexpr double kStepSeconds = 0.5;  // each of the four moves of a draw
// The older cards' shift and the removal of the oldest card share this time, so that card goes as
// the others arrive.
constexpr double kShiftSeconds = 1.0;
}  // namespace

void ItemPoker::UpdateData(const engine::SpritePtr& sp) {
    if (auto* i = image.get()) i->sprite = sp;
}

// On a Hearts card "red" gives 2, "hearts" 4 and "black" 0. The -1 for an unknown text makes draw
// call neither Win nor Lose, so the stake stays as it is.
int PokerController::Payout(const std::string& guess, PokerType card) {
    const bool red = card == PokerType::Diamonds || card == PokerType::Hearts;
    if (guess == "red") return red ? 2 : 0;
    if (guess == "black") return red ? 0 : 2;
    if (guess == "diamonds") return card == PokerType::Diamonds ? 4 : 0;
    if (guess == "hearts") return card == PokerType::Hearts ? 4 : 0;
    if (guess == "spade") return card == PokerType::Spade ? 4 : 0;
    if (guess == "clubs") return card == PokerType::Clubs ? 4 : 0;
    return -1;
}

// The checks do not stop at a match, so a name holding two suits takes the later one in this
// order.
PokerType PokerController::TypeFromName(const std::string& name) {
    PokerType type = PokerType::Diamonds;
    if (name.find("Diamonds") != std::string::npos) type = PokerType::Diamonds;
    if (name.find("Hearts") != std::string::npos) type = PokerType::Hearts;
    if (name.find("Spade") != std::string::npos) type = PokerType::Spade;
    if (name.find("Clubs") != std::string::npos) type = PokerType::Clubs;
    return type;
}

void PokerController::awake() {
    pokers.clear();
    for (auto& sprite : engine::resources().loadAll(pokerPath)) {
        if (!sprite) continue;
        // The back is kept out of pokers, so it cannot be drawn as a card.
        if (sprite->name.find("FaceDown") != std::string::npos) {
            faceDown = sprite;
            continue;
        }
        pokers.push_back(Poker{TypeFromName(sprite->name), sprite});
    }
    if (pokers.empty())
        engine::logWarning("PokerController: no card faces in \"" + pokerPath + "\"");
}

void PokerController::start() {
    cards.clear();
    points.clear();
    if (auto* end = endPos.get())
        for (auto& slot : end->children()) points.emplace_back(*slot);
}

void PokerController::BetPoker(const std::string& type) {
    if (!allowBet) return;
    auto* templ = itemPoker.get();
    auto* from = startPos.get();
    if (!templ || !from) {
        engine::logError("PokerController: the card template or its start position is missing");
        return;
    }
    allowBet = false;
    drawing_ = true;
    typeBet = type;
    auto& card = engine::instantiate(*templ, from, false);
    card.setActive(true);
    card.transform().setPosition(from->transform().position());
    if (auto* item = card.getComponent<ItemPoker>()) item->UpdateData(faceDown);
    // Must be set before the routine starts, since draw takes its card from curP.
    curP = engine::Ref<engine::GameObject>(card);
    drawHandle_ = startRoutine(draw());
    // The count goes up before the card is judged two seconds later, so Win sees 1 on the first
    // guess of a game.
    riskTimes += 1;
}

engine::Routine PokerController::draw() {
    engine::Ref<engine::GameObject> card = curP;
    if (!card) co_return;
    engine::tween::move(*card, transform().position(), kStepSeconds).setEase(engine::Ease::InSine);
    engine::tween::scale(*card, {1.2f, 1.2f, 0.f}, kStepSeconds).setEase(engine::Ease::InSine);
    co_await engine::WaitForSeconds{kStepSeconds};

    // The card may have been destroyed during the wait, so the reference is tested again before
    // use.
    if (!card) co_return;
    glm::vec3 e = card->transform().localEulerAngles();
    // Turns the card edge-on, which hides the swap from back to face; the later turn to 0 shows
    // the face.
    engine::tween::rotateLocal(*card, {e.x, 90.f, e.z}, kStepSeconds).setEase(engine::Ease::Linear);
    co_await engine::WaitForSeconds{kStepSeconds};

    if (!card) co_return;
    if (pokers.empty()) {
        // Nothing to draw from: the guess is void and the next one is accepted.
        engine::logError("PokerController: no card faces to draw");
        drawing_ = false;
        allowBet = true;
        co_return;
    }
    // The result is used directly as an index, so the range must leave out its upper bound.
    const int r = slotStream(kSlotsStream).range(0, int(pokers.size()));
    // A copy, so the suit judged at the end is the one shown, whatever happens to pokers during
    // the waits.
    const Poker drawn = pokers[size_t(r)];
    if (auto* item = card->getComponent<ItemPoker>()) item->UpdateData(drawn.sprite);
    e = card->transform().localEulerAngles();
    engine::tween::rotateLocal(*card, {e.x, 0.f, e.z}, kStepSeconds).setEase(engine::Ease::Linear);
    co_await engine::WaitForSeconds{kStepSeconds};

    if (!card) co_return;
    // Runs before the new card joins the list, so only the older cards move.
    shiftRow();
    cards.push_back(card);
    if (int(cards.size()) > kRowLength) {
        if (auto* oldest = cards.front().get()) engine::destroy(*oldest, kShiftSeconds);
        cards.erase(cards.begin());
    }
    // Taken after the trim: the first card gets slot 0, and with a full row the sixth card drops
    // the oldest and gets slot 4.
    const int slot = int(cards.size()) - 1;
    if (slot < int(points.size()) && points[size_t(slot)]) {
        engine::tween::move(*card, points[size_t(slot)]->transform().position(), kStepSeconds)
            .setEase(engine::Ease::InSine);
    }
    if (auto* end = endPos.get())
        engine::tween::scale(*card, end->transform().localScale(), kStepSeconds)
            .setEase(engine::Ease::InSine);
    co_await engine::WaitForSeconds{kStepSeconds};

    drawing_ = false;
    const int m = Payout(typeBet, drawn.pokerType);
    if (m > 0)
        Win(m);
    else if (m == 0)
        Lose();
    allowBet = true;
}

void PokerController::shiftRow() {
    // A row that is not full still has a free place at its end, so nothing has to move.
    if (int(cards.size()) < kRowLength) return;
    for (size_t i = 1; i < cards.size(); ++i) {
        auto* card = cards[i].get();
        if (!card || i - 1 >= points.size() || !points[i - 1]) continue;
        engine::tween::move(*card, points[i - 1]->transform().position(), kShiftSeconds)
            .setEase(engine::Ease::InOutQuad);
    }
}

void PokerController::Win(int m) {
    // The first right guess takes its base from the machine, later ones multiply the stake. With a
    // last win of 100, a right colour gives 200 and a right suit after it 800; the sixth right
    // guess collects at once.
    if (riskTimes == 1) {
        const SlotMachine* machine = SlotMachine::Instance;
        lastWin = (machine ? machine->lastWin : 0) * m;
    } else {
        lastWin *= m;
        if (riskTimes >= kMaxDraws) {
            collect();
            riskTimes = 0;
        }
    }
    if (!audioClips.empty()) playAtMainCamera(audioClips[0]);
}

void PokerController::Lose() {
    const SlotMachine* machine = SlotMachine::Instance;
    // Replaces the stake, whatever the streak had built up, with the machine's last win as a
    // negative amount, which collect then takes from the slot money.
    lastWin = -(machine ? machine->lastWin : 0);
    if (audioClips.size() >= 2) playAtMainCamera(audioClips[1]);
    collect();
}

void PokerController::Close() {
    // A collect during a draw would meet the draw's judgment afterwards; the
    // button waits for the card instead.
    if (drawing_) return;
    collect();
}

void PokerController::collectNow() {
    // The routine must stop before collecting, or the draw would go on to judge its card against a
    // stake already reset.
    drawHandle_.stop();
    drawing_ = false;
    allowBet = true;
    collect();
}

void PokerController::collect() {
    SlotMachine* machine = SlotMachine::Instance;
    if (!machine) {
        engine::logError("PokerController: no slot machine to collect into");
    } else {
        machine->PlusMoney(lastWin, MoneyReason::Risk);
        if (lastWin > 0)
            machine->SetWin(lastWin, 0);
        else
            machine->SetWin(0, -1);
        machine->CloseBonus(TyleStyle::Wild);
    }
    // Reset even without a machine, so the next game starts from the machine's win again.
    lastWin = 0;
    riskTimes = 0;
}

}  // namespace tarvolo::slots
