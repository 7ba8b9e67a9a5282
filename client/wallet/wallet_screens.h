#pragma once
// The wallet's panels on the main screen: redeem and its result, cash-out
// with its message panels, the history list, settings, rating, the alert
// dialog and the invite panel; and the side menu entries that open them.
// Object paths are stable: scripts and tests tap them.
#include "engine/core/game_object.h"

namespace tarvolo {

class SideMenuController;

// Builds the wallet's panels under the main canvas (all closed), gives the main screen's
// Redeem button its action and adds the wallet's entries to the side menu.
void buildWalletScreens(engine::GameObject& canvas, SideMenuController& menu);
// Builds the update alert above everything else on the canvas, and the version check that
// shows it (it runs each time the main screen starts).
void buildVersionGate(engine::GameObject& canvas);

namespace walletpaths {
inline constexpr const char* redeemPanel = "Canvas/Wallet/RedeemPanel";
inline constexpr const char* tokenField = "Canvas/Wallet/RedeemPanel/Card/TokenField";
inline constexpr const char* redeemDescription = "Canvas/Wallet/RedeemPanel/Card/Description";
inline constexpr const char* redeemButton = "Canvas/Wallet/RedeemPanel/Card/RedeemButton";
inline constexpr const char* gotPointsPanel = "Canvas/Wallet/GotPointsPanel";
inline constexpr const char* gotPointsText = "Canvas/Wallet/GotPointsPanel/Card/Message";
inline constexpr const char* gotPointsOk = "Canvas/Wallet/GotPointsPanel/Card/OkButton";

inline constexpr const char* cashoutPanel = "Canvas/Wallet/CashoutPanel";
inline constexpr const char* cashout5 = "Canvas/Wallet/CashoutPanel/Card/Cashout5";
inline constexpr const char* cashout10 = "Canvas/Wallet/CashoutPanel/Card/Cashout10";
inline constexpr const char* cashout20 = "Canvas/Wallet/CashoutPanel/Card/Cashout20";
inline constexpr const char* cashout50 = "Canvas/Wallet/CashoutPanel/Card/Cashout50";
inline constexpr const char* cashoutLoading = "Canvas/Wallet/CashoutPanel/LoadingPanel";
inline constexpr const char* noPointsMsg = "Canvas/Wallet/CashoutPanel/NoPointsMsgPanel";
inline constexpr const char* successMsg = "Canvas/Wallet/CashoutPanel/SuccessMsgPanel";
inline constexpr const char* errorDialog = "Canvas/Wallet/CashoutPanel/ErrorDialog";
inline constexpr const char* errorDialogOk = "Canvas/Wallet/CashoutPanel/ErrorDialog/Card/OkButton";
inline constexpr const char* errorHistoryDialog = "Canvas/Wallet/CashoutPanel/ErrorHistoryDialog";
inline constexpr const char* cashoutFailed = "Canvas/Wallet/CashoutPanel/FailedDialog";
inline constexpr const char* cashoutFailedText =
    "Canvas/Wallet/CashoutPanel/FailedDialog/Card/Message";

inline constexpr const char* historyPanel = "Canvas/Wallet/HistoryPanel";
inline constexpr const char* historyContent =
    "Canvas/Wallet/HistoryPanel/Card/Scroll/Viewport/Content";
inline constexpr const char* historyGrid =
    "Canvas/Wallet/HistoryPanel/Card/Scroll/Viewport/Content/Grid";
inline constexpr const char* historyStatus = "Canvas/Wallet/HistoryPanel/Card/Status";
inline constexpr const char* historyTotal = "Canvas/Wallet/HistoryPanel/Card/TotalEarned";
inline constexpr const char* historyProgress = "Canvas/Wallet/HistoryPanel/Card/Progress";

inline constexpr const char* settingsPanel = "Canvas/Wallet/SettingsPanel";
inline constexpr const char* emailField = "Canvas/Wallet/SettingsPanel/Card/EmailField";
inline constexpr const char* saveButton = "Canvas/Wallet/SettingsPanel/Card/SaveButton";
inline constexpr const char* settingsStatus = "Canvas/Wallet/SettingsPanel/Card/Status";
inline constexpr const char* settingsLoading = "Canvas/Wallet/SettingsPanel/LoadingPanel";

inline constexpr const char* rateDialog = "Canvas/Wallet/RateDialog";
inline constexpr const char* rateStars = "Canvas/Wallet/RateDialog/Card/Stars";
inline constexpr const char* rateSubmit = "Canvas/Wallet/RateDialog/Card/SubmitButton";

inline constexpr const char* updateAlert = "Canvas/UpdateAlert";
inline constexpr const char* updateAlertMessage = "Canvas/UpdateAlert/Card/Message";
inline constexpr const char* updateAlertButton = "Canvas/UpdateAlert/Card/OkButton";

inline constexpr const char* menuRedeem = "Canvas/SideMenu/Panel/RedeemEntry";
inline constexpr const char* menuCashout = "Canvas/SideMenu/Panel/CashoutEntry";
inline constexpr const char* menuHistory = "Canvas/SideMenu/Panel/HistoryEntry";
inline constexpr const char* menuSettings = "Canvas/SideMenu/Panel/SettingsEntry";
inline constexpr const char* menuRate = "Canvas/SideMenu/Panel/RateEntry";
inline constexpr const char* menuStars = "Canvas/SideMenu/Panel/StarsEntry";
inline constexpr const char* menuInvite = "Canvas/SideMenu/Panel/InviteEntry";
inline constexpr const char* menuSignOut = "Canvas/SideMenu/Panel/SignOutEntry";
inline constexpr const char* invitePanel = "Canvas/Wallet/InvitePanel";
inline constexpr const char* inviteUrlField = "Canvas/Wallet/InvitePanel/Card/UrlField";
inline constexpr const char* inviteButton = "Canvas/Wallet/InvitePanel/Card/InviteButton";
inline constexpr const char* signOutPanel = "Canvas/Wallet/SignOutPanel";
}  // namespace walletpaths

}  // namespace tarvolo
