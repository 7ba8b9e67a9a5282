#pragma once
// The sign-in scene (index 0): title, Google and Facebook buttons, the account
// chooser, the loading panel and the no-internet and account-problem dialogs.
#include "engine/core/scene.h"

namespace tarvolo {

// Builds the sign-in screen into the scene being loaded.
void buildSignInScreen(engine::Scene& scene);

namespace signinpaths {
inline constexpr const char* googleButton = "Canvas/GoogleButton";
inline constexpr const char* facebookButton = "Canvas/FacebookButton";
inline constexpr const char* loadingPanel = "Canvas/LoadingPanel";
inline constexpr const char* status = "Canvas/Status";
inline constexpr const char* alertDialog = "Canvas/AlertDialog";
inline constexpr const char* errorAlertDialog = "Canvas/ErrorAlertDialog";
inline constexpr const char* chooser = "Canvas/AccountChooser";
inline constexpr const char* useAnotherAccount =
    "Canvas/AccountChooser/Card/Choose/UseAnotherAccount";
inline constexpr const char* emailField = "Canvas/AccountChooser/Card/Create/Email";
inline constexpr const char* nameField = "Canvas/AccountChooser/Card/Create/Name";
inline constexpr const char* passwordField = "Canvas/AccountChooser/Card/Create/Password";
inline constexpr const char* createButton = "Canvas/AccountChooser/Card/Create/CreateButton";
inline constexpr const char* createError = "Canvas/AccountChooser/Card/Create/Error";
inline constexpr const char* createAccount = "Canvas/AccountChooser/Card/Choose/CreateAccount";
inline constexpr const char* useExisting = "Canvas/AccountChooser/Card/Create/UseExisting";
inline constexpr const char* existingEmailField = "Canvas/AccountChooser/Card/Existing/Email";
inline constexpr const char* existingPasswordField = "Canvas/AccountChooser/Card/Existing/Password";
inline constexpr const char* existingSignInButton =
    "Canvas/AccountChooser/Card/Existing/SignInButton";
inline constexpr const char* existingError = "Canvas/AccountChooser/Card/Existing/Error";
inline constexpr const char* cancelButton = "Canvas/AccountChooser/Card/CancelButton";
// Row i of the known accounts: "Canvas/AccountChooser/Card/Choose/List/Account<i>".
inline constexpr const char* accountList = "Canvas/AccountChooser/Card/Choose/List";
}  // namespace signinpaths

}  // namespace tarvolo
