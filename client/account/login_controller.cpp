/*
 * Drives a sign-in from the first connection check to the loading of the main scene. A user still
 * signed in goes from loadAuthUser straight to recordSignIn; otherwise the Google button leads
 * through OnGoogleSignIn, OnAuthenticationFinished and setGoogleAuth to the same recordSignIn.
 * Most failures end in signInFailed, which gives the screen back to the player with a reason. The
 * steps share Utils_::auth, which has to be set before the button may be used again.
 */
#include "account/login_controller.h"

#include "backend/platform.h"
#include "backend/record_keys.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "sdk/auth/auth.h"

namespace tarvolo {
namespace {

void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}

void setInteractable(const engine::Ref<engine::Button>& button, bool on) {
    if (auto* b = button.get()) b->setInteractable(on);
}

}  // namespace

void LoginController::awake() {
    Utils_::startUp();
    // Both buttons stay off until loadAuthUser has found the platform clients available; only the
    // Google one is switched on there.
    setInteractable(googleBtn, false);
    setInteractable(facebookBtn, false);
    configuration = {};
    configuration.webClientId = Utils_::webClientId;
    configuration.requestIdToken = true;
    Utils_::isGoogleSignin = false;
    Utils_::today = keys::todayKey(engine::DateTime::now());
    if (auto* status = statusTxt.get()) status->text = "Connecting...";
}

void LoginController::start() {
    // Offline, no routine is started: the dialog's button is the only way on, and it ends the
    // game.
    if (!platform::internetReachable()) {
        setShown(AlertDialog, true);
        return;
    }
    startRoutine(loadAuthUser());
}

engine::Routine LoginController::loadAuthUser() {
    auto dependencies = co_await sdk::auth::Auth::checkAndFixDependenciesAsync();
    // The completion test comes first, so the result is read only from a task that has one.
    if (!dependencies.isCompleted() ||
        dependencies.result() != sdk::auth::DependencyStatus::Available) {
        engine::logWarning("LoginController: the sign-in and database clients are not available");
        co_return;
    }
    setInteractable(googleBtn, true);
    if (auto* status = statusTxt.get()) status->text = kSignInPrompt;
    Utils_::auth = &sdk::auth::Auth::defaultInstance();
    Utils_::initDatabase();

    auto user = Utils_::auth->currentUser();
    // With nobody signed in the routine ends here, leaving the prompt on screen and the Google
    // button ready.
    if (!user) co_return;

    setShown(LoadingPanel, true);
    // The remembered user is refreshed before it is relied on; if that fails, the player is asked
    // to sign in again rather than let through.
    auto reloaded = co_await user->reloadAsync();
    if (!reloaded.isCompleted()) {
        engine::logError("LoginController: reloading the signed-in user failed: " +
                         reloaded.error());
        signInFailed("We could not open your account (" + reloaded.error() +
                     "). Sign in to try again.");
        co_return;
    }
    std::string idToken;
    auto token = co_await user->tokenAsync(true);
    if (token.isCanceled()) {
        engine::logError("TokenAsync was canceled.");
    } else if (token.isFaulted()) {
        engine::logError("TokenAsync encountered an error: " + token.error());
    } else {
        idToken = token.result();
    }
    co_await engine::WaitRoutine{startRoutine(recordSignIn(idToken))};
}

void LoginController::OnGoogleSignIn() {
    // Works on a copy, so the settings that googleConfiguration() hands out stay as awake() made
    // them.
    auto config = configuration;
    config.useGameSignIn = false;
    config.requestIdToken = true;
    sdk::auth::GoogleSignIn::setConfiguration(config);
    // The player may take a long time to choose; the reference lets the callback find out whether
    // the controller still exists.
    engine::Ref<LoginController> self(this);
    sdk::auth::GoogleSignIn::defaultInstance().signIn().then(
        [self](const engine::Task<sdk::auth::GoogleSignInUser>& t) {
            if (auto* login = self.get()) login->OnAuthenticationFinished(t);
        });
    setShown(LoadingPanel, true);
}

void LoginController::OnAuthenticationFinished(
    const engine::Task<sdk::auth::GoogleSignInUser>& task) {
    if (task.isFaulted()) {
        const std::string error = task.error();
        std::string shown = "The sign-in did not work. Please try again.";
        // Empty when the error text is not a recognised sign-in error; the general message above
        // is then shown.
        auto inner = sdk::auth::parseSignInError(error);
        if (inner) {
            engine::logInfo(std::string("Got Error: ") + sdk::auth::statusName(inner->status) +
                            " " + inner->message);
            shown = refusalText(inner->status, inner->message);
        } else {
            engine::logInfo("Got Unexpected Exception?!?" + error);
        }
        // Resets the screen first. If the form is reopened below, OnGoogleSignIn puts the loading
        // panel up again.
        signInFailed(shown);
        // A refused form (a wrong password, an e-mail address in use) opens again with the
        // reason, so the player corrects it without typing everything anew.
        auto* chooser = accountChooser.get();
        // Only a refusal of the account itself reopens the form. A network error, or a refused
        // pick from the account list, waits for the player to press the button.
        if (inner && inner->status == sdk::auth::GoogleSignInStatus::InvalidAccount && chooser &&
            chooser->lastChoiceWasForm()) {
            // Has to come before OnGoogleSignIn, because the next choose() is what shows the
            // remembered text.
            chooser->rememberRefusal(shown);
            OnGoogleSignIn();
        }
        return;
    }
    if (task.isCanceled()) {
        engine::logInfo("Canceled");
        // Closing the chooser is not an error, so the plain prompt returns instead of a reason.
        signInFailed(kSignInPrompt);
        return;
    }
    Utils_::isGoogleSignin = true;
    setShown(LoadingPanel, true);
    const auto& account = task.result();
    // The routine takes its strings by value: it goes on after this callback has returned, when
    // the task's result may be gone.
    startRoutine(setGoogleAuth(account.idToken, account.authCode));
}

engine::Routine LoginController::setGoogleAuth(std::string googleIdToken,
                                               std::string googleAccessToken) {
    if (!Utils_::auth) Utils_::auth = &sdk::auth::Auth::defaultInstance();
    const auto credential =
        sdk::auth::GoogleAuthProvider::getCredential(googleIdToken, googleAccessToken);
    auto signedIn = co_await Utils_::auth->signInWithCredentialAsync(credential);
    if (signedIn.isCanceled()) {
        engine::logError("SignInWithCredentialAsync was canceled.");
    } else if (signedIn.isFaulted()) {
        engine::logError("SignInWithCredentialAsync encountered an error: " + signedIn.error());
        // A fault here brings up the account dialog, whose button quits the game; a cancelled
        // sign-in does not.
        if (auto* text = errorDialogTxt.get()) text->text = Utils_::accountBlockMsg;
        setShown(ErrorAlertDialog, true);
    } else {
        Utils_::isGoogleSignin = true;
    }
    // Completion alone is not enough: without a current user there is no account to record, so
    // that case is refused too.
    if (!signedIn.isCompleted() || !Utils_::auth->currentUser()) {
        signInFailed(signedIn.isCanceled() ? std::string(kSignInPrompt)
                                           : "The sign-in was refused.");
        co_return;
    }
    co_await engine::WaitRoutine{startRoutine(recordSignIn(googleIdToken))};
}

engine::Routine LoginController::recordSignIn(std::string idToken) {
    // Only this hash of the token is logged and stored, not the token itself.
    const std::string marker = sdk::auth::sha256Hex(idToken);
    auto recorded = co_await Utils_::updateLog("Login", marker);
    // The database write comes first, so the device keeps a new marker only once the player's log
    // holds it. After a failure the stored marker is unchanged and the scene does not change.
    if (!recorded.isCompleted()) {
        engine::logError("LoginController: recording the sign-in failed: " + recorded.error());
        signInFailed("The sign-in could not be saved: " + recorded.error() + ". Try again.");
        co_return;
    }
    platform::setPrefString(kDeviceMarkerPref, marker);
    platform::savePrefs();
    engine::Engine::current().scenes().loadScene(1);
}

void LoginController::signInFailed(const std::string& why) {
    setShown(LoadingPanel, false);
    // Before the sign-in service is open the button stays disabled, since a press could not lead
    // anywhere.
    setInteractable(googleBtn, Utils_::auth != nullptr);
    if (auto* status = statusTxt.get()) status->text = why;
}

// Turns a status into a sentence for the status line. Statuses without a case of their own show
// the service's message with a full stop added, so "Wrong password" becomes "Wrong password."; an
// empty message gives the general text.
std::string LoginController::refusalText(sdk::auth::GoogleSignInStatus status,
                                         const std::string& message) {
    using S = sdk::auth::GoogleSignInStatus;
    switch (status) {
        case S::NetworkError:
            return "The sign-in service cannot be reached. Check your connection and try again.";
        case S::SignInRequired:
            return "Choose an account to sign in.";
        case S::DeveloperError:
            return "This copy of the game cannot sign in (" + message + ").";
        default:
            return message.empty() ? "The sign-in did not work. Please try again." : message + ".";
    }
}

void LoginController::onAlertOKBtn() {
    setShown(AlertDialog, false);
    // Offline the store page could not load, so it is skipped and the game just quits.
    if (platform::internetReachable()) platform::openUrl(kStoreDetailsUrl);
    platform::quitApplication();
}

void LoginController::onErrorAlertOKBtn() { platform::quitApplication(); }

}  // namespace tarvolo
