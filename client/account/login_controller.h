#pragma once
// LoginController: the sign-in scene (index 0). Makes sure the device is
// online and the platform clients answer, opens the sign-in service and the
// database, signs the player in with a Google account (or resumes the account
// still signed in on this device), records the sign-in marker and loads the
// main scene.
#include <string>

#include "account/account_chooser.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "engine/ui/ui.h"
#include "sdk/auth/google_sign_in.h"

namespace tarvolo {

class LoginController : public engine::Cloneable<LoginController> {
  public:
    engine::Ref<engine::GameObject> LoadingPanel;
    engine::Ref<engine::GameObject> AlertDialog;
    engine::Ref<engine::GameObject> ErrorAlertDialog;
    engine::Ref<engine::Text> errorDialogTxt;
    engine::Ref<engine::Button> googleBtn;
    engine::Ref<engine::Button> facebookBtn;
    // A line under the buttons: "Connecting..." until the sign-in service has answered.
    engine::Ref<engine::Text> statusTxt;
    // The account chooser: a refused form (wrong password, e-mail in use) opens again in it.
    engine::Ref<AccountChooserPanel> accountChooser;

    void awake() override;
    void start() override;

    engine::Routine loadAuthUser();
    // The Google button: opens the account chooser.
    void OnGoogleSignIn();
    void OnAuthenticationFinished(const engine::Task<sdk::auth::GoogleSignInUser>& task);
    engine::Routine setGoogleAuth(std::string googleIdToken, std::string googleAccessToken);
    // The no-internet dialog's button: the store page when online again, then quit.
    void onAlertOKBtn();
    // The account-problem dialog's button: quit.
    void onErrorAlertOKBtn();

    const sdk::auth::GoogleSignInConfiguration& googleConfiguration() const {
        return configuration;
    }

  private:
    // Writes the "Login" line and the marker, stores the marker on the device, loads scene 1.
    engine::Routine recordSignIn(std::string idToken);
    // Ends a sign-in attempt that did not get through: the player can try again.
    // Takes the loading panel down, lets the Google button be used again and says why.
    void signInFailed(const std::string& why);
    // What the player reads for a refused Google-account sign-in.
    static std::string refusalText(sdk::auth::GoogleSignInStatus status,
                                   const std::string& message);
    sdk::auth::GoogleSignInConfiguration configuration;
};

// The device preference that holds this device's sign-in marker.
inline constexpr const char* kDeviceMarkerPref = "accesToken_device";
// The status line once the Google button can be used.
inline constexpr const char* kSignInPrompt = "Sign in to start spinning";
// The store page of the application.
inline constexpr const char* kStoreDetailsUrl = "market://details?id=com.kestrune.tarvolo";

}  // namespace tarvolo
