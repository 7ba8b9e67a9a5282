#pragma once
// The slot machine of one slot scene. One class, many concerns; each concern's
// member functions live in their own source file:
//   slot_machine_reels.cpp        reels and tiles: building, spinning, stepping
//   slot_machine_result.cpp       result control: allowances, corrections
//   slot_machine_evaluation.cpp   win evaluation and payment
//   slot_machine_bets.cpp         bets, lines, money, automatic play, start-up
//   slot_machine_presentation.cpp winning lines, big win, free-spin card, booster, jackpot effect
//   slot_machine_jackpot.cpp      the shared-jackpot exchange and the ranking buttons
//   slot_machine_features.cpp     the bridges to the feature panels (risk, bonus, levels)
//   slot_machine_money.cpp        the machine's state, control gating, the ledger and spin
//   settlement
// Everything runs on the engine's main thread; timers are routines of this component.
#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/media/texture.h"
#include "engine/ui/ui.h"
#include "slots/machine_state.h"
#include "slots/pay_data.h"
#include "slots/pay_table.h"
#include "slots/ranking/jackpot_claims.h"
#include "slots/slot_ledger.h"
#include "slots/spin_outcome.h"
#include "slots/tyle_style.h"
#include "slots/win_evaluation.h"

namespace tarvolo::slots {

class Tile;
class Line;
class HighlightLine;

class SlotMachine : public engine::Component {
  public:
    static SlotMachine* Instance;
    SlotMachine();
    ~SlotMachine() override;

    // ---------------------------------------------------------------- identity
    // Names this game's pot and ranking board ("Game", "Game2", "Game3").
    std::string gameID = "Game";

    // ------------------------------------------------------- reels (reels.cpp)
    engine::Ref<engine::GameObject>
        cellItemPrefab;                            // carries a Tile, children "Shape" and "Choice"
    engine::Ref<engine::GameObject> realPartical;  // the anticipation effect
    glm::vec3 cellSize{1.6f, 1.4f, 1.0f};
    glm::vec3 cellScale{1.4f, 1.0f, 1.4f};
    int totalLine = 5;
    int totalCell = 7;
    std::vector<engine::Transform*> lines;
    std::vector<Line*> lineList;
    std::vector<engine::Ref<engine::GameObject>> objsc;
    std::vector<bool> wassc;
    engine::Ref<engine::AudioSource> spinSound;
    engine::Ref<engine::AudioSource> stopSound;
    engine::Ref<engine::AudioSource> anticipationSound;
    bool isInput = true;
    bool wasHearWild = false;

    // Builds the reels once (start-up).
    void InitArena();
    // Starts the reels of one spin.
    void DoRoll();
    // The step scheduler: `count` steps dTime apart, the first at once; see the reels source.
    engine::RoutineHandle RepeatAction(float dTime, int count, std::function<void()> callback1,
                                       std::function<void()> callback2,
                                       std::function<void()> callback3, int col);
    // Waits dTime seconds, then calls back once.
    engine::RoutineHandle DelayAction(float dTime, std::function<void()> callback);
    // Removes all line highlights and returns every tile to its still image.
    void ClearChoice();

    // ------------------------------------------------ result control (result.cpp)
    bool allowWild = false;
    bool allowScatter = false;
    bool allow2Scatter = false;
    bool allowBonus = false;
    bool allowOther = false;
    bool allowWin = false;
    int totalSpin = 0;  // -1: spins are not counted (first-play table)
    int sScatter = 0;
    int sOther = 0;
    std::vector<Tile*> result;
    int indexRandom = -1;
    float timeCounter = 0;
    int totalFreeSpins = 0;
    std::vector<engine::AudioClipPtr> soundScatter;
    int scatterIndex = -1, wildIndex = -1, bonusIndex = -1, otherIndex = -1;
    int totalSymbols = 0;

    // Draws this spin's allowances from the tier of totalSpin.
    void RandomStateResult();
    // A symbol id drawn uniformly among the Normal symbols (-1 when there is none).
    int RandomType();
    // Enforces the allowances on the window tiles (cells 2, 3, 4) of a stopping reel.
    void ChangeResult(int column, std::vector<Tile*> tiles);
    // The symbols as the outcome computation sees them: the pay table's list with
    // the special kinds this machine recorded at start-up.
    SymbolSet outcomeSymbols() const;

    // --------------------------------------------- win evaluation (evaluation.cpp)
    int lanes = 25;
    int betIndex = 0;
    double bet = 1;
    double totalBet = 25;
    double money = 10000;
    double tweenMoney = 0;
    double lastWin = 0;
    double totalFeeWin = 0;
    bool showTotalWin = false;
    bool keepCheck = false;
    std::vector<int> bingoList, typeList, countList;
    bool isHighlight = false;
    bool inBonus = false;
    bool inRisk = false;
    std::vector<engine::Ref<engine::Button>> disableWhenSpin;
    engine::RoutineHandle autoSpinCorotine;
    engine::RoutineHandle showChoiseCorotine;     // pending bonus display
    engine::RoutineHandle scatterChoiseCorotine;  // pending scatter display
    engine::RoutineHandle bigWinCorotine;         // pending big-win counter
    // The bonus count of the evaluation whose follow-ups are pending.
    int evaluationBonus = 0;

    // Random-symbol expansion, then FindMatch(0, 2).
    void ChangeColumn(std::vector<Tile*> tiles);
    // The shortest paying run length of a symbol (3 when none pays).
    int GetColumn(int index) const;
    // Evaluates and pays the window; schedules presentation and the next spin.
    void FindMatch(int baseX, int baseY);
    // True for three or more bonus symbols when a Bonus feature with its object exists.
    bool CheckBonus(int bonus) const;
    // The event sound of the first symbol of a kind, or null.
    engine::AudioClipPtr SoundBonus(TyleStyle style) const;
    // The tile at window row r (0..2) of reel c (0..4).
    Tile* windowTile(int reel, int row) const;

    // ------------------------------------- bets, money, automatic play (bets.cpp)
    bool isAuto = false;
    engine::RoutineHandle waitHolder;
    std::vector<engine::SpritePtr> background;
    engine::Ref<engine::Image> BG;
    int lastBG = -1;

    engine::Ref<engine::GameObject> mainGame;  // with an Animator ("Show", "Hide")
    engine::Ref<engine::GameObject> butSpin;
    engine::Ref<engine::GameObject> butAutoSpin;
    engine::Ref<engine::GameObject> butRisk;          // optional
    engine::Ref<engine::GameObject> fxImage;          // GifImage caption of the jackpot
    engine::Ref<engine::GameObject> freeSpinsObject;  // optional, with an Animator
    engine::Ref<engine::GameObject> specialOffer;     // with an Animator
    engine::Ref<engine::GameObject> animWin;          // with an Animator
    engine::Ref<engine::GameObject> cardRandom;       // three children (see presentation)
    engine::Ref<engine::GameObject> fxCoin;           // carries the CoinFly burst
    engine::Ref<engine::GameObject> riskBackground;   // optional
    engine::Ref<engine::GameObject> ranking;          // the ranking panel (Animator), optional

    engine::Ref<engine::Text> moneyLabel, lineBetLabel, betLabel, lineLabel, winLabel, winLabelShow,
        freeSpinsLabel;
    engine::Ref<engine::AudioSource> clickSound;

    // Level display (filled by LevelUpdate).
    engine::Ref<engine::Text> LevelName, LevelProcess;
    engine::Ref<engine::Image> processLevel;

    // SetFreeSpins(0), DisplayFreeSpins(false), SetLine(), SetMoney(money), SetWin(0).
    void InitLabels();
    void PlusLine();
    void MinusLine();
    void AutoLine();
    void SetLine();
    void PlusBet();
    void MinusBet();
    void AutoBet();
    void SetBet();
    // Shows and stores a balance (counting up when it grew) and may open the offer.
    // Game code changes the balance through changeMoney, which calls this.
    void SetMoney(double val);
    // changeMoney(val, reason): the chest game and the risk game pay through this.
    void PlusMoney(double val, MoneyReason reason);

    // Coin burst and a 3 s count-up of the balance label by val.
    void TweenMoney(double val);
    // Shows a win and remembers it as lastWin; timedelay is not used.
    void SetWin(double val, float timedelay = 0);
    // Replays the win animation when a win is shown.
    void ShowWin();
    void SetFreeSpins(int val);
    // Opens or closes the free-spin display; closing ends the random symbol.
    void DisplayFreeSpins(bool isON);
    // Starts a spin when input is allowed and the balance covers it.
    void Spin();
    // The spin button's click: a spin unless automatic play is on.
    void DoSpin();
    void ToggleAuto();
    // After 1 s, spins again when automatic play is on or free spins remain.
    void AutoSpin();
    // The spin button pressed (true) or released (false): hold 2 s for automatic play.
    void OnSpinPress(bool isDown);
    void SpecialOffer();
    // Shows a random background different from the last; again every 180 s.
    void UpdateBackground();
    void ExitGame();

    // -------------------------------------------- presentation (presentation.cpp)
    engine::Ref<HighlightLine> highlightLine;
    std::vector<engine::Ref<engine::GameObject>> hightlines;
    int highlightCounter = 0;
    engine::Ref<engine::AudioSource> cashSound;
    engine::Ref<engine::Animator> bigWinAnim;
    engine::Ref<engine::Text> bigWinLabel;
    double bigWinValue = 0;
    std::vector<engine::SpritePtr> spritesRandom;
    std::vector<engine::AudioClipPtr> soundRandom;
    std::vector<engine::Ref<engine::GameObject>> effectWin;  // [0]: the jackpot particle burst
    std::vector<std::string> pathTextWin;                    // [4]: the jackpot caption folder
    // Colour of each pay line's drawing (scene configuration); empty keeps the master line's.
    std::vector<engine::Color> lineColors;
    // Booster start cell: true = the centre cell of the grid, false = the cell of the landed
    // symbol.
    bool boosterFromCentre = true;

    // Shows the next winning line: alone (single) or added to the others.
    void DisplayHighlight(int baseX, int baseY, bool isSingle);
    // Hides every winning line.
    void ClearHighlight(bool isSingle);
    // The free-spin announcement (and the random-symbol draw of a new series).
    engine::RoutineHandle FXRandom();
    // The two-minute booster on its display object.
    engine::RoutineHandle FXBooster(engine::Transform& boster);
    // Places the booster effect on the grid cell before FXBooster runs.
    void PrepareBooster(engine::Transform& boster, int row, int reel);
    // Counts the big win up and continues play when it ends.
    void BigWin();
    // The five-wild effect: fairy attack, particle burst, jackpot caption.
    void FXJackpot();

    // ---------------------------------------------------- jackpot (jackpot.cpp)
    double jackpot = 0;
    engine::Ref<engine::Text> labelJackpot;
    // Where the ranking server lives ("http://127.0.0.1:8080/"); a setting.
    std::string rankingBaseUrl;

    // What a spin feeds the pot (and the experience): a tenth of the total bet in
    // single precision, truncated (25 -> 2, 100 -> 10).
    static int jackpotShare(double totalBet);
    // Posts to the pot (add, and win it when isjp) and shows the pot.
    engine::RoutineHandle SendJackpot(int addjp, bool isjp);
    // The largest pot a reply may name; anything above is refused as no pot.
    static constexpr double kMaxPot = 1e15;
    // The pot a reply names: a finite whole number from 0 to kMaxPot, else nullopt.
    static std::optional<double> potFromReply(const std::string& reply);

    void ApplyJackpotReply(const std::string& reply, bool isjp);
    void GetRank();
    void CloseRank();

    // ------------------------------------------------- features (features.cpp)
    // Closes the feature panel of a kind (Bonus: the pick game, Wild: the risk game).
    void CloseBonus(TyleStyle style);
    // The risk button: opens the risk card game over the main game.
    void OpenRisk();
    // Gains experience and refreshes the level labels.
    void LevelUpdate(int exp);

    // ------------------------------------------------ randomness (bets.cpp)
    // Slot outcomes: the "slots" stream. Uniform in [0, 1].
    double RandomValue();
    // Slot outcomes: uniform integer in [minInclusive, maxExclusive).
    int RandomRange(int minInclusive, int maxExclusive);
    // Slot outcomes: uniform float in [min, max].
    float RandomRange(float min, float max);
    // Cosmetic draws (background, effects): the "cosmetic" stream, [minInclusive, maxExclusive).
    int CosmeticRange(int minInclusive, int maxExclusive);

    // ------------------------------- state, gating, ledger, settlement (money.cpp)
    // What a started spin was charged at; fixed when it starts.
    struct SpinRecord {
        std::int64_t id = 0;
        double bet = 0;       // line bet
        int lanes = 0;        // active lines
        double totalBet = 0;  // bet x lanes
        bool free = false;    // a free spin: charged nothing
        bool settled = true;  // paid (or never started)
    };
    SlotLedger ledger;
    engine::Ref<engine::Button> butMaxBet, butAuto, butPayTable, butRanking, butBack;

    MachineState state() const { return state_; }
    // True when the control may act now (buttons show it: greyed otherwise).
    bool allows(SlotControl control) const;
    // The one way the balance changes: whole coins, never below 0, recorded with its reason.
    void changeMoney(double amount, MoneyReason reason, std::int64_t spin = 0);
    // The spin in flight, or the last one settled.
    const SpinRecord& currentSpin() const { return spin_; }
    // The AUTO button: switches to automatic play (the stop button shows) when allowed.
    void StartAuto();
    // Sets the bet to the highest step the balance covers (the MAX BET button).
    void MaxBet();
    // Back to the lobby, when no spin or feature is open.
    void Back();
    // The lowest line bet: with less, no paid spin can start.
    static double lowestLineBet();
    // True when the player cannot afford any spin and none is open, free or pending.
    bool needsRefill() const;
    // Seconds until the free refill is due (0: now).
    std::int64_t refillSecondsLeft() const;
    // The offer's TAKE button: adds the free refill when the player needs it and it is
    // due; false (nothing changes) otherwise.
    bool TakeRefill();
    // The prize wheel's panel was closed: play goes on.
    void onWheelClosed();
    // Credits a prize of the wheel inside this scene to the slot balance.
    void creditWheelPrize(std::int64_t prize);
    // Told when a jackpot claim of this machine's game has been paid (the pot, above 0),
    // so the screen can say so; set by the scene.
    std::function<void(double pot)> onJackpotPaid;
    // Finishes an open spin at once (leaving the scene or quitting): the reels
    // stop where they are, the window is settled and paid; an open risk game collects.
    void settleNow();

    void awake() override;
    void start() override;
    void lateUpdate() override;
    void onDestroy() override;
    void onApplicationQuit() override;

    // Test and bench hooks: how many spins were started and evaluated.
    long long spinsStarted = 0;
    long long spinsEvaluated = 0;

  private:
    engine::Routine repeatRoutine(float dTime, int count, std::function<void()> callback1,
                                  std::function<void()> callback2, std::function<void()> callback3,
                                  int col);
    engine::Routine changeColumnRoutine(std::vector<Tile*> tiles);
    engine::Routine fxRandomRoutine();
    engine::Routine fxBoosterRoutine(engine::Transform* boster);
    engine::Routine sendJackpotRoutine(int addjp, bool isjp);
    engine::Routine claimRoutine(JackpotClaim claim);
    // The ranking server's base address, "" when there is none to ask.
    std::string jackpotBase() const;
    // Stores a claim on the pot for a five-wild spin, then sends it until answered.
    void claimJackpot(std::int64_t spin, double spinWin);
    // Sends the claims a previous scene or run left unanswered.
    void resumeJackpotClaims();
    // The server's answer to a claim: pays the pot once and forgets the claim.
    void answerJackpotClaim(const std::string& claimId, double pot);
    void payJackpot(double pot, std::int64_t spin);
    void showJackpot();
    engine::Routine waitHolderRoutine();
    engine::Routine backgroundRoutine();
    void setButtonsUsable(bool usable);
    // Opens the ledger, reconciles it with the stored balance and voids a spin the app died in.
    void openLedger();
    // Starts the record of a spin at the bet in force and charges it (a free spin: nothing).
    void openSpin();
    // Leaves Presenting once input is back.
    void endPresenting();
    void refreshControls();
    // Moves to a state and shows at once which controls it allows.
    void setState(MachineState next);
    MachineState state_ = MachineState::Idle;
    SpinRecord spin_;
    std::int64_t lastSpinId_ = 0;
    int reelsStopped_ = 0;
    bool settlingNow_ = false;
    // Reels already asked for their anticipation steps in this spin.
    std::vector<bool> anticipated_;
    engine::RoutineHandle evaluationRoutine_;
    // The free-spin series of this spin's scatters was awarded (random-symbol
    // mode awards it before the expansion; evaluation then does not again).
    bool scatterAwarded_ = false;
    // The last five-wild spin's claim on the pot awaits its answer (no risk game on
    // that spin's win meanwhile).
    bool jackpotPending_ = false;
    std::int64_t jackpotSpin_ = 0;
    double jackpotSpinWin_ = 0;
    // The random-symbol expansion of the window without its waits (settling at once).
    void expandRandomSymbol(const std::vector<Tile*>& tiles);
    // The window's symbols, reel by reel (-1 where a tile is missing).
    static Window windowOf(const std::vector<Tile*>& tiles);

    void scheduleAutoSpin(double wait, int bonusCount);
    // The stored preference that keeps this game's started free-spin series.
    std::string seriesKey() const;
    // Stores what is left of the free-spin series (clears it when none is left) and saves.
    void storeSeries();
    // Takes up the series stored by an earlier scene or run; false when there is none.
    bool resumeSeries();
    void fire(const engine::Ref<engine::GameObject>& object, const std::string& trigger);
    PayTable& payTable() const;
    std::vector<engine::RoutineHandle> repeats_;
    engine::RoutineHandle backgroundHandle_;
    std::uint64_t moneyTweenId_ = 0;
};

}  // namespace tarvolo::slots
