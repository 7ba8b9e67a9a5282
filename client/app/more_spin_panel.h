#pragma once
// MoreSpinPanel: the panel where a player without spins chooses how to earn
// more. Each time it is shown it refreshes its video and survey buttons and
// their descriptions; the ad and survey managers refresh it while it is open.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class MoreSpinPanel : public engine::Cloneable<MoreSpinPanel> {
  public:
    // The panel last shown.
    static inline engine::Ref<MoreSpinPanel> Instance;

    engine::Ref<engine::Button> surveyBtn;
    engine::Ref<engine::Text> surveyDes;
    engine::Ref<engine::Button> videoAdBtn;
    engine::Ref<engine::Text> videoAdDes;
    // Runs each time the panel is shown (the scene's opening animation).
    std::function<void()> onShown;

    void onEnable() override;
    void onDestroy() override;

    // Refreshes the survey button and its text.
    void checkSurvey();
    // Refreshes the video button and its text.
    void checkVideoAd();
    // The video button: shows a rewarded video, else an interstitial, and starts the time-out.
    void onVideoBtn();
};

}  // namespace tarvolo
