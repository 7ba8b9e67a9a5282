// Result control: the allowances of a spin and their enforcement on every
// stopping reel. Symbols are drawn freely while the reels scroll; what a spin
// may show is decided here, one reel at a time, as the reels stop.
#include <algorithm>

#include "engine/media/audio.h"
#include "engine/media/renderers.h"
#include "slots/slot_machine.h"
#include "slots/slot_random.h"
#include "slots/spin_outcome.h"
#include "slots/tile.h"

namespace tarvolo::slots {

// Draws one random value per spin and turns it into the allowances that ChangeResult applies to
// all reels. It has to run before the first reel stops, because it also clears the counts that
// build up from reel to reel.
void SlotMachine::RandomStateResult() {
    SpinAllowances a =
        allowancesFor(float(RandomValue()), totalSpin, timeCounter > 0, totalFreeSpins);
    allowWild = a.wild;
    allowScatter = a.scatter;
    allow2Scatter = a.twoScatter;
    allowBonus = a.bonus;
    allowOther = a.other;
    allowWin = a.win;
    sScatter = 0;
    sOther = 0;
}

SymbolSet SlotMachine::outcomeSymbols() const {
    SymbolSet s = SymbolSet::fromPays(payTable().settingPays);
    // The machine's own record of the special kinds (start-up) is the one in force.
    s.totalSymbols = totalSymbols;
    s.scatter = scatterIndex;
    s.wild = wildIndex;
    s.bonus = bonusIndex;
    s.other = otherIndex;
    return s;
}

// A free draw that ignores the allowances. It serves the free-spin card as well, while the limits
// are applied later, in ChangeResult.
int SlotMachine::RandomType() { return randomNormal(slotStream(kSlotsStream), outcomeSymbols()); }

void SlotMachine::ChangeResult(int column, std::vector<Tile*> tiles) {
    // Needs exactly the three visible tiles of one reel, and reels have to arrive in order from 0:
    // column 0 empties result, and each call judges its reel against those already in it. The
    // rules work on plain numbers in a ResultControl, which is filled from the members and copied
    // back afterwards.
    if (tiles.size() != 3) return;
    ResultControl control;
    control.allow = {allowWild, allowScatter, allow2Scatter, allowBonus, allowOther, allowWin};
    control.sScatter = sScatter;
    control.sOther = sOther;
    for (size_t i = 0; i < anticipated_.size() && i < control.anticipated.size(); ++i)
        control.anticipated[i] = anticipated_[i];
    if (column == 0) result.clear();
    for (Tile* t : result)
        if (control.resultSize < int(control.result.size()))
            control.result[control.resultSize++] = t->GetTileType();
    std::array<int, 3> symbols{tiles[0]->GetTileType(), tiles[1]->GetTileType(),
                               tiles[2]->GetTileType()};
    std::array<int, 3> before = symbols;
    ReelStopEvents events = control.changeResult(column, symbols, slotStream(kSlotsStream),
                                                 outcomeSymbols(), indexRandom, totalLine, wassc);
    sScatter = control.sScatter;
    sOther = control.sOther;
    anticipated_.assign(control.anticipated.begin(),
                        control.anticipated.begin() +
                            std::min<std::ptrdiff_t>(std::ptrdiff_t(control.anticipated.size()),
                                                     std::max(totalLine, 0)));
    // Only tiles whose symbol was replaced are touched; the others keep what they scrolled in
    // with.
    for (int k = 0; k < 3; ++k)
        if (symbols[k] != before[k]) tiles[k]->SetTileType(symbols[k]);
    // Added after the decision, so that the rules saw only the earlier reels. The final symbols
    // are then what the next reel and the evaluation read.
    for (Tile* t : tiles) result.push_back(t);

    for (int i = 0; i < events.scatterSoundCount; ++i) {
        if (soundScatter.empty()) break;
        // An index beyond the list plays the last sound: with 3 clips, index 4 becomes 2.
        int s = std::clamp(events.scatterSounds[i], 0, int(soundScatter.size()) - 1);
        if (!soundScatter[s]) continue;
        auto* cam = engine::Camera::main();
        glm::vec3 at = cam ? cam->transform().position() : glm::vec3(0);
        engine::AudioSource::playClipAtPoint(soundScatter[s], at, 1);
    }
    if (events.anticipationStops && column < int(objsc.size()))
        if (auto* fx = objsc[column].get()) fx->setActive(false);
    if (events.anticipation) {
        // Lights the effect on the reels still to stop; each one is switched off again when its
        // own stop reports it.
        for (int later = column + 1; later < totalLine && later < int(wassc.size()); ++later)
            if (later < int(objsc.size()))
                if (auto* fx = objsc[later].get()) fx->setActive(true);
        if (auto* a = anticipationSound.get())
            if (!a->isPlaying() && column != totalLine - 1) a->play();
    }
    // The last reel hands the window to evaluation.
    reelsStopped_ = column + 1;
    if (column == totalLine - 1) {
        if (auto* s = spinSound.get()) s->stop();
        if (auto* a = anticipationSound.get()) a->stop();
        // Leaves Spinning before the routine starts, so the evaluation begins with the state and
        // the buttons already changed.
        if (state_ == MachineState::Spinning) setState(MachineState::Evaluating);
        // Settling at once (leaving, quitting) evaluates without the routine's waits.
        if (!settlingNow_) evaluationRoutine_ = startRoutine(changeColumnRoutine(result));
    }
}

}  // namespace tarvolo::slots
