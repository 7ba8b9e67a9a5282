// Win evaluation: the random-symbol expansion, then the pay lines, scatters,
// booster, bonus, big win and five-wild jackpot of the settled window, and the
// follow-ups that continue play.
#include "engine/core/engine.h"
#include "engine/core/routine.h"
#include "engine/media/animator.h"
#include "engine/media/renderers.h"
#include "slots/reel_line.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"
#include "slots/tile.h"
#include "slots/win_evaluation.h"

namespace tarvolo::slots {

namespace {
// Turns the stopped reels into money, animations and the next spin. changeColumnRoutine first lets
// the random symbol spread over the window, then calls FindMatch, which reads the tiles, evaluates
// them at the bet recorded in spin_, and pays before it starts any presentation. The delayed
// actions that follow run side by side, while w adds up how long the next automatic spin must wait
// for them. scatterAwarded_ links the two stages so that one window grants its free spins once.
void playAtCamera(const engine::AudioClipPtr& clip) {
    if (!clip) return;
    auto* cam = engine::Camera::main();
    engine::AudioSource::playClipAtPoint(clip, cam ? cam->transform().position() : glm::vec3(0), 1);
}
}  // namespace

// The visible rows start at cell 2 of a reel's items, the same offset as the baseY of 2 passed to
// FindMatch. A missing reel or cell gives null.
Tile* SlotMachine::windowTile(int reel, int row) const {
    if (reel < 0 || reel >= int(lineList.size()) || !lineList[reel]) return nullptr;
    const auto& items = lineList[reel]->items;
    int cell = 2 + row;
    if (cell < 0 || cell >= int(items.size())) return nullptr;
    return items[cell];
}

int SlotMachine::GetColumn(int index) const { return outcomeSymbols().shortestPayingRun(index); }

// Without a panel to show, three bonus symbols count as no bonus, so automatic play carries on
// instead of waiting for a wheel.
bool SlotMachine::CheckBonus(int bonus) const {
    if (bonus < 3) return false;
    for (const auto& b : payTable().settingBonus)
        if (b.tyleStyle == TyleStyle::Bonus && b.bonusObj) return true;
    return false;
}

engine::AudioClipPtr SlotMachine::SoundBonus(TyleStyle style) const {
    for (const auto& p : payTable().settingPays)
        if (p.tyleStyle == style) return p.soundCash;
    return nullptr;
}

void SlotMachine::ChangeColumn(std::vector<Tile*> tiles) {
    startRoutine(changeColumnRoutine(std::move(tiles)));
}

// Keeps the order of the tiles. Missing tiles and unfilled cells stay -1, which stands for no
// symbol.
Window SlotMachine::windowOf(const std::vector<Tile*>& tiles) {
    Window window;
    window.fill(-1);
    for (size_t i = 0; i < tiles.size() && i < window.size(); ++i)
        if (tiles[i]) window[i] = tiles[i]->GetTileType();
    return window;
}

// Makes the same changes as changeColumnRoutine at once, without waits, sounds or effects, and
// leaves the call to FindMatch to its caller. keepCheck is cleared first, so a window that does
// not expand is evaluated normally.
void SlotMachine::expandRandomSymbol(const std::vector<Tile*>& tiles) {
    keepCheck = false;
    if (indexRandom == -1 || tiles.size() != 15) return;
    ExpansionPlan plan = planExpansion(windowOf(tiles), indexRandom, outcomeSymbols());
    if (!plan.expand) return;
    if (plan.awardsFreeSpins && !scatterAwarded_) {
        scatterAwarded_ = true;
        totalFreeSpins += PayData::totalFreeSpins;
        SetFreeSpins(totalFreeSpins);
    }
    keepCheck = true;
    for (int i = 0; i < plan.convertedCount; ++i)
        if (Tile* t = tiles[plan.converted[i]]) t->SetTileType(indexRandom);
}

// The vector is taken by value because the routine is suspended many times and outlives the call
// that started it; a reference would dangle. FindMatch runs at the end even when nothing expanded,
// since that is what settles the spin.
engine::Routine SlotMachine::changeColumnRoutine(std::vector<Tile*> tiles) {
    keepCheck = false;
    co_await engine::WaitForSeconds{1};
    if (indexRandom != -1 && tiles.size() == 15) {
        ExpansionPlan plan = planExpansion(windowOf(tiles), indexRandom, outcomeSymbols());
        if (plan.expand) {
            // The series is awarded here, before the expansion may cover a
            // scatter; the evaluation then does not award it again.
            if (plan.awardsFreeSpins && !scatterAwarded_) {
                scatterAwarded_ = true;
                totalFreeSpins += PayData::totalFreeSpins;
                FXRandom();
                SetFreeSpins(totalFreeSpins);
                co_await engine::WaitForSeconds{PayData::timeShowChoise};
            }
            keepCheck = true;
            for (int i = 0; i < plan.convertedCount; ++i) {
                tiles[plan.converted[i]]->SetTileType(indexRandom);
                if (soundRandom.size() > 1) playAtCamera(soundRandom[1]);
                co_await engine::WaitForSeconds{0.25};
            }
        }
    }
    co_await engine::WaitForSeconds{0.25};
    FindMatch(0, 2);
}

void SlotMachine::FindMatch(int baseX, int baseY) {
    // A window evaluated without a started spin (a test placing symbols) is a
    // spin at the bet in force, charged now.
    if (spin_.settled) openSpin();
    ++spinsEvaluated;
    // The spin pays at the bet it started with, whatever the controls show now.
    const SpinRecord played = spin_;
    // These locals hide the members of the same names for the rest of the method, so later changes
    // to the bet controls cannot alter this payout.
    const double bet = played.bet;
    const double totalBet = played.totalBet;
    const int lanes = played.lanes;
    const PayTable& table = payTable();
    // 1.
    int totalBonus = 0;
    evaluationBonus = 0;
    setButtonsUsable(true);
    bingoList.clear();
    typeList.clear();
    countList.clear();
    auto tileAt = [&](int reel, int row) -> Tile* {
        if (baseX + reel >= int(lineList.size()) || !lineList[baseX + reel]) return nullptr;
        const auto& items = lineList[baseX + reel]->items;
        int cell = baseY + row;
        return cell < int(items.size()) ? items[cell] : nullptr;
    };
    Window window{};
    // Cells are stored reel by reel, three rows each: reel 2, row 1 lands at index 7. An absent
    // tile becomes -1.
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 3; ++r) {
            Tile* t = tileAt(c, r);
            window[c * 3 + r] = t ? t->GetTileType() : -1;
        }

    // 2, 3. The special symbols anywhere in the window, and the pay lines.
    WindowEvaluation eval = evaluateWindow(window, lanes, keepCheck, indexRandom, outcomeSymbols());
    const int boosters = eval.boosters;
    const int boosterRow = eval.boosterRow, boosterReel = eval.boosterReel;
    totalBonus = eval.bonuses;
    evaluationBonus = totalBonus;
    for (int i = 0; i < eval.winCount; ++i) {
        bingoList.push_back(eval.wins[i].line);
        typeList.push_back(eval.wins[i].symbol);
        countList.push_back(eval.wins[i].count);
    }
    const double paid = eval.paid;
    const bool fiveWild = eval.fiveWild;
    const SpinPayout payout = payoutOf(eval, bet, totalBet, scatterAwarded_);
    int W = int(bingoList.size());

    // 4. Random-symbol mode: every counting tile of every active line animates.
    if (keepCheck && indexRandom >= 0) {
        // The animation lasts as long as the highlight sequence below: with 3 winning lines, 4
        // repeats of 0.5 seconds, so 2 seconds.
        for (int L = 0; L < lanes && L < PayData::lineCount; ++L)
            for (int c = 0; c < 5; ++c) {
                Tile* t = tileAt(c, PayData::line[L][c]);
                if (t && (t->GetTileType() == indexRandom || t->GetTileType() == wildIndex))
                    t->ShowChoice(float(W + 1) * 0.5f);
            }
    }

    // 5. The bet was charged when the spin started; a free spin is used up now.
    if (played.free && totalFreeSpins > 0) {
        --totalFreeSpins;
        SetFreeSpins(totalFreeSpins);
        if (totalFreeSpins == 0) {
            DisplayFreeSpins(false);
            showTotalWin = true;
        }
    }

    // 6. Pay the lines; a losing spin records its 0, so every spin shows as paid once.
    SetWin(payout.lineWin);
    changeMoney(payout.lineWin, played.free ? MoneyReason::FreeSpinWin : MoneyReason::LineWin,
                played.id);
    // Set only after the line win is booked. From here a further FindMatch without a new Spin
    // opens, and charges, a spin of its own.
    spin_.settled = true;
    setState(MachineState::Presenting);

    // 7. Line presentation.
    if (W >= 1) {
        isHighlight = true;
        if (keepCheck) {
            RepeatAction(
                0.5f, W + 1, [this] { DisplayHighlight(0, 2, true); }, {},
                [this] { ClearHighlight(false); }, -1);
        } else {
            DelayAction(1, [this, W] {
                for (int i = 0; i < W; ++i) DisplayHighlight(0, 2, false);
                if (auto* s = cashSound.get()) s->play();
                DelayAction(PayData::timeShowChoise, [this] { ClearHighlight(false); });
            });
        }
    }

    // 8.
    DelayAction(1, [this] {
        isInput = true;
        endPresenting();
    });
    // Seconds the next automatic spin waits for the presentation. A winning line with one booster
    // panel and five wilds makes 1 + 4 + 2, plus timeShowChoise for the line.
    double w = 1.0;

    // 9. Scatters.
    const bool series = payout.freeSpinsAwarded > 0 || scatterAwarded_;
    if (payout.scatterPays) {
        // The label shows the sum while the balance gets only the scatter part, because the line
        // win is already booked: 500 on lines and 2,000 for scatters show 2,500 but add 2,000
        // here.
        SetWin(payout.scatterPay + lastWin);
        changeMoney(payout.scatterPay, MoneyReason::Scatter, played.id);
    } else if (series) {
        if (payout.freeSpinsAwarded > 0) {
            totalFreeSpins += payout.freeSpinsAwarded;
            FXRandom();
            SetFreeSpins(totalFreeSpins);
        }
        scatterChoiseCorotine.stop();
        scatterChoiseCorotine = DelayAction(1, [this, baseX, baseY] {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 5; ++c) {
                    if (baseX + c >= int(lineList.size()) || !lineList[baseX + c]) continue;
                    Tile* t = lineList[baseX + c]->items[baseY + r];
                    if (t->GetTileType() == scatterIndex) t->ShowChoice(PayData::timeShowChoise);
                }
        });
    }

    // What is left of a free-spin series outlives a quit from here on.
    storeSeries();

    // 10. Booster.
    if (boosters >= 1) {
        for (const auto& b : table.settingBonus) {
            if (b.tyleStyle != TyleStyle::Other || !b.bonusObj) continue;
            PrepareBooster(b.bonusObj->transform(), boosterRow, boosterReel);
            FXBooster(b.bonusObj->transform());
            w += 4;
        }
    }

    // 11. Bonus: three or more open the prize wheel.
    if (CheckBonus(totalBonus)) setState(MachineState::BonusWheel);
    showChoiseCorotine.stop();
    // Runs in two stages under one handle: after a second the bonus tiles and sound play, and two
    // seconds later the wheel opens. The inner action replaces the handle, so a stop reaches
    // whichever stage is pending. In between, inBonus keeps the spin button disabled.
    showChoiseCorotine = DelayAction(1, [this, totalBonus, baseX, baseY] {
        if (totalBonus < 3) return;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) {
                if (baseX + c >= int(lineList.size()) || !lineList[baseX + c]) continue;
                Tile* t = lineList[baseX + c]->items[baseY + r];
                if (t->GetTileType() == bonusIndex) t->ShowChoice(PayData::timeShowChoise);
            }
        playAtCamera(SoundBonus(TyleStyle::Bonus));
        inBonus = true;
        showChoiseCorotine = DelayAction(2, [this] {
            for (const auto& b : payTable().settingBonus) {
                if (b.tyleStyle != TyleStyle::Bonus || !b.bonusObj) continue;
                autoSpinCorotine.stop();
                fire(mainGame, "Hide");
                links::openWheel();
                inBonus = false;
                break;
            }
        });
    });

    // 12. Big win.
    bool bigWin = paid > 0 && !fiveWild && lastWin > totalBet && lastWin >= 10000000;
    // While free spins remain, including any just awarded, a big win is not announced by itself;
    // the end of a series sets showTotalWin instead. When this is true, no automatic spin is
    // scheduled below.
    bool display = showTotalWin || (totalFreeSpins == 0 && bigWin);
    if (display) {
        w += 5;
        bigWinCorotine.stop();
        bigWinCorotine = DelayAction(1, [this] { BigWin(); });
    }

    // 13. Five wilds on a line: the shared jackpot.
    if (fiveWild) {
        FXJackpot();
        // lastWin now holds line and scatter pay together. It has to be final here, because the
        // pot is later added to this figure for the win label.
        claimJackpot(played.id, lastWin);
        w += 2;
    }

    // 14.
    if (W >= 1) w += PayData::timeShowChoise;
    // Gives the scatter animation its time when nothing else has lengthened the wait.
    if (series && w <= 1) w += PayData::timeShowChoise;

    // 15. The next spin.
    if (!display) {
        // A spin with nothing to present goes on at once, apart from AutoSpin's own second. Bonus
        // symbols do not count here, since scheduleAutoSpin checks them itself.
        double wait = (lastWin == 0 && !series && boosters == 0) ? 0 : w;
        scheduleAutoSpin(wait, totalBonus);
    }
    // Cleared only now because both the payout and the scatter step above depend on it.
    scatterAwarded_ = false;
}

// The pause before the next spin is wait plus the second AutoSpin adds. When the prize wheel is
// due, nothing follows from here; closing a panel through CloseBonus calls AutoSpin again.
void SlotMachine::scheduleAutoSpin(double wait, int bonusCount) {
    autoSpinCorotine.stop();
    autoSpinCorotine = DelayAction(float(wait), [this, bonusCount] {
        if (!CheckBonus(bonusCount)) AutoSpin();
    });
}

}  // namespace tarvolo::slots
