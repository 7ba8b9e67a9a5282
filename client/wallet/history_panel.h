#pragma once
// HistoryPanel: the player's cash-out requests, newest first, at most 20 rows,
// with the total earned. Rebuilt from the database each time it is shown.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/history.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class HistoryPanel : public engine::Cloneable<HistoryPanel> {
  public:
    engine::Ref<engine::GameObject> contentObj;
    engine::Ref<engine::GameObject> gridViewObj;
    engine::Ref<engine::GameObject> historyItem;
    std::vector<History> historyList;
    engine::Ref<engine::GameObject> progress;
    std::int64_t counter = 0;
    engine::Ref<engine::Text> statusTxt;
    engine::Ref<engine::Text> totalEarnedTxt;
    // The note in the middle of an empty list: where the requests will show, or that the
    // history could not be read (a failed read is no empty history).
    engine::Ref<engine::GameObject> emptyNote;
    engine::Ref<engine::Text> emptyNoteTxt;
    static inline const std::string emptyText = "Your cash-out requests will show here.";
    static inline const std::string readFailedText =
        "Your history could not be loaded. Close this and open it again.";
    engine::Ref<engine::Scrollbar> scrollbar;
    std::int32_t itemLimit = 0;

    static constexpr std::int32_t kMaxRows = 20;
    static constexpr float kRowHeight = 120;

    // Shown: reads History/<uid> once and builds the rows.
    void onEnable() override;
    // Hidden: removes the rows; a read still under way is ignored when it arrives.
    void onDisable() override;

  private:
    void build(bool readOk);
    std::uint64_t showing_ = 0;  // which showing a read belongs to
    // The status line's text as the scene has it, shown again by a showing without records.
    std::optional<std::string> sceneStatusText_;
};

}  // namespace tarvolo
