#pragma once
// The main screen's side menu: holds the points balance and its label, and
// serves the entries that are not panels of their own: invite, rate and
// sign-out (the entries themselves are laid out with the wallet screens).
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class SlideInMenu;

class SideMenuController : public engine::Cloneable<SideMenuController> {
  public:
    // The one side menu, set when it starts (and when it wakes, so the start-up load finds it).
    static inline engine::Ref<SideMenuController> Instance;

    // The slide-in control of the object tagged "menu", found when the component starts.
    engine::Ref<SlideInMenu> sideMenu;
    engine::Ref<engine::GameObject> invitePanel;
    engine::Ref<engine::InputField> inviteUrlField;
    engine::Ref<engine::Text> pointsTxt;
    // Covers the screen while signing out.
    engine::Ref<engine::GameObject> loadingPanel;
    engine::Ref<engine::Button> inviteBtn;
    // The invite panel's line above the link: what to do, or why there is no link.
    engine::Ref<engine::Text> inviteHintTxt;
    // The player's points balance, rounded to two decimals.
    double points = 0;

    void awake() override;
    void start() override;
    void onDestroy() override;
    // Shows "Points : " and the balance in general number format.
    void updatePointsUI();
    // Slides the menu shut (the entries that open a panel call this first).
    void closeMenu();

    // The invite entry: closes the menu, disables the share button, asks for a new short link
    // (without waiting) and shows the invite panel.
    void onMenuInvite();
    // Asks the link service for the invitation's short link; when it arrives it fills the link
    // field and enables the share button. Failures are logged and leave the button disabled.
    engine::Task<void> getReferLink();
    // Shares the invitation through the share sheet.
    void onInviteBtn();
    // The rate entry: 0.3 s (scaled) later, opens the store's page of the game.
    void onRateBtn();
    // The sign-out entry: marks the player offline, signs out (and out of the Google account
    // when signed in with it) and returns to the sign-in scene.
    void OnLogout();

    static inline const std::string shareTitle = "Tarvolo - Earn Money Game";
    static inline const std::string shareSubject = "Tarvolo - Earn Money";
    static inline const std::string shareText =
        "Hi, my friend I found a game where you can earn extra money \n";
    static inline const std::string inviteHint = "Share your invitation link with your friends.";

  private:
    // The invite panel's hint: the link is on its way, or it could not be made.
    void showInviteHint(bool linkComing);
    engine::Routine openStoreAfter(double seconds);
};

}  // namespace tarvolo
