#pragma once
// The one state of a slot machine and the controls that ask it before acting.
#include <string_view>

namespace tarvolo::slots {

enum class MachineState {
    Idle,        // waiting for the player; every control works
    Spinning,    // the reels turn; the spin's bet is charged and fixed
    Evaluating,  // the window has stopped and is being settled
    Presenting,  // settled; the win is shown before input returns
    FreeSpins,   // between the spins of a free-spin series (they start by themselves)
    BonusWheel,  // the prize wheel is pending or open
    Risk,        // the risk card game is open
};

enum class SlotControl { Spin, Bet, Lines, MaxBet, Auto, Risk, PayTable, Ranking, Back };

std::string_view stateName(MachineState state);

}  // namespace tarvolo::slots
