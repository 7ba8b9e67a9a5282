#pragma once
// The ranking panel of the slot screen: reports the player to the ranking server
// ("SLOTs/PHP/Control.php") and shows the board it sends back, lets the player pick
// a built-in avatar or upload an own picture ("SLOTs/PHP/uploadPNG.php").
//
// The player's standing comes from the stored preferences: "playerName" (default
// "PLAYER"), "playerEXP", "playerLevel", "mm" and "playerAvatar" (default "-1": never
// chosen). Every post ends with the device's secret (device_secret.h).
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/media/texture.h"
#include "engine/net/picture.h"
#include "slots/ranking/user_rank.h"

namespace tarvolo::slots {

inline constexpr const char* kControlPath = "SLOTs/PHP/Control.php";
inline constexpr const char* kUploadPath = "SLOTs/PHP/uploadPNG.php";
inline constexpr const char* kAvatarsPath = "SLOTs/PHP/avatars/";

class RankingController : public engine::Component {
  public:
    static RankingController* Instance;

    engine::Ref<engine::GameObject> itemRank;  // row template; rows are copies under its parent
    engine::Ref<engine::GameObject> userRank;  // the player's own row (an ItemRank)
    engine::Ref<engine::GameObject>
        itemAvatar;                         // avatar button template, first child of its parent
    std::vector<engine::SpritePtr> avatar;  // the built-in avatars
    std::vector<UserRank> lstRank;          // the last board received
    // Over the empty board: what the player waits for, or why there is no board; optional.
    engine::Ref<engine::Text> status;

    static constexpr const char* kLoadingText = "Loading the ranking...";
    static constexpr const char* kFailedText =
        "The ranking could not be loaded.\nCheck your connection and open it again.";
    static constexpr const char* kEmptyText = "No one is on this board yet.\nSpin to be the first!";

    // Starts the post of `type` ("update" or "getrank").
    void GetData(const std::string& type);
    // Posts the player's standing; on "getrank" rebuilds the board from the reply.
    engine::RoutineHandle PostData(const std::string& type);
    // Chooses built-in avatar `index` (-1: a random one), stores it and asks for the board.
    void ChangeAvatar(int index);
    // Opens the picture picker for an own avatar.
    void SelectAvatar();
    // Loads the picture at `path` and uploads it, resized.
    engine::RoutineHandle LoadImage(const std::string& path);
    // Uploads the picture as the player's avatar; on "Done" the avatar becomes the device id.
    engine::RoutineHandle UploadPNG(const engine::net::Picture& tex);
    // The picture scaled bilinearly so that its shorter side is 128 pixels.
    static engine::net::Picture Resize(const engine::net::Picture& source);

    // The ranking server's base address ("http://host:port/"; "" when there is none).
    static std::string serverBase();
    // This slot game's name ("Game" without a slot machine).
    static std::string gameID();

    void awake() override;
    void start() override;
    void onDestroy() override;

  private:
    engine::Routine postDataRoutine(std::string type);
    engine::Routine loadImageRoutine(std::string path);
    engine::Routine uploadRoutine(std::vector<std::uint8_t> jpeg);
    void showBoard(const std::vector<UserRank>& records);
    // Shows `text` over the board while it has no rows ("" hides it).
    void setStatus(const std::string& text);
    bool boardHasRows() const;
};

}  // namespace tarvolo::slots
