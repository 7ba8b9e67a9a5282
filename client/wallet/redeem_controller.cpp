/*
 * Exchanges typed tokens for points and takes the exchange back if the server refuses it.
 * onRedeemBtn validates the amount, hides the panel and calls convertToPoints, which changes the
 * balances held by the side menu and the game controller, resets the video and spin counters, and
 * then sends the result. The callback carries the amounts it needs to reverse those changes.
 */
#include "wallet/redeem_controller.h"

#include "app/game_controller.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "sdk/db/database_error.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo {
namespace {

constexpr std::int64_t kTokensPerPoint = 50000;

void setText(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (auto* t = label.get()) t->text = text;
}

}  // namespace

void RedeemController::onEnable() {
    if (auto* field = tokenField.get()) field->setText("");
    setText(descriptionTxt, defaultDescription);
}

void RedeemController::onRedeemBtn() {
    auto* field = tokenField.get();
    auto* gc = GameController::Instance.get();
    if (!field || !gc) return;
    auto refuse = [this](const char* message) {
        setText(descriptionTxt, message);
        startRoutine(loadDefault());
    };
    if (field->text().empty()) return refuse("Please Enter amount of Tokens");
    const auto amount = engine::Culture::current().parseInt64(field->text());
    if (!amount) return;  // not a whole number: nothing changes, nothing is said
    // This test precedes the one for multiples, so 70000 typed with 60000 held reports too few
    // tokens; with 100000 held it reports the wrong multiple.
    if (gc->currentTokens < *amount) return refuse("You have not enough Tokens");
    // The lower bound is needed as well: 0 and -50000 both leave a remainder of 0.
    if (*amount < kTokensPerPoint || *amount % kTokensPerPoint != 0)
        return refuse("Please enter amount Multiple of 50000");
    gc->minusTokens(*amount);
    gameObject().setActive(false);
    convertToPoints(*amount);
}

void RedeemController::convertToPoints(std::int64_t tokens) {
    auto* menu = SideMenuController::Instance.get();
    auto* gc = GameController::Instance.get();
    if (!menu || !gc) {
        engine::logError("RedeemController: no side menu or main screen to redeem on");
        return;
    }
    // 150000 tokens, 10 spins and no videos give 1 + 3 = 4 points; with no spins either, the 3
    // points are halved to 1.5. The integer division drops any remainder, which onRedeemBtn has
    // already ruled out.
    double gain = Utils_::avgCPM * double(Utils_::videoWatchedCount) +
                  0.1 * double(Utils_::spinCount) + double(tokens / kTokensPerPoint);
    if (Utils_::spinCount == 0) gain *= 0.5;
    const double before = menu->points;
    menu->points = engine::roundTo(menu->points + gain, 2);
    // Rounding can make the credited amount differ from gain: 1.00 plus 0.126 becomes 1.13, so an
    // undo has to take off 0.13.
    const double credited = menu->points - before;
    menu->updatePointsUI();
    if (auto* panel = gotPointsPanel.get()) panel->setActive(true);
    setText(gotPointsTxt, "You got " + engine::Culture::current().toText(gain) + " Points!");
    // Copied before the reset, because the callback needs them to give the counts back.
    const std::int64_t videos = Utils_::videoWatchedCount;
    const std::int64_t spinsMade = Utils_::spinCount;
    Utils_::videoWatchedCount = 0;
    Utils_::spinCount = 0;
    // Must happen before the write below, which sends the reduced balance.
    gc->currentTokens -= tokens;

    // The device must not show points the server does not hold: a refused write undoes the
    // redemption. A write kept for a server that is away is not refused: it lands when the
    // server is back, so the redemption stands.
    engine::Ref<RedeemController> self(this);
    Utils_::updateUserPTS(Utils_::currentUid(), menu->points, gc->currentTokens, gc->spins)
        .then([self, tokens, credited, videos, spinsMade](const engine::Task<void>& t) {
            if (t.isCompleted()) return;
            if (sdk::db::isWriteKeptForLater(t.error())) {
                engine::logInfo("redemption kept for the server: " + t.error());
                return;
            }
            engine::logWarning("redemption not stored, balances restored: " + t.error());
            if (auto* m = SideMenuController::Instance.get()) {
                // Subtracting, rather than putting the old balance back, preserves points gained
                // while the write was under way. The counters and tokens below are added back for
                // the same reason.
                m->points = engine::roundTo(m->points - credited, 2);
            }
            Utils_::videoWatchedCount += videos;
            Utils_::spinCount += spinsMade;
            if (auto* g = GameController::Instance.get()) {
                g->currentTokens += tokens;
                g->updateUiPTS();
                // The count-down of the redeemed tokens may still be running: show the
                // restored balance again once it has ended.
                g->startRoutine(engine::delayAction(2.3, [] {
                    // Looked up afresh, since the controller may have gone during the delay.
                    if (auto* later = GameController::Instance.get()) {
                        later->tokenD = later->currentTokens;
                        later->updateUiPTS();
                    }
                }));
            }
            if (auto* r = self.get()) setText(r->gotPointsTxt, failedText);
        });
}

engine::Routine RedeemController::loadDefault() {
    co_await engine::WaitForSeconds{3};
    setText(descriptionTxt, defaultDescription);
}

}  // namespace tarvolo
