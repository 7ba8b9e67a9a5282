#include "wallet/side_menu_controller.h"

#include "engine/device/culture.h"

namespace tarvolo {

void SideMenuController::awake() { Instance = engine::Ref<SideMenuController>(this); }
void SideMenuController::start() { Instance = engine::Ref<SideMenuController>(this); }

void SideMenuController::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void SideMenuController::updatePointsUI() {
    if (auto* label = pointsTxt.get())
        label->text = "Points : " + engine::Culture::current().toText(points);
}

}  // namespace tarvolo
