/*
 * Runs a cash-out as a chain of asynchronous steps: a balance check on the device, the saved
 * e-mail, the day's history, then the stored request. busy_ is set before the chain starts, and an
 * ending that leaves the panel alive must clear it, or later taps would be ignored. Points leave
 * the device only in the last step and return if it is not confirmed. Callbacks hold a Ref to the
 * panel and test it, since the panel may be gone when a reply arrives.
 */
#include "wallet/cashout_controller.h"

#include "app/game_controller.h"
#include "backend/record_keys.h"
#include "backend/utils.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/device/random.h"
#include "engine/media/renderers.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo {
namespace {

void show(const engine::Ref<engine::GameObject>& panel, bool on) {
    if (auto* p = panel.get()) p->setActive(on);
}

// Ends `done` when `step` has ended, with its outcome.
void forward(engine::Task<void> step, engine::TaskSource<void> done) {
    // Ties the next step to the task already handed to the caller, so the task from
    // checkAndCashout ends only when the whole chain has.
    step.then([done](const engine::Task<void>& t) mutable {
        if (t.isCompleted())
            done.setResult();
        else
            done.setError(t.error());
    });
}

}  // namespace

void CashoutController::request(std::int64_t cost, const std::string& label) {
    if (busy_) return;  // one request at a time, however fast the taps come
    auto* menu = SideMenuController::Instance.get();
    if (!menu) return;
    // Only compares; nothing is debited yet. A balance equal to the cost passes, and a refusal
    // here leaves busy_ untouched because it was not set.
    if (menu->points < double(cost)) {
        show(noPointsMsgPanel, true);
        return;
    }
    busy_ = true;
    show(loadingPanel, true);
    // The returned task is dropped: the player learns the outcome from the dialogs the steps open.
    checkAndCashout(cost, label);
}

// An empty failure text just ends the wait, and the caller then opens its own panel, as the
// success and already-asked-today cases do.
void CashoutController::finish(const std::string& failure) {
    busy_ = false;
    show(loadingPanel, false);
    if (failure.empty()) return;
    if (auto* t = failedTxt.get()) t->text = failure;
    show(failedDialog, true);
}

engine::Task<void> CashoutController::checkAndCashout(std::int64_t points, std::string amount) {
    const std::string uid = Utils_::currentUid();
    if (uid.empty() || !Utils_::dbReference.isValid()) {
        finish(settingsReadFailedText);
        return engine::Task<void>::fromError("no user is signed in");
    }
    engine::TaskSource<void> done;
    engine::Ref<CashoutController> self(this);
    Utils_::dbReference.child(Utils_::settingsTable)
        .child(uid)
        .getValueAsync()
        .then([self, done, points, amount](const engine::Task<sdk::db::DataSnapshot>& t) mutable {
            auto* c = self.get();
            if (!c) return void(done.setError("the cash-out panel is gone"));
            if (!t.isCompleted()) {
                // A read that failed says nothing about the e-mail: say so, not "no e-mail".
                engine::logWarning("cash-out: settings read failed: " + t.error());
                c->finish(settingsReadFailedText);
                return void(done.setError(t.error()));
            }
            auto email = t.result().child(keys::paypalEmail);
            if (!email.exists() || email.valueText().empty()) {
                // Clears busy_ by hand instead of calling finish, which would take the loading
                // panel down under the dialog.
                c->busy_ = false;
                show(c->errorDialog,
                     true);  // drawn above the loading panel; its button closes both
                // The player has been told why, so this refusal ends the task normally; errors are
                // kept for steps that could not be carried out.
                return void(done.setResult());
            }
            forward(c->checkHistory(points, amount), done);
        });
    return done.task();
}

engine::Task<void> CashoutController::checkHistory(std::int64_t points, std::string amount) {
    engine::TaskSource<void> done;
    engine::Ref<CashoutController> self(this);
    const std::string uid = Utils_::currentUid();
    Utils_::dbReference.child(Utils_::historyTable)
        .child(uid)
        .getValueAsync()
        .then([self, done, points, amount](const engine::Task<sdk::db::DataSnapshot>& t) mutable {
            auto* c = self.get();
            if (!c) return void(done.setError("the cash-out panel is gone"));
            if (!t.isCompleted()) {
                // Without the history the day's record could be overwritten: refuse.
                engine::logWarning("cash-out: history read failed: " + t.error());
                c->finish(historyReadFailedText);
                return void(done.setError(t.error()));
            }
            // The day is taken when the reply arrives, not when the player tapped. Any record
            // under that key blocks the request, whatever its status.
            const std::string today = keys::historyDayKey(engine::DateTime::now());
            for (auto& day : t.result().children()) {
                if (day.key() != today) continue;
                c->finish();
                show(c->errorHistoryDialog, true);
                return void(done.setResult());
            }
            if (c->cashoutClip) {
                glm::vec3 at{0, 0, 0};
                // Without a main camera the sound plays at the origin.
                if (auto* cam = engine::Camera::main()) at = cam->transform().position();
                engine::AudioSource::playClipAtPoint(c->cashoutClip, at);
            }
            forward(c->cashOutRequest(points, amount), done);
        });
    return done.task();
}

engine::Task<void> CashoutController::cashOutRequest(std::int64_t points, std::string amount) {
    auto* menu = SideMenuController::Instance.get();
    auto* gc = GameController::Instance.get();
    // Checked before the debit, so this way out has no points to restore.
    if (!menu || !gc) {
        finish(storeFailedText);
        return engine::Task<void>::fromError("no main screen");
    }
    // Debited before sending because the request carries the new balance: 12000.50 points less
    // 5000 stores 7000.50.
    menu->points = engine::roundTo(menu->points - double(points), 2);
    gc->updateUiPTS();
    engine::TaskSource<void> done;
    engine::Ref<CashoutController> self(this);
    const std::string uid = Utils_::currentUid();
    const std::string id = engine::entropyHexId();
    Utils_::requestCashout(uid, menu->points, gc->currentTokens, gc->spins, amount, "Pending", id)
        .then([self, done, points, amount, uid,
               id](const engine::Task<Utils_::CashoutOutcome>& t) mutable {
            using Outcome = Utils_::CashoutOutcome;
            // A task that failed outright is treated as NotStored, so it restores the points but
            // sends no withdrawal.
            const Outcome outcome =
                t.isCompleted() ? t.result() : Outcome{Outcome::NotStored, t.error(), {}};
            if (outcome.kind == Outcome::Stored) {
                if (auto* c = self.get()) {
                    c->finish();
                    show(c->successMsgPanel, true);
                }
                return void(done.setResult());
            }
            // Not on the server, or not known to be: the points come back on the device.
            auto* m = SideMenuController::Instance.get();
            // Both screens are looked up again, since either may have gone while the request was
            // under way.
            auto* g = GameController::Instance.get();
            // Adds the cost back instead of resetting to a remembered balance, so changes made
            // meanwhile survive: 12000 debited to 7000, then 50 earned, comes back as 12050.
            if (m) m->points = engine::roundTo(m->points + double(points), 2);
            if (g) g->updateUiPTS();
            if (outcome.kind == Outcome::Unknown) {
                // The update may still be on the server: take it back there too, ahead of any
                // later write, so the server ends up holding what the device shows.
                engine::logWarning(
                    "cash-out " + id + " of " + amount +
                    " not confirmed, points restored and the request withdrawn: " + outcome.error);
                // Must follow the restore above, as it sends the balance now on the device. It
                // uses the day from the outcome, because midnight may have passed since the
                // request was sent.
                if (m && g)
                    Utils_::withdrawCashout(uid, outcome.day, m->points, g->currentTokens,
                                            g->spins);
            } else {
                engine::logWarning("cash-out of " + amount +
                                   " not stored, points restored: " + outcome.error);
            }
            // Only the message depends on the panel; the points were restored above even if the
            // panel has closed.
            if (auto* c = self.get())
                c->finish(outcome.kind == Outcome::Unknown ? unconfirmedText : storeFailedText);
            done.setError(outcome.error);
        });
    return done.task();
}

}  // namespace tarvolo
