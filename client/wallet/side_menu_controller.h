#pragma once
// The main screen's side menu: holds the points balance and its label. (The
// menu entries, invite, rate and sign-out, come with the wallet screens.)
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class SlideInMenu;

class SideMenuController : public engine::Cloneable<SideMenuController> {
  public:
    // The one side menu, set when it starts (and when it wakes, so the start-up load finds it).
    static inline engine::Ref<SideMenuController> Instance;

    // The slide-in control of the object tagged "menu", found when the component starts.
    engine::Ref<SlideInMenu> sideMenu;
    engine::Ref<engine::Text> pointsTxt;
    // The player's points balance, rounded to two decimals.
    double points = 0;

    void awake() override;
    void start() override;
    void onDestroy() override;
    // Shows "Points : " and the balance in general number format.
    void updatePointsUI();
    // Slides the menu shut (the entries that open a panel call this first).
    void closeMenu();
};

}  // namespace tarvolo
