#pragma once
// The Google account chooser of the sign-in screen: lists the accounts this
// device has used, offers to add an existing account by e-mail and password
// ("use another account") and to create a new one. The sign-in client asks it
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
    engine::Ref<engine::GameObject> chooseView;   // the list, "use another account", "create"
    engine::Ref<engine::GameObject> createView;   // the new-account form
    engine::Ref<engine::InputField> emailField;
    engine::Ref<engine::InputField> nameField;
    engine::Ref<engine::InputField> passwordField;
    engine::Ref<engine::Text> formError;
    engine::Ref<engine::GameObject> existingView;  // e-mail and password of an existing account
    engine::Ref<engine::InputField> existingEmailField;
    engine::Ref<engine::InputField> existingPasswordField;
    engine::Ref<engine::Text> existingError;

    // Becomes the sign-in client's chooser.
    void awake() override;
    void onDestroy() override;

    // Shows the chooser for these accounts; the task ends with the player's choice, or cancelled.
    // After a refusal (rememberRefusal) it opens the form the player sent, saying why.
    engine::Task<sdk::auth::AccountChoice> choose(
        const std::vector<sdk::auth::DeviceAccount>& accounts);
    void pick(const std::string& accountId);
    void showCreateForm();
    void showExistingForm();
    // Creates the account typed into the form (refused with a hint when incomplete).
    void submitCreateForm();
    // Signs in to the existing account typed into the form (refused with a hint when incomplete).
    void submitExistingForm();
    void cancel();
    bool isChoosing() const { return pending_.has_value(); }
    // The service refused the last form sent: the next choose() reopens it with this text.
    void rememberRefusal(const std::string& why);
    // True when the last choice was a form (a new or an existing account), not a known account.
    bool lastChoiceWasForm() const { return lastForm_ != Form::None; }

  private:
    enum class Form { None, Create, Existing };
    void finish(sdk::auth::AccountChoice choice);
    void clearFields();
    std::optional<engine::TaskSource<sdk::auth::AccountChoice>> pending_;
    Form lastForm_ = Form::None;
    std::string lastEmail_, lastName_;
    std::string refusal_;
};

// The shortest password a new account may have.
inline constexpr size_t kMinPasswordLength = 8;

}  // namespace tarvolo
