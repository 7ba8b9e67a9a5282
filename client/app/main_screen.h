#pragma once
// The main scene (index 1): header with the player's name and picture, token
// and spin counters, the prize wheel with labelled segments, pointer, rim
// lights, ticking pins and its stand, the spin button with its pointing hand,
// the more-spins offer, the redeem button, the side menu, the dialogs and the
// wait panel. Object paths are stable: scripts and tests tap them.
#include "engine/core/scene.h"

namespace tarvolo {

// Builds the main screen into the scene being loaded.
void buildMainScreen(engine::Scene& scene);

// Paths of the elements scripts and tests use.
namespace mainpaths {
inline constexpr const char* spinButton = "Canvas/SpinButton";
inline constexpr const char* handIndicator = "Canvas/SpinButton/HandIndicator";
inline constexpr const char* moreSpins = "Canvas/MoreSpins";
inline constexpr const char* tokenText = "Canvas/Counters/Tokens/Value";
inline constexpr const char* spinsText = "Canvas/Counters/Spins/Value";
inline constexpr const char* redeemButton = "Canvas/RedeemButton";
inline constexpr const char* waitPanel = "Canvas/WaitPanel";
inline constexpr const char* loadingPanel = "Canvas/LoadingPanel";
inline constexpr const char* loginErrorDialog = "Canvas/Dialogs/LoginErrorDialog";
inline constexpr const char* startupErrorDialog = "Canvas/Dialogs/StartupErrorDialog";
inline constexpr const char* startupRetryButton = "Canvas/Dialogs/StartupErrorDialog/Card/OkButton";
inline constexpr const char* startupExitButton =
    "Canvas/Dialogs/StartupErrorDialog/Card/ExitButton";
inline constexpr const char* startupErrorText = "Canvas/Dialogs/StartupErrorDialog/Card/Message";
inline constexpr const char* moreSpinPanel = "Canvas/MoreSpinPanel";
inline constexpr const char* moreSpinsButton = "Canvas/MoreSpins/Button";
inline constexpr const char* videoButton = "Canvas/MoreSpinPanel/Card/VideoButton";
inline constexpr const char* videoDes = "Canvas/MoreSpinPanel/Card/VideoDes";
inline constexpr const char* surveyButton = "Canvas/MoreSpinPanel/Card/SurveyButton";
inline constexpr const char* surveyDes = "Canvas/MoreSpinPanel/Card/SurveyDes";
inline constexpr const char* moreSpinClose = "Canvas/MoreSpinPanel/Card/CloseButton";
inline constexpr const char* dailyStrip = "Canvas/MoreSpinPanel/Card/DailyStrip";
inline constexpr const char* earningDialog = "Canvas/Dialogs/EarningDialog";
inline constexpr const char* earningText = "Canvas/Dialogs/EarningDialog/Card/Message";
inline constexpr const char* earningOk = "Canvas/Dialogs/EarningDialog/Card/OkButton";
inline constexpr const char* adAlertDialog = "Canvas/Dialogs/AdAlertDialog";
inline constexpr const char* userName = "Canvas/Header/UserName";
inline constexpr const char* versionText = "Canvas/VersionText";
inline constexpr const char* wheel = "Canvas/Wheel";
inline constexpr const char* wheelTurner = "Canvas/Wheel/WheelObj";
inline constexpr const char* pointsText = "Canvas/SideMenu/Panel/Points";
}  // namespace mainpaths

}  // namespace tarvolo
