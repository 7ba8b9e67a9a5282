// Bets, lines, money, automatic play, the background and the machine's start-up.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/media/animator.h"
#include "engine/tween/tween.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"
#include "slots/slot_prefs.h"
#include "slots/slot_random.h"

namespace tarvolo::slots {

// Runs the machine between evaluations: awake loads the stored balance, start reads the symbol
// roles from the pay table and fills the labels, and Spin opens each round. Line and bet changes
// pass through SetLine and SetBet, which keep totalBet equal to bet times lanes, the figure Spin
// compares with money. Spin opens the spin's record before the reels roll, then feeds the jackpot
// and the level. AutoSpin re-enters Spin after a delay while automatic play or free spins last.
// Instance points to the machine that woke last, until that one is destroyed.
SlotMachine* SlotMachine::Instance = nullptr;

namespace {
// For labels only: grouped whole digits in the current culture, so 6000000 reads 6,000,000 in an
// English one. The stored balance is written through enUS instead.
std::string amountText(double v) { return engine::Culture::current().format(v, "#,##0"); }
void setText(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (auto* t = label.get()) t->text = text;
}
}  // namespace

SlotMachine::SlotMachine() {
    // UpdateBackground reschedules itself through invoke by this string, so renaming the method
    // means changing both places.
    registerMethod("UpdateBackground", &SlotMachine::UpdateBackground);
    registerMethod("Spin", &SlotMachine::Spin);
    registerMethod("DoSpin", &SlotMachine::DoSpin);
    registerMethod("AutoSpin", &SlotMachine::AutoSpin);
}

SlotMachine::~SlotMachine() = default;

PayTable& SlotMachine::payTable() const {
    if (PayTable::Instance) return *PayTable::Instance;
    // One shared empty table stands in while no pay table exists, so callers can loop over its
    // lists without a null check and simply find nothing.
    static PayTable empty;
    return empty;
}

void SlotMachine::fire(const engine::Ref<engine::GameObject>& object, const std::string& trigger) {
    if (auto* o = object.get())
        if (auto* a = o->getComponent<engine::Animator>()) a->setTrigger(trigger);
}

void SlotMachine::awake() {
    Instance = this;
    // The frame rate is the engine's fixed 60 per second; nothing to set here.
    std::string stored = prefs::getString("mm", "6000000");
    // A stored text that does not parse leaves money at the value it already had; only a missing
    // entry falls back to 6000000.
    if (auto v = engine::Culture::enUS().parseDouble(stored))
        money = *v;
    else
        engine::logWarning("SlotMachine: stored balance \"" + stored + "\" is not a number");
    totalSpin = prefs::getInt("totalSpin", 0);
    openLedger();
    // A scene switch settles an open spin before the reels are taken down.
    if (auto* scene = engine::Engine::current().scenes().activeScene())
        scene->unloading.push_back([self = engine::Ref<SlotMachine>(this)] {
            if (auto* m = self.get()) m->settleNow();
        });
}

void SlotMachine::onDestroy() {
    // Another machine may have taken Instance in its own awake, and that pointer must survive this
    // one's end.
    if (Instance == this) Instance = nullptr;
}

void SlotMachine::start() {
    // A share of 0 adds nothing to the pot; the request is made for its reply, which
    // ApplyJackpotReply shows on the label.
    SendJackpot(0, false);
    resumeJackpotClaims();
    const PayTable& table = payTable();
    totalSymbols = int(table.settingPays.size());
    for (size_t i = 0; i < table.settingPays.size(); ++i) {
        // The position in settingPays is the symbol's number on the tiles. If two entries share a
        // special style, the later one wins.
        switch (table.settingPays[i].tyleStyle) {
            case TyleStyle::Scatter:
                scatterIndex = int(i);
                break;
            case TyleStyle::Wild:
                wildIndex = int(i);
                break;
            case TyleStyle::Bonus:
                bonusIndex = int(i);
                break;
            case TyleStyle::Other:
                otherIndex = int(i);
                break;
            case TyleStyle::Normal:
                break;
        }
    }
    // This reset and the one inside InitLabels, which also sets indexRandom to -1, have to come
    // before resumeSeries, or they would wipe what an interrupted series brings back.
    totalFreeSpins = 0;
    lanes = PayData::lineCount;
    InitLabels();
    InitArena();
    fire(mainGame, "Show");
    LevelUpdate(0);
    if (auto* r = butRisk.get())
        if (auto* b = r->getComponent<engine::Button>())
            b->onClick.addListener([this] { OpenRisk(); });
    UpdateBackground();
    if (auto* f = fxImage.get()) f->setActive(false);
    if (auto* s = butSpin.get()) s->setActive(!isAuto);
    if (auto* a = butAutoSpin.get()) a->setActive(isAuto);
    // A series a quit or a scene change interrupted plays on (after the prize wheel, if it opens).
    const bool series = resumeSeries();
    if (links::openWheel())
        setState(MachineState::BonusWheel);
    else if (series)
        AutoSpin();
}

void SlotMachine::lateUpdate() {
    // Worked out anew each frame from the flags, so an interactable state set on this button
    // elsewhere lasts only until the next lateUpdate.
    if (auto* s = butSpin.get())
        if (auto* b = s->getComponent<engine::Button>())
            b->setInteractable(isInput && !isAuto && !inBonus && allows(SlotControl::Spin));
    refreshControls();
}

void SlotMachine::InitLabels() {
    SetFreeSpins(0);
    DisplayFreeSpins(false);
    SetLine();
    SetMoney(money);
    SetWin(0);
}

// ---------------------------------------------------------------- lines

void SlotMachine::SetLine() {
    setText(lineLabel, std::to_string(lanes));
    SetBet();
}

void SlotMachine::PlusLine() {
    if (!allows(SlotControl::Lines)) return;
    // Wraps from the full count to 1. It also leads out of 0, which AutoLine can leave behind.
    lanes = lanes < PayData::lineCount ? lanes + 1 : 1;
    SetLine();
}

void SlotMachine::MinusLine() {
    if (!allows(SlotControl::Lines)) return;
    lanes = lanes >= 3 ? lanes - 1 : PayData::lineCount;
    SetLine();
}

void SlotMachine::AutoLine() {
    if (!(money < totalBet)) return;
    // Buys as many lines as the balance covers: with a line bet of 100 and 250 coins, 2.5 is cut
    // to 2 lines. With 50 coins the result is 0 lines, which Spin then refuses. The product is
    // checked again below because the division may have rounded up.
    double step = double(PayData::betline[betIndex]);
    lanes = int(money / step);
    if (lanes >= 2 && lanes * step > money) lanes -= 1;
    SetLine();
}

// ---------------------------------------------------------------- bets

void SlotMachine::SetBet() {
    bet = double(PayData::betline[betIndex]);
    // Must be recomputed after each change of betIndex or lanes; that is why SetLine ends in
    // SetBet.
    totalBet = bet * lanes;
    setText(lineBetLabel, amountText(bet));
    setText(betLabel, amountText(totalBet));
}

void SlotMachine::PlusBet() {
    if (!allows(SlotControl::Bet)) return;
    double before = totalBet;
    betIndex = betIndex + 1 < PayData::betCount ? betIndex + 1 : 0;
    // The comparison uses the total from before the step: a player who could not afford even that
    // one starts again at the lowest bet.
    if (money < before) betIndex = 0;
    SetBet();
}

void SlotMachine::MinusBet() {
    if (!allows(SlotControl::Bet)) return;
    betIndex = betIndex > 0 ? betIndex - 1 : PayData::betCount - 1;
    SetBet();
}

void SlotMachine::AutoBet() {
    // Takes the last line bet before the first unaffordable one, which relies on betline rising.
    // With 10 lines, 2,500 coins and line bets of, say, 100, 200 and 300, the check at i = 1 finds
    // 3,000 too much and keeps 200, a total of 2,000. Index 0 is chosen without testing that it is
    // affordable itself, so Spin checks again and may go on to AutoLine.
    for (int i = 0; i <= 9; ++i) {
        if (double(PayData::betline[i + 1]) * lanes > money) {
            betIndex = i;
            SetBet();
            return;
        }
    }
}

// ---------------------------------------------------------------- money

void SlotMachine::SetMoney(double val) {
    // The count-up starts from the previous exact balance, even if an earlier count-up was still
    // on its way there. money holds the new value at once; only the label lags behind.
    tweenMoney = money;
    money = val;
    if (money > tweenMoney) {
        TweenMoney(money - tweenMoney);
    } else {
        // A count-up still running would go on writing its old, higher figures over this label.
        engine::tween::kill(moneyTweenId_);
        setText(moneyLabel, amountText(money));
    }
    if (money <= 50000 && prefs::getInt("soffer", 0) == 0) SpecialOffer();
    // Stored in one culture, so the balance reads back the same whatever the next start's is.
    prefs::setString("mm", engine::Culture::enUS().toText(money));
    prefs::save();
}

void SlotMachine::TweenMoney(double val) {
    if (auto* coin = fxCoin.get()) links::coinBurst(*coin, 3);
    engine::tween::kill(moneyTweenId_);
    double from = tweenMoney;
    double to = tweenMoney + val;
    moneyTweenId_ = engine::tween::value(gameObject(), from, to, 3.0,
                                         [this](double v) {
                                             tweenMoney = v;
                                             setText(moneyLabel, amountText(v));
                                         })
                        .setDelay(1.0)
                        .id();
}

// ---------------------------------------------------------------- wins

void SlotMachine::SetWin(double val, float timedelay) {
    if (totalFreeSpins > 0) totalFeeWin += val;
    setText(winLabel, amountText(val));
    // Zero gives an empty text here, which ShowWin reads as "no win" and skips its animation.
    setText(winLabelShow, val > 0 ? amountText(val) : std::string());
    lastWin = val;
}

void SlotMachine::ShowWin() {
    auto* label = winLabelShow.get();
    if (!label || label->text.empty()) return;
    if (auto* o = animWin.get())
        if (auto* a = o->getComponent<engine::Animator>()) {
            a->resetTrigger("Open");
            a->setTrigger("Open");
        }
}

void SlotMachine::SetFreeSpins(int val) { setText(freeSpinsLabel, std::to_string(val)); }

void SlotMachine::DisplayFreeSpins(bool isON) {
    engine::GameObject* panel = freeSpinsObject.get();
    if (!panel) return;
    if (isON) {
        fire(freeSpinsObject, "Open");
        return;
    }
    // Closing the panel also ends random-symbol mode: with -1 both expansion methods leave the
    // tiles alone.
    indexRandom = -1;
    if (auto* card = cardRandom.get(); card && card->childCount() > 1)
        if (auto* a = card->child(1).getComponent<engine::Animator>()) a->setTrigger("Close");
    fire(freeSpinsObject, "Close");
}

// ---------------------------------------------------------------- spinning

void SlotMachine::Spin() {
    if (!isInput || !allows(SlotControl::Spin)) return;
    const bool free = totalFreeSpins > 0;
    if (free) {
        // A free spin costs nothing: it plays at the bet of its series whatever the balance.
        if (lanes < 1) {
            lanes = 1;
            SetLine();
        }
    } else {
        // The line bet is lowered first to keep the lines; lines are given up only if the lowest
        // bet still costs too much. Both steps refresh totalBet, so each test sees the new price.
        if (money < totalBet) {
            AutoBet();
            if (money < totalBet) AutoLine();
        }
        if (money < totalBet || lanes == 0 || money == 0) {
            // No spin: the player is shown the way on (the refill, or a lower bet).
            if (needsRefill()) SpecialOffer();
            return;
        }
    }
    scatterChoiseCorotine.stop();
    showChoiseCorotine.stop();
    scatterAwarded_ = false;
    openSpin();
    setState(MachineState::Spinning);
    setButtonsUsable(false);
    ClearChoice();
    RandomStateResult();
    DoRoll();
    ++spinsStarted;
    // The share is cut to whole coins, so a total bet of 25 gives 2. Free spins reach this point
    // too and feed the pot and the level like paid ones. The level gain doubles while timeCounter
    // is above 0.
    int tenth = jackpotShare(totalBet);
    SendJackpot(tenth, false);
    LevelUpdate(timeCounter > 0 ? tenth * 2 : tenth);
    if (auto* s = spinSound.get()) s->play();
    // At -1 spins are neither counted nor stored.
    if (totalSpin != -1) {
        ++totalSpin;
        prefs::setInt("totalSpin", totalSpin);
        prefs::save();
    }
}

void SlotMachine::DoSpin() {
    if (!isAuto) Spin();
}

void SlotMachine::ToggleAuto() {
    // Stopping automatic play is always allowed; starting it waits for a feature to end.
    if (!isAuto && !allows(SlotControl::Auto)) return;
    isAuto = !isAuto;
    if (isAuto) {
        // If a spin is still running, nothing starts here; its evaluation schedules the next one,
        // which then finds isAuto set.
        if (isInput) Spin();
        return;
    }
    // Free spins advance through the same routine, so stopping it during a series would leave the
    // rest unplayed.
    if (totalFreeSpins <= 0) autoSpinCorotine.stop();
    if (auto* s = butSpin.get()) s->setActive(true);
    if (auto* a = butAutoSpin.get()) a->setActive(false);
}

void SlotMachine::AutoSpin() {
    autoSpinCorotine.stop();
    // The conditions are tested when the second is over, not when it begins, since a panel may
    // open or automatic play end meanwhile. After a manual spin this simply returns.
    autoSpinCorotine = DelayAction(1, [this] {
        if (inRisk) return;
        if (!isAuto && totalFreeSpins <= 0) return;
        // Never over an open spin or feature: the next spin starts only once the
        // last one is settled.
        if (!allows(SlotControl::Spin)) return;
        endPresenting();
        isInput = true;
        Spin();
    });
}

void SlotMachine::OnSpinPress(bool isDown) {
    // Releasing the button within two seconds cancels the wait, so only a long press switches
    // automatic play.
    waitHolder.stop();
    if (isDown) waitHolder = startRoutine(waitHolderRoutine());
}

engine::Routine SlotMachine::waitHolderRoutine() {
    co_await engine::WaitForSeconds{2};
    auto* spinButton = butSpin.get();
    if (!spinButton || !spinButton->activeInHierarchy()) co_return;
    // Repeats ToggleAuto's own test before the buttons are swapped; otherwise a refused toggle
    // would leave the wrong button showing.
    if (!isAuto && !allows(SlotControl::Auto)) co_return;
    spinButton->setActive(false);
    if (auto* a = butAutoSpin.get()) a->setActive(true);
    ToggleAuto();
    if (auto* c = clickSound.get()) c->play();
}

void SlotMachine::SpecialOffer() { fire(specialOffer, "Open"); }

void SlotMachine::setButtonsUsable(bool usable) {
    for (auto& b : disableWhenSpin)
        if (auto* button = b.get()) button->setInteractable(usable);
}

// ---------------------------------------------------------------- background

void SlotMachine::UpdateBackground() {
    if (background.empty()) return;
    int index = CosmeticRange(0, int(background.size()));
    // Redraws until the picture differs from the last one. The size test keeps a single picture
    // from looping forever.
    while (background.size() > 1 && index == lastBG)
        index = CosmeticRange(0, int(background.size()));
    if (auto* img = BG.get()) img->sprite = background[index];
    lastBG = index;
    if (background.size() > 1) invoke("UpdateBackground", 180);
}

void SlotMachine::ExitGame() { engine::Engine::current().quit(); }

// ---------------------------------------------------------------- randomness

double SlotMachine::RandomValue() { return slotStream(kSlotsStream).value(); }
int SlotMachine::RandomRange(int minInclusive, int maxExclusive) {
    return slotStream(kSlotsStream).range(minInclusive, maxExclusive);
}
float SlotMachine::RandomRange(float min, float max) {
    return slotStream(kSlotsStream).range(min, max);
}
// Draws from its own stream, so choosing a background does not shift the sequence RandomValue and
// RandomRange take from the slots stream.
int SlotMachine::CosmeticRange(int minInclusive, int maxExclusive) {
    return slotStream(kCosmeticStream).range(minInclusive, maxExclusive);
}

}  // namespace tarvolo::slots
