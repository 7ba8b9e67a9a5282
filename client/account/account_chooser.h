#pragma once
// The Google account chooser of the sign-in screen: lists the accounts this
// device has used and offers to create another. The sign-in client asks it
// when the player presses the Google button; closing it cancels the sign-in.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/ui/ui.h"
#include "sdk/auth/google_sign_in.h"

namespace tarvolo {

class AccountChooserPanel : public engine::Cloneable<AccountChooserPanel> {
  public:
    engine::Ref<engine::GameObject> panel;        // the whole chooser (shown while choosing)
    engine::Ref<engine::GameObject> accountList;  // rows of known accounts go here
    engine::Ref<engine::GameObject> chooseView;   // the list with "use another account"
    engine::Ref<engine::GameObject> createView;   // the new-account form
    engine::Ref<engine::InputField> emailField;
    engine::Ref<engine::InputField> nameField;
    engine::Ref<engine::Text> formError;

    // Becomes the sign-in client's chooser.
    void awake() override;
    void onDestroy() override;

    // Shows the chooser for these accounts; the task ends with the player's choice, or cancelled.
    engine::Task<sdk::auth::AccountChoice> choose(
        const std::vector<sdk::auth::DeviceAccount>& accounts);
    void pick(const std::string& accountId);
    void showCreateForm();
    // Creates the account typed into the form (refused with a hint when incomplete).
    void submitCreateForm();
    void cancel();
    bool isChoosing() const { return pending_.has_value(); }

  private:
    void finish();
    std::optional<engine::TaskSource<sdk::auth::AccountChoice>> pending_;
};

}  // namespace tarvolo
