#include "tools/sim/sim_machine.h"

#include <cmath>

#include "slots/pay_data.h"
#include "slots/slot_content.h"

namespace tarvolo::sim {

using namespace slots;

namespace {

// Frames of the engine's fixed clock in a wait of `seconds` (all the game's waits
// are whole frames at 60 fps).
long long framesOf(double seconds) { return std::llround(seconds * 60.0); }

constexpr long long kBoosterFrames = 120 * 60;  // the booster's 120 s
constexpr long long kRiskDrawFrames = 120;      // one card draw takes 2 s

}  // namespace

SimGame loadSimGame(const std::string& scene, std::string& error) {
    SimGame game;
    game.name = scene;
    SlotContent content = loadSlotContent(slotContentFile(scene));
    if (!content.ok()) {
        error = content.error;
        return game;
    }
    std::vector<SettingPay> pays;
    for (const SymbolSpec& s : content.symbols) {
        SettingPay p;
        p.name = s.name;
        p.tyleStyle = s.kind;
        p.tylePay = s.pays;
        pays.push_back(std::move(p));
    }
    game.symbols = SymbolSet::fromPays(pays);
    game.bonusFeature = false;
    game.boosterFeature = false;
    // The scene gives every Bonus and Other feature of the content its panel.
    for (const FeatureSpec& f : content.features) {
        if (f.kind == TyleStyle::Bonus) game.bonusFeature = true;
        if (f.kind == TyleStyle::Other) game.boosterFeature = true;
    }
    return game;
}

const char* tierName(Tier t) {
    switch (t) {
        case Tier::FirstPlay:
            return "first-play";
        case Tier::Beginner:
            return "beginner";
        case Tier::Regular:
            return "regular";
        case Tier::AsPlayed:
            return "as-played";
    }
    return "?";
}

bool parseTier(const std::string& text, Tier& out) {
    for (Tier t : {Tier::FirstPlay, Tier::Beginner, Tier::Regular, Tier::AsPlayed})
        if (text == tierName(t)) {
            out = t;
            return true;
        }
    return false;
}

SimMachine::SimMachine(const SimGame& game, engine::RandomSource& rng, Options options)
    : game_(game), rng_(rng), options_(options) {
    bet_ = double(PayData::betline[options_.betIndex]);
    totalBet_ = bet_ * options_.lanes;
    money_ = options_.balance;
    pot_ = options_.potStart;
    wassc_.assign(PayData::reelCount, false);
    newPlayer();
}

void SimMachine::newPlayer() {
    totalSpin_ = options_.totalSpin;
    totalFreeSpins_ = 0;
    indexRandom_ = -1;
    showTotalWin_ = false;
    boosterEndFrame_ = -1;
}

void SimMachine::startLikeScene() {
    int s = game_.symbols.totalSymbols > 0 ? game_.symbols.totalSymbols : 1;
    for (auto& reel : cells_)
        for (int& cell : reel) cell = rng_.range(0, s) % s;
}

void SimMachine::drawSeriesSymbol() {
    // The announcement draws a new series' symbol several times; the last stands.
    for (int i = 0; i < kSeriesSymbolDraws; ++i) indexRandom_ = randomNormal(rng_, game_.symbols);
}

double SimMachine::playRisk(double win, long long& frame) {
    // Guess "red" k times on a 52-card deck whose first 26 faces are red
    // (diamonds, hearts); a wrong guess takes the spin's win back.
    double stake = 0;
    for (int k = 1; k <= options_.risk.colourGuesses && k <= 6; ++k) {
        int r = rng_.range(0, 52);
        frame += kRiskDrawFrames;
        if (r >= 26) return -win;
        stake = k == 1 ? win * 2 : stake * 2;
    }
    return stake;
}

SpinRecord SimMachine::spin() {
    const SymbolSet& symbols = game_.symbols;
    SpinRecord rec;
    long long S = nextSpinFrame_;

    // The spin starts: allowances, the reels, the jackpot share and the count.
    bool booster = S < boosterEndFrame_;
    ResultControl control;
    control.allow = allowancesFor(float(rng_.value()), totalSpin_, booster, totalFreeSpins_);
    rec.allow = control.allow;
    rec.tierTable = totalSpin_ == -1 ? 0 : totalSpin_ <= 100 ? 1 : 2;
    if (options_.soloPot) pot_ += double(std::trunc(totalBet_ * double(0.1f)));
    if (totalSpin_ != -1 && !(options_.pinBeginner && totalSpin_ >= 100)) ++totalSpin_;

    // The reels: a step every 3 frames, reels in order within a step.
    std::fill(wassc_.begin(), wassc_.end(), false);
    const int reels = PayData::reelCount;
    std::array<RepeatCounter, 5> counters{
        RepeatCounter(reelSteps(0), 0), RepeatCounter(reelSteps(1), 1),
        RepeatCounter(reelSteps(2), 2), RepeatCounter(reelSteps(3), 3),
        RepeatCounter(reelSteps(4), 4)};
    std::array<bool, 5> done{};
    int running = reels;
    long long lastStopTick = 0;
    for (long long tick = 0; running > 0; ++tick) {
        for (int c = 0; c < reels; ++c) {
            if (done[c]) continue;
            RepeatStep step = counters[c].next(wassc_);
            auto& cells = cells_[c];
            for (int k = 0; k < 6; ++k) cells[k] = cells[k + 1];
            int symbol = reelStepSymbol(rng_, c, symbols.totalSymbols, reels);
            if (symbol >= 0) cells[6] = symbol;
            if (step.stop) {
                std::array<int, 3> tiles{cells[2], cells[3], cells[4]};
                control.changeResult(c, tiles, rng_, symbols, indexRandom_, reels, wassc_);
                cells[2] = tiles[0];
                cells[3] = tiles[1];
                cells[4] = tiles[2];
                lastStopTick = tick;
            }
            if (step.finished) {
                done[c] = true;
                --running;
            }
        }
    }
    long long F = S + 3 * lastStopTick;
    for (int c = 0; c < reels; ++c)
        for (int r = 0; r < 3; ++r) rec.window[c * 3 + r] = cells_[c][2 + r];

    // The random-symbol expansion.
    F += framesOf(1);
    bool keepCheck = false;
    bool seriesAwarded = false;  // by the expansion: the evaluation then awards none
    if (indexRandom_ != -1) {
        ExpansionPlan plan = planExpansion(rec.window, indexRandom_, symbols);
        if (plan.expand) {
            if (plan.awardsFreeSpins) {
                seriesAwarded = true;
                totalFreeSpins_ += PayData::totalFreeSpins;
                rec.freeSpinsAwarded += PayData::totalFreeSpins;
                if (totalFreeSpins_ <= 10) drawSeriesSymbol();
                F += framesOf(PayData::timeShowChoise);
            }
            keepCheck = true;
            rec.expanded = true;
            for (int i = 0; i < plan.convertedCount; ++i) {
                rec.window[plan.converted[i]] = indexRandom_;
                cells_[plan.converted[i] / 3][2 + plan.converted[i] % 3] = indexRandom_;
                F += framesOf(0.25);
            }
        }
    }
    F += framesOf(0.25);
    rec.frame = F;
    rec.indexRandom = indexRandom_;

    // Evaluation and payment.
    rec.eval = evaluateWindow(rec.window, options_.lanes, keepCheck, indexRandom_, symbols);
    const WindowEvaluation& eval = rec.eval;
    SpinPayout payout = payoutOf(eval, bet_, totalBet_, seriesAwarded);
    const bool series = payout.freeSpinsAwarded > 0 || seriesAwarded;
    if (totalFreeSpins_ > 0) {
        --totalFreeSpins_;
        if (totalFreeSpins_ == 0) {
            indexRandom_ = -1;
            showTotalWin_ = true;
        }
    } else {
        rec.paid = true;
        money_ -= totalBet_;
    }
    rec.lineWin = payout.lineWin;
    lastWin_ = payout.lineWin;
    money_ += payout.lineWin;
    double w = 1.0;
    if (payout.scatterPays) {
        rec.scatterPay = payout.scatterPay;
        lastWin_ = payout.scatterPay + lastWin_;
        money_ += payout.scatterPay;
    } else if (payout.freeSpinsAwarded > 0) {
        totalFreeSpins_ += payout.freeSpinsAwarded;
        rec.freeSpinsAwarded += payout.freeSpinsAwarded;
        if (totalFreeSpins_ <= 10) drawSeriesSymbol();
    }
    if (eval.boosters >= 1 && game_.boosterFeature) {
        boosterEndFrame_ = F + kBoosterFrames;
        rec.boosterStarted = true;
        w += 4;
    }
    bool bonus = eval.bonuses >= 3 && game_.bonusFeature;
    rec.bonusTriggered = eval.bonuses >= 3;
    bool bigWin = eval.paid > 0 && !eval.fiveWild && lastWin_ > totalBet_ && lastWin_ >= 10000000;
    bool display = showTotalWin_ || (totalFreeSpins_ == 0 && bigWin);
    if (display) w += 5;
    if (eval.fiveWild) {
        double won = options_.soloPot ? pot_ : 0;
        rec.jackpot = won;
        lastWin_ = lastWin_ + won;  // the win shown is what is paid
        money_ += won;
        pot_ = 0;
        w += 2;
    }
    if (eval.winCount >= 1) w += PayData::timeShowChoise;
    if (series && w <= 1) w += PayData::timeShowChoise;

    // When the next spin starts in automatic play.
    long long next;
    if (bonus) {
        // The prize wheel opens 3 s after the evaluation; the player closes it and
        // automatic play resumes a second later.
        next = F + framesOf(3) + framesOf(1);
    } else if (display) {
        // The big-win counter: after 1 s, a 1 s delay and 4 s of counting, then 1 s, then 1 s.
        next = F + framesOf(1) + framesOf(5) + framesOf(1) + framesOf(1);
    } else {
        double wait = (lastWin_ == 0 && !series && eval.boosters == 0) ? 0 : w;
        next = F + std::max<long long>(1, framesOf(wait)) + framesOf(1);
    }
    if (display) showTotalWin_ = false;

    // The risk game after a paid spin's win, when no series is pending.
    if (options_.risk.colourGuesses > 0 && rec.paid && lastWin_ > 0 && totalFreeSpins_ == 0 &&
        !bonus) {
        long long riskFrame = F + 1;
        rec.risk = playRisk(lastWin_, riskFrame);
        money_ += rec.risk;
        lastWin_ = rec.risk > 0 ? rec.risk : 0;
        next = std::max(next, riskFrame + framesOf(1));
    }
    rec.freeSpinsLeft = totalFreeSpins_;
    rec.balance = money_;
    nextSpinFrame_ = next;
    return rec;
}

}  // namespace tarvolo::sim
