// A started free-spin series outlives the scene and the app: what is left of it
// (spins, the bet and lines it plays at, its collected win, its random symbol) is
// stored after every spin that changes it and resumed when the game starts again.
#include <charconv>
#include <cmath>
#include <sstream>

#include "engine/core/log.h"
#include "engine/media/animator.h"
#include "slots/slot_feature_links.h"
#include "slots/slot_machine.h"
#include "slots/slot_prefs.h"

namespace tarvolo::slots {

namespace {
// Generous bounds: a stored line past them is damaged, not a series.
constexpr int kMostStoredFreeSpins = 10000;
}  // namespace

std::string SlotMachine::seriesKey() const { return "freeSpinSeries" + gameID; }

void SlotMachine::storeSeries() {
    if (totalFreeSpins <= 0) {
        if (!prefs::getString(seriesKey(), "").empty()) {
            prefs::setString(seriesKey(), "");
            prefs::save();
        }
        return;
    }
    std::ostringstream line;
    line << totalFreeSpins << ' ' << betIndex << ' ' << lanes << ' '
         << std::int64_t(std::floor(totalFeeWin)) << ' ' << indexRandom;
    prefs::setString(seriesKey(), line.str());
    prefs::save();
}

bool SlotMachine::resumeSeries() {
    const std::string text = prefs::getString(seriesKey(), "");
    if (text.empty()) return false;
    std::istringstream in(text);
    int left = 0, storedBet = 0, storedLanes = 0, symbol = -1;
    std::int64_t won = 0;
    std::string rest;
    const bool read =
        bool(in >> left >> storedBet >> storedLanes >> won >> symbol) && !(in >> rest);
    const bool sound =
        read && left > 0 && left <= kMostStoredFreeSpins && storedBet >= 0 &&
        storedBet < PayData::betCount && storedLanes >= 1 && storedLanes <= PayData::lineCount &&
        won >= 0 && symbol >= -1 && symbol < totalSymbols &&
        (symbol == -1 || payTable().settingPays[size_t(symbol)].tyleStyle == TyleStyle::Normal);
    if (!sound) {
        engine::logError("SlotMachine: the stored free-spin series \"" + text.substr(0, 60) +
                         "\" does not read; it is dropped");
        prefs::setString(seriesKey(), "");
        prefs::save();
        return false;
    }
    totalFreeSpins = left;
    betIndex = storedBet;
    lanes = storedLanes;
    totalFeeWin = double(won);
    indexRandom = symbol;
    SetLine();
    SetFreeSpins(totalFreeSpins);
    // The series' card waits in its corner with the series' symbol, as it was left.
    engine::GameObject* cards = cardRandom.get();
    if (cards && cards->childCount() > 2 && indexRandom >= 0) {
        engine::GameObject& card = cards->child(1);
        if (auto* img = card.getComponent<engine::Image>())
            img->sprite = payTable().settingPays[size_t(indexRandom)].sprite;
        card.transform().setPosition(cards->child(2).transform().position());
        card.setActive(true);
        if (auto* a = card.getComponent<engine::Animator>()) a->setTrigger("Open");
        links::setFloating(card, true);
    }
    DisplayFreeSpins(true);
    setState(MachineState::FreeSpins);
    return true;
}

}  // namespace tarvolo::slots
