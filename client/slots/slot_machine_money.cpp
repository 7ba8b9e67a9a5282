// The machine's one state, the controls that ask it, the money ledger and the
// settlement of every started spin: a spin's bet is fixed and charged when it
// starts and its window is paid exactly once, also when the player leaves the
// scene or quits while it runs.
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/device_profile.h"
#include "engine/device/preferences.h"
#include "slots/reel_line.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"
#include "slots/slot_refill.h"
#include "slots/tile.h"

namespace tarvolo::slots {

namespace {
constexpr const char* kLedgerFile = "slot_ledger.txt";
}

std::string_view stateName(MachineState state) {
    switch (state) {
        case MachineState::Idle:
            return "idle";
        case MachineState::Spinning:
            return "spinning";
        case MachineState::Evaluating:
            return "evaluating";
        case MachineState::Presenting:
            return "presenting";
        case MachineState::FreeSpins:
            return "free spins";
        case MachineState::BonusWheel:
            return "bonus wheel";
        case MachineState::Risk:
            return "risk";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler with
    // switch warnings can point at a newly added state that lacks a name.
    return "?";
}

// Answers from the current state, the open spin and the free spins left and changes nothing, so
// the buttons in refreshControls and the actions behind them follow one rule. The stricter
// controls need Idle and a settled spin together, and most of them also need the free spins used
// up.
bool SlotMachine::allows(SlotControl control) const {
    const bool idle = state_ == MachineState::Idle && spin_.settled;
    switch (control) {
        case SlotControl::Spin:
            // A spin may start while the last win is still being presented. What counts is that
            // the previous spin is settled, because openSpin overwrites its record.
            return spin_.settled &&
                   (state_ == MachineState::Idle || state_ == MachineState::Presenting ||
                    state_ == MachineState::FreeSpins);
        case SlotControl::Bet:
        case SlotControl::Lines:
        case SlotControl::MaxBet:
            return idle && totalFreeSpins <= 0;
        case SlotControl::Auto:
            return state_ != MachineState::BonusWheel && state_ != MachineState::Risk;
        case SlotControl::Risk:
            return idle && totalFreeSpins <= 0 && !isAuto && lastWin > 0 && !jackpotPending_;
        case SlotControl::PayTable:
        case SlotControl::Ranking:  // the board hides the reels: not while they decide
        case SlotControl::Back:
            return idle && totalFreeSpins <= 0;
    }
    return false;
}

// Besides the state, allows reads spin_.settled, totalFreeSpins, isAuto, lastWin and
// jackpotPending_. A change to one of those alone reaches the buttons at the next refresh, not at
// once.
void SlotMachine::refreshControls() {
    auto set = [](const engine::Ref<engine::Button>& b, bool on) {
        if (auto* button = b.get()) button->setInteractable(on);
    };
    const bool bets = allows(SlotControl::Bet);
    for (auto& b : disableWhenSpin) set(b, bets);
    set(butMaxBet, allows(SlotControl::MaxBet));
    set(butAuto, allows(SlotControl::Auto));
    set(butPayTable, allows(SlotControl::PayTable));
    set(butRanking, allows(SlotControl::Ranking));
    set(butBack, allows(SlotControl::Back));
    if (auto* r = butRisk.get())
        if (auto* b = r->getComponent<engine::Button>())
            b->setInteractable(allows(SlotControl::Risk));
}

// Changing the state through here keeps the buttons in step with it; a bare write to state_ would
// leave them showing the answers for the old state.
void SlotMachine::setState(MachineState next) {
    state_ = next;
    refreshControls();
}

// ---------------------------------------------------------------- the ledger

void SlotMachine::openLedger() {
    // Brings the stored balance, the ledger and the spin counter into agreement before play. It
    // has to run before the first openSpin, which numbers spins on from lastSpinId_.
    const auto& profile = engine::Engine::current().service<engine::ProfileService>().profile();
    ledger.open(profile.folder / kLedgerFile);
    // Whole coins: a fraction an older version stored is dropped, never rounded up.
    const auto stored = std::int64_t(std::floor(std::isfinite(money) && money > 0 ? money : 0));
    for (const auto& bad : ledger.problems())
        engine::logError("SlotMachine: ledger line \"" + bad + "\" does not read");
    // An empty ledger gets an Opening entry for the whole stored balance, so the sum of its
    // entries matches the money from the start.
    if (ledger.entries().empty()) {
        money = double(stored);
        ledger.append(MoneyReason::Opening, stored, stored);
    } else if (ledger.sum() != stored) {
        if (ledger.problems().empty()) {
            // The ledger is written before the stored balance: a balance that lags
            // behind it lost its last save.
            engine::logWarning("SlotMachine: the stored balance " + std::to_string(stored) +
                               " lags behind the ledger's " + std::to_string(ledger.sum()));
            money = double(ledger.sum());
        } else {
            engine::logError("SlotMachine: the ledger lost lines; carrying the stored balance");
            // The entry carries just the difference, which makes the sum match again. With entries
            // adding up to 700 and a stored balance of 1000, it books 300 and states a balance of
            // 1000.
            ledger.append(MoneyReason::Opening, stored - ledger.sum(), stored);
            money = double(stored);
        }
    } else {
        money = double(stored);
    }
    // The last spin the ledger knows: charged but never paid means the app died
    // while it ran. Its window is gone, so the bet comes back.
    std::int64_t lastSpin = 0;
    bool charged = false, paid = false;
    std::int64_t charge = 0;
    // Walks the entries in order and starts the flags afresh at each new spin id, so after the
    // loop they describe the last spin alone. Entries without a spin, such as refills, have id 0
    // or less and are skipped.
    for (const auto& e : ledger.entries()) {
        if (e.spin <= 0) continue;
        if (e.spin != lastSpin) {
            lastSpin = e.spin;
            charged = paid = false;
            charge = 0;
        }
        // A bet is booked as a negative amount and a free spin as 0, so an unfinished free spin is
        // closed below without moving any money.
        if (e.reason == MoneyReason::Bet || e.reason == MoneyReason::FreeSpin) {
            charged = true;
            charge = e.amount;
        }
        if (e.reason == MoneyReason::LineWin || e.reason == MoneyReason::FreeSpinWin ||
            e.reason == MoneyReason::Void)
            paid = true;
    }
    lastSpinId_ = lastSpin;
    // If the last spin 7 has a Bet of -50 and no win entry, charge is -50, the balance rises by 50
    // and a Void of +50 is booked under id 7. That Void counts as paid at the next start, so the
    // bet is not returned twice.
    if (charged && !paid) {
        engine::logWarning("SlotMachine: spin " + std::to_string(lastSpin) +
                           " never finished; its bet is given back");
        money -= double(charge);
        ledger.append(MoneyReason::Void, -charge, std::int64_t(money), lastSpin);
    }
}

// The single path by which spins, refills and wheel prizes move money during play. It rounds to
// whole coins and writes the ledger before calling SetMoney. Keep that order: openLedger settles a
// mismatch in favour of a readable ledger, so a change that reached only the balance would be
// undone there.
void SlotMachine::changeMoney(double amount, MoneyReason reason, std::int64_t spin) {
    if (!std::isfinite(amount)) {
        engine::logError("SlotMachine: refused a " + std::string(reasonName(reason)) +
                         " change that is not a number");
        return;
    }
    auto coins = std::int64_t(std::llround(amount));
    auto balance = std::int64_t(std::llround(money));
    if (balance + coins < 0) {
        engine::logError("SlotMachine: a " + std::string(reasonName(reason)) + " of " +
                         std::to_string(coins) + " would take the balance below 0");
        // Takes what is there instead of refusing the change. With a balance of 30 and a change of
        // -50, coins becomes -30 and the balance 0, and the ledger records the -30 that really
        // moved.
        coins = -balance;
    }
    balance += coins;
    if (auto problem = ledger.append(reason, coins, balance, spin); !problem.empty())
        engine::logError("SlotMachine: " + problem);
    SetMoney(double(balance));
}

void SlotMachine::PlusMoney(double val, MoneyReason reason) { changeMoney(val, reason); }

// ---------------------------------------------------------------- spins

void SlotMachine::openSpin() {
    // Copies bet, lanes and total into the record, so settlement can work from the values the spin
    // started with. Whether the spin is free is fixed here too, from the free spins left at this
    // moment. The charge carries the spin's id, which is how openLedger finds a spin that was
    // charged and never paid.
    spin_ = SpinRecord{};
    spin_.id = ++lastSpinId_;
    spin_.bet = bet;
    spin_.lanes = lanes;
    spin_.totalBet = totalBet;
    spin_.free = totalFreeSpins > 0;
    spin_.settled = false;
    reelsStopped_ = 0;
    if (spin_.free)
        changeMoney(0, MoneyReason::FreeSpin, spin_.id);
    else
        changeMoney(-totalBet, MoneyReason::Bet, spin_.id);
}

void SlotMachine::endPresenting() {
    // A new spin may begin during Presenting, so a late call finds another state and must leave it
    // alone.
    if (state_ != MachineState::Presenting) return;
    setState(totalFreeSpins > 0 ? MachineState::FreeSpins : MachineState::Idle);
}

void SlotMachine::StartAuto() {
    // The isAuto check keeps a second call from reaching ToggleAuto again while auto play is on.
    if (isAuto || !allows(SlotControl::Auto)) return;
    if (auto* s = butSpin.get()) s->setActive(false);
    if (auto* a = butAutoSpin.get()) a->setActive(true);
    ToggleAuto();
}

void SlotMachine::MaxBet() {
    if (!allows(SlotControl::MaxBet)) return;
    betIndex = PayData::betCount - 1;
    AutoBet();
    SetBet();
}

void SlotMachine::Back() {
    if (!allows(SlotControl::Back)) return;
    engine::Engine::current().scenes().loadScene("Lobby");
}

double SlotMachine::lowestLineBet() { return double(PayData::betline[0]); }

bool SlotMachine::needsRefill() const {
    // A running spin may still pay and free spins cost nothing, so being short of coins counts
    // only when neither is left.
    return money < lowestLineBet() && totalFreeSpins <= 0 && spin_.settled &&
           state_ == MachineState::Idle;
}

std::int64_t SlotMachine::refillSecondsLeft() const {
    return slots::refillSecondsLeft(refillClockNow());
}

bool SlotMachine::TakeRefill() {
    // Returns true only when coins were credited. Both the need and the waiting time are checked
    // again here, so a caller need not have asked first.
    if (!needsRefill()) return false;
    const std::int64_t now = refillClockNow();
    if (slots::refillSecondsLeft(now) > 0) return false;
    // Stored with the balance, in the same save.
    markRefillTaken(now);
    changeMoney(double(RefillTerms::coins), MoneyReason::Refill);
    return true;
}

void SlotMachine::onWheelClosed() {
    if (state_ != MachineState::BonusWheel) return;
    // Leave BonusWheel before AutoSpin: allows refuses a spin in that state.
    setState(totalFreeSpins > 0 ? MachineState::FreeSpins : MachineState::Idle);
    if (totalFreeSpins > 0 || isAuto) AutoSpin();
}

void SlotMachine::creditWheelPrize(std::int64_t prize) {
    if (prize <= 0) return;
    changeMoney(double(prize), MoneyReason::WheelPrize);
}

// Finishes whatever is still undecided, without waiting. An open risk round is collected through
// the first Wild bonus that has an object; otherwise an unsettled spin has its reels stopped and
// its window paid. A spin already settled is left alone, so calling this again does not pay it
// twice.
void SlotMachine::settleNow() {
    if (state_ == MachineState::Risk) {
        for (const auto& b : payTable().settingBonus)
            if (b.tyleStyle == TyleStyle::Wild && b.bonusObj) {
                links::riskCollect(*b.bonusObj);
                break;
            }
        return;
    }
    if (spin_.settled) return;
    // Tells ChangeResult not to start the evaluation routine when the last reel stops below. The
    // payment is made here instead, and a routine started as well would evaluate the same window
    // again.
    settlingNow_ = true;
    // The step routines and any evaluation under way must end first, or they could still act on
    // reels that are being stopped here.
    for (auto& r : repeats_) r.stop();
    repeats_.clear();
    evaluationRoutine_.stop();
    // The reels that still turn stop where they are, in order, as their stop steps would.
    for (int c = reelsStopped_; c < totalLine; ++c)
        if (c < int(lineList.size()) && lineList[c]) lineList[c]->RollCells(false);
    if (!spin_.settled) {
        // The window stood (or the evaluation was under way): expand and pay it now.
        std::vector<Tile*> window;
        for (int c = 0; c < totalLine && c < int(lineList.size()); ++c)
            for (int r = 0; r < 3; ++r) window.push_back(windowTile(c, r));
        // The random symbol has to be expanded before FindMatch, since the expansion can change
        // which lines win.
        expandRandomSymbol(window);
        FindMatch(0, 2);
    }
    settlingNow_ = false;
}

void SlotMachine::onApplicationQuit() { settleNow(); }

}  // namespace tarvolo::slots
