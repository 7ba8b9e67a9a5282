#pragma once
// RedeemController: the redeem panel. Turns a typed amount of tokens (whole
// multiples of 50000) into points, paying also for the videos watched and the
// wheel spins made since the last redemption, and shows the result.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class RedeemController : public engine::Cloneable<RedeemController> {
  public:
    engine::Ref<engine::Text> descriptionTxt;
    engine::Ref<engine::InputField> tokenField;
    std::string defaultDescription = "Convert Tokens to Points \nMinimum Tokens 50000";
    engine::Ref<engine::GameObject> gotPointsPanel;
    engine::Ref<engine::Text> gotPointsTxt;

    // Shown: the field is cleared and the default description returns.
    void onEnable() override;
    // The redeem button: refuses an empty amount, more tokens than held and amounts that are
    // not whole multiples of 50000 (in that order), else redeems them.
    void onRedeemBtn();
    // Credits the points for a redeemed amount, shows them and writes the new balances; when the
    // write is refused the balances return to what they were and the result panel says so.
    void convertToPoints(std::int64_t tokens);
    // Puts the default description back three seconds after a refusal.
    engine::Routine loadDefault();

    // The message of a redemption the server did not take.
    static inline const std::string failedText =
        "Your tokens could not be redeemed right now. Your balance is as it was; please try "
        "again.";
};

}  // namespace tarvolo
