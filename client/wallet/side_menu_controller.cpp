#include "wallet/side_menu_controller.h"

#include "engine/core/game_object.h"
#include "engine/device/culture.h"
#include "wallet/slide_in_menu.h"

namespace tarvolo {

void SideMenuController::awake() { Instance = engine::Ref<SideMenuController>(this); }
void SideMenuController::start() {
    Instance = engine::Ref<SideMenuController>(this);
    // The menu is closed (inactive) at start, so the tagged object is looked for among all.
    for (auto* root : engine::rootObjects()) {
        for (auto* slide : root->getComponentsInChildren<SlideInMenu>(true)) {
            if (slide->gameObject().tag != "menu") continue;
            sideMenu = engine::Ref<SlideInMenu>(slide);
            return;
        }
    }
}

void SideMenuController::closeMenu() {
    if (auto* menu = sideMenu.get()) menu->setTargetState(false);
}

void SideMenuController::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void SideMenuController::updatePointsUI() {
    if (auto* label = pointsTxt.get())
        label->text = "Points : " + engine::Culture::current().toText(points);
}

}  // namespace tarvolo
