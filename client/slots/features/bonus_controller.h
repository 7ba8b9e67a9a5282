#pragma once
// The chest pick game: the player opens chests one at a time; each holds a
// prize of slot money (three in four do) or is empty. The game ends at the
// first empty chest or when every chest is open, shows the sum as the win and
// gives the screen back to the slot machine three seconds later.
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/media/audio.h"

namespace tarvolo::slots {

class BonusController : public engine::Component {
  public:
    static BonusController* Instance;

    // Folders of the opened-chest sequences.
    static constexpr const char* kHaveFolder = "Chest/Have";
    static constexpr const char* kEmptyFolder = "Chest/Empty";
    // A draw below this is an empty chest.
    static constexpr double kEmptyOdds = 0.25;
    static constexpr double kCloseDelay = 3.0;

    // One chest; its parent holds all chests of the panel.
    engine::Ref<engine::GameObject> itemBonus;
    // [0] plays for a prize, [1] for an empty chest.
    std::vector<engine::AudioClipPtr> clipTreasure;
    // Picks still open; -1 once the game has ended.
    int count = 0;
    double totalBonus = 0;

    // Arms the panel: every chest closed, clickable and wired to the pick handler.
    void UpdateData();
    // Opens a chest holding `bonus` (0 = empty); ignored once the game has ended.
    void OnSelected(engine::GameObject& obj, int bonus);
    // Waits dTime seconds, then calls back once.
    engine::RoutineHandle DelayAction(float dTime, std::function<void()> callback);
    // The pick handler a chest's button runs: draws its content and opens it.
    void Pick(engine::GameObject& chest);

    void awake() override;
    void onDestroy() override;

  private:
    void closeGame();
};

}  // namespace tarvolo::slots
