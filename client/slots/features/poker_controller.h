#pragma once
// The risk card game: the player stakes the last slot win on the colour (×2)
// or the suit (×4) of a card drawn at random; a wrong guess takes the win back.
// The last five cards drawn stay in a row across games.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/media/audio.h"
#include "engine/media/texture.h"
#include "engine/ui/ui.h"

namespace tarvolo::slots {

enum class PokerType : int { Diamonds = 0, Hearts = 1, Spade = 2, Clubs = 3 };

// One card face.
struct Poker {
    PokerType pokerType = PokerType::Diamonds;
    engine::SpritePtr sprite;
};

// The card template's picture.
class ItemPoker : public engine::Cloneable<ItemPoker> {
  public:
    engine::Ref<engine::Image> image;
    // Shows a sprite on the card (the face-down back or a face).
    void UpdateData(const engine::SpritePtr& sp);
    void onCloned(const engine::CloneMap& map) override { image = map.remap(image); }
};

class PokerController : public engine::Component {
  public:
    // Cards the row shows at most.
    static constexpr int kRowLength = 5;
    // Draws after which a winning streak collects by itself.
    static constexpr int kMaxDraws = 6;

    std::string pokerPath = "Cards/";
    engine::SpritePtr faceDown;
    std::vector<Poker> pokers;
    engine::Ref<engine::GameObject> startPos;
    engine::Ref<engine::GameObject> endPos;
    engine::Ref<engine::GameObject> itemPoker;
    std::vector<engine::Ref<engine::GameObject>> cards;
    std::vector<engine::Ref<engine::GameObject>> points;
    std::vector<engine::AudioClipPtr> audioClips;
    bool allowBet = true;
    std::string typeBet;
    engine::Ref<engine::GameObject> curP;
    // The stake: what collecting adds to the slot money.
    double lastWin = 0;
    int riskTimes = 0;

    // The multiplier a guess wins on a card of this suit: 2 or 4, 0 when wrong,
    // -1 for a text that is no guess at all.
    static int Payout(const std::string& guess, PokerType card);
    // The suit a card picture's name stands for ("Hearts_Q" → Hearts; none → Diamonds).
    static PokerType TypeFromName(const std::string& name);

    // A guess from one of the six buttons; ignored while a card is being drawn.
    void BetPoker(const std::string& type);
    // The collect button: pays the stake and closes the panel. Ignored while a
    // card is being drawn, until that draw has been judged.
    void Close();
    // Leaving the game: collects the stake as it stands; a card still being drawn
    // is not judged (its guess is void).
    void collectNow();
    // True from a guess until its card has been judged.
    bool isDrawing() const { return drawing_; }

    // Loads the card faces and the back from pokerPath.
    void awake() override;
    void start() override;

  private:
    engine::Routine draw();
    void shiftRow();
    void Win(int m);
    void Lose();
    void collect();
    bool drawing_ = false;
    engine::RoutineHandle drawHandle_;
};

}  // namespace tarvolo::slots
