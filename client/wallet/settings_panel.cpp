/*
 * Loads the stored payout e-mail into an input field and saves what the player types there. Both
 * directions are asynchronous, so their callbacks hold a Ref to the panel and check it before
 * touching anything.
 */
#include "wallet/settings_panel.h"

#include "backend/database.h"
#include "backend/record_keys.h"
#include "backend/utils.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace tarvolo {

void SettingsPanel::onEnable() {
    if (auto* status = statusTxt.get()) status->text.clear();
    const std::string uid = Utils_::currentUid();
    if (uid.empty() || !Utils_::dbReference.isValid()) return;
    engine::Ref<SettingsPanel> self(this);
    Utils_::dbReference.child(Utils_::settingsTable)
        .child(uid)
        .getValueAsync()
        .then([self](const engine::Task<sdk::db::DataSnapshot>& t) {
            auto* panel = self.get();
            // An answer that arrives while the panel is hidden is dropped; no routine is started
            // for it.
            if (!panel || !panel->gameObject().activeInHierarchy()) return;
            if (!t.isCompleted()) {
                engine::logWarning("settings read failed: " + t.error());
                return;  // the field keeps its text
            }
            auto email = t.result().child(keys::paypalEmail);
            // Without a stored address the field keeps whatever it already holds.
            if (!email.exists()) return;
            panel->startRoutine(panel->showStored(email.valueText()));
        });
}

// The address is taken by value because the routine resumes after the callback's snapshot and
// temporary string are gone.
engine::Routine SettingsPanel::showStored(std::string email) {
    co_await engine::WaitForSeconds{0.5};
    if (auto* field = paypalEmailField.get()) field->setText(email);
}

void SettingsPanel::OnSaveSettingsBtn() {
    auto* field = paypalEmailField.get();
    if (!field) return;
    // Turned on before the save starts; the same Ref is then handed to saveSettings.
    if (auto* panel = loadingPanel.get()) panel->setActive(true);
    engine::Ref<SettingsPanel> self(this);
    Database::saveSettings(field->text(), loadingPanel).then([self](const engine::Task<void>& t) {
        if (auto* panel = self.get())
            if (auto* status = panel->statusTxt.get())
                status->text = t.isCompleted() ? savedText : notSavedText;
    });
}

}  // namespace tarvolo
