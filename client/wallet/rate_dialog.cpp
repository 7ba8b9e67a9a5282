/*
 * Keeps the chosen number of stars in rateVal and Utils_::rating, and writes it to the database
 * only on submit.
 */
#include "wallet/rate_dialog.h"

#include "account/login_controller.h"
#include "backend/database.h"
#include "backend/platform.h"
#include "backend/utils.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace tarvolo {

void RateDialog::onEnable() {
    if (shownBefore_) return;
    shownBefore_ = true;
    // Going through onStarBtn also sets rateVal, so submitting without a new choice stores the
    // earlier rating again, not 0.
    if (Utils_::rating > 0) onStarBtn(Utils_::rating);
}

void RateDialog::onStarBtn(std::int32_t val) {
    if (auto* stars = starsPanel.get()) {
        auto& t = stars->transform();
        // With val 3, images 0 to 2 are lit and 3 and 4 are grey.
        for (int i = 0; i < 5 && i < t.childCount(); ++i)
            if (auto* img = t.getChild(i).gameObject().getComponent<engine::Image>())
                img->sprite = i < val ? starSp : starGraySp;
    }
    rateVal = val;
    Utils_::rating = val;
}

void RateDialog::onSubmitBtn() {
    Database::saveRating(rateVal);
    if (rateVal > 3) platform::openUrl(kStoreDetailsUrl);
    gameObject().setActive(false);
}

}  // namespace tarvolo
