#pragma once
// SettingsPanel: where the player saves the PayPal e-mail cash-outs are paid to.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class SettingsPanel : public engine::Cloneable<SettingsPanel> {
  public:
    engine::Ref<engine::InputField> paypalEmailField;
    engine::Ref<engine::GameObject> loadingPanel;
    // Says whether the last save went through (our addition; the panel had no feedback).
    engine::Ref<engine::Text> statusTxt;

    // Shown: reads the stored e-mail and puts it into the field half a second later.
    void onEnable() override;
    // Saves the field's text as typed (empty included).
    void OnSaveSettingsBtn();

    static inline const std::string savedText = "Your PayPal e-mail is saved.";
    static inline const std::string notSavedText =
        "Your PayPal e-mail could not be saved. Please try again.";

  private:
    engine::Routine showStored(std::string email);
};

}  // namespace tarvolo
