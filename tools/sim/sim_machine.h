#pragma once
// The fast path of a slot game: one machine in automatic play at a fixed bet,
// without scene, tiles, tweens or sounds, calling the outcome functions the
// scene calls (slots/spin_outcome.h, slots/win_evaluation.h) and drawing the
// same random numbers in the same order. Game time is kept in frames of the
// engine's fixed 60 fps clock, because the booster lasts two minutes of game
// time and decides the allowances of the spins that fall inside it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/device/random.h"
#include "slots/spin_outcome.h"
#include "slots/win_evaluation.h"

namespace tarvolo::sim {

using slots::SymbolSet;

// The game as the simulator plays it: its symbols and which features its scene has.
struct SimGame {
    std::string name;  // "Game", "Game2", "Game3"
    SymbolSet symbols;
    bool bonusFeature = true;    // three bonus symbols open the prize wheel
    bool boosterFeature = true;  // a booster symbol starts the two-minute booster
};

// Loads the game of a slot scene from its content file; error explains a refusal.
SimGame loadSimGame(const std::string& scene, std::string& error);

enum class Tier { FirstPlay, Beginner, Regular, AsPlayed };
const char* tierName(Tier t);
bool parseTier(const std::string& text, Tier& out);

// How the risk card game is played after a paid spin's win.
struct RiskStrategy {
    int colourGuesses = 0;  // 0: collect at once (the game is not played)
};

// One evaluated spin, as the machine settled it.
struct SpinRecord {
    bool paid = false;  // charged the bet (not a free spin)
    int tierTable = 0;  // 0 first-play, 1 beginner, 2 regular: the table in force
    slots::SpinAllowances allow;
    slots::Window window{};  // the settled window (after a random-symbol expansion)
    slots::WindowEvaluation eval;
    bool expanded = false;
    int indexRandom = -1;  // the random symbol in force when evaluated
    double lineWin = 0, scatterPay = 0, jackpot = 0, risk = 0;
    int freeSpinsAwarded = 0;  // both awards, the expansion's and the evaluation's
    bool bonusTriggered = false;
    bool boosterStarted = false;
    int freeSpinsLeft = 0;
    double balance = 0;
    long long frame = 0;  // the frame the window was evaluated in
};

class SimMachine {
  public:
    struct Options {
        int lanes = 9;
        int betIndex = 0;
        int totalSpin = 0;         // -1: first-play table forever
        bool pinBeginner = false;  // keep the beginner table (the count never passes 100)
        double balance = 0;
        RiskStrategy risk;
        // The shared pot this player wins on a five-wild line; every spin feeds a
        // tenth of its bet to it. false: the pot reads 0, as without a server.
        bool soloPot = true;
        double potStart = 0;
    };

    SimMachine(const SimGame& game, engine::RandomSource& rng, Options options);

    // Draws the start-up fill of the reels, as the scene's arena does (35 draws).
    void startLikeScene();
    // Plays the next spin to its evaluation and settles it.
    SpinRecord spin();
    // A new player: spin count back to the options', no booster, no series.
    void newPlayer();

    int freeSpinsLeft() const { return totalFreeSpins_; }
    double totalBet() const { return totalBet_; }
    double bet() const { return bet_; }
    // The frame of the engine's clock at which the next spin starts.
    long long frame() const { return nextSpinFrame_; }
    void setFrame(long long frame) { nextSpinFrame_ = frame; }
    double pot() const { return pot_; }

  private:
    void drawSeriesSymbol();
    double playRisk(double win, long long& frame);

    const SimGame& game_;
    engine::RandomSource& rng_;
    Options options_;
    double bet_ = 0, totalBet_ = 0;
    double money_ = 0, lastWin_ = 0;
    int totalSpin_ = 0;
    int totalFreeSpins_ = 0;
    int indexRandom_ = -1;
    bool showTotalWin_ = false;
    long long nextSpinFrame_ = 0;
    long long boosterEndFrame_ = -1;  // the booster runs for spins before this frame
    double pot_ = 0;
    std::array<std::array<int, 7>, 5> cells_{};
    std::vector<bool> wassc_;
};

}  // namespace tarvolo::sim
