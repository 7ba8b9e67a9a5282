#pragma once
// One row of the ranking board (and the player's own row): the record's texts, its
// avatar (built in, or downloaded from the ranking server), the leader's frame and,
// on the player's own row, the name-editing box.
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"
#include "slots/ranking/user_rank.h"

namespace tarvolo::slots {

class ItemRank : public engine::Cloneable<ItemRank> {
  public:
    engine::Ref<engine::Text> Name, EXP, Rank, Level, Credit;
    engine::Ref<engine::Image> Avatar;
    engine::Ref<engine::GameObject> frameFire;   // shown for the leader; optional
    engine::Ref<engine::GameObject> updateObj;   // the name-editing box; optional
    engine::Ref<engine::InputField> textUpdate;  // its input field; optional

    // The URL of the last avatar download started ("" when none), for tests and logs.
    std::string lastAvatarUrl;

    // Fills the row from a board record.
    void UpdateData(const UserRank& rank);
    // Takes the edited name: stores it as "playerName" and asks for the board again.
    void SaveUpdate();
    // Shows the name box with the current name.
    void EditName();
    // Downloads an uploaded avatar picture into the row's image.
    void GetAvatar(const std::string& avatar);

    // A board figure as the narrow column shows it: "180,000" whole up to six digits, then
    // "7.2M", "124B", "3T" (rounded down; the culture's separators); text that is no
    // whole number stays as it is.
    static std::string boardFigure(const std::string& raw);

    void onCloned(const engine::CloneMap& map) override;
};

}  // namespace tarvolo::slots
