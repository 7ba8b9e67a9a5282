// The sign-in flow's failure paths: no internet, a dismissed chooser, a refused credential.
#include "account/account_chooser.h"
#include "account/login_controller.h"
#include "app_fixture.h"

namespace tarvolo::testing {
namespace {

class SignIn : public AppTest {
  protected:
    LoginController& login() { return *engine::findObjectOfType<LoginController>(); }
    void openSignIn() {
        eng.scenes().loadScene(0);
        eng.step();
    }
    void waitForGoogleButton() {
        ASSERT_TRUE(waitFor([&] { return text(signinpaths::status) == kSignInPrompt; }));
        EXPECT_TRUE(
            object(signinpaths::googleButton).getComponent<engine::Button>()->interactable());
        EXPECT_FALSE(
            object(signinpaths::facebookButton).getComponent<engine::Button>()->interactable());
    }
};

TEST_F(SignIn, OfflineAtStartShowsTheAlertWhoseButtonQuitsWithoutTheStorePage) {
    platform::setInternetReachable(false);
    openSignIn();
    eng.advance(1);
    EXPECT_TRUE(active(signinpaths::alertDialog));
    EXPECT_FALSE(object(signinpaths::googleButton).getComponent<engine::Button>()->interactable());
    EXPECT_EQ(text(signinpaths::status), "Connecting...");
    tap(std::string(signinpaths::alertDialog) + "/Card/OkButton");
    EXPECT_TRUE(eng.quitRequested());
    EXPECT_TRUE(platform::openedUrls().empty());
}

TEST_F(SignIn, TheAlertOpensTheStorePageWhenTheDeviceIsOnlineAgain) {
    platform::setInternetReachable(false);
    openSignIn();
    eng.advance(1);
    platform::setInternetReachable(true);
    tap(std::string(signinpaths::alertDialog) + "/Card/OkButton");
    EXPECT_EQ(platform::openedUrls(),
              std::vector<std::string>{"market://details?id=com.kestrune.tarvolo"});
    EXPECT_TRUE(eng.quitRequested());
}

TEST_F(SignIn, ADismissedChooserPrintsCanceledAndTheButtonCanBeUsedAgain) {
    openSignIn();
    waitForGoogleButton();
    tap(signinpaths::googleButton);
    EXPECT_TRUE(active(signinpaths::loadingPanel));
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::chooser); }));
    tap(signinpaths::cancelButton);
    ASSERT_TRUE(waitFor([&] { return logged("Canceled"); }));
    EXPECT_FALSE(active(signinpaths::loadingPanel));
    EXPECT_FALSE(active(signinpaths::chooser));
    EXPECT_TRUE(inScene(0));
    // The player tries again and gets through.
    tap(signinpaths::googleButton);
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::chooser); }));
    object(signinpaths::emailField).getComponent<engine::InputField>()->setText(freshEmail());
    tap(signinpaths::createButton);
    EXPECT_TRUE(active(std::string(signinpaths::chooser))) << "a form without a name is refused";
    object(signinpaths::nameField).getComponent<engine::InputField>()->setText("Sam");
    tap(signinpaths::createButton);
    ASSERT_TRUE(waitFor([&] { return inScene(1); }));
    EXPECT_TRUE(Utils_::isGoogleSignin);
}

TEST_F(SignIn, ARefusedCredentialShowsTheAccountBlockMessageAndStoresNoMarker) {
    openSignIn();
    waitForGoogleButton();
    login().startRoutine(login().setGoogleAuth("not-a-google-id-token", "no-code"));
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::errorAlertDialog); }));
    EXPECT_TRUE(logged("SignInWithCredentialAsync encountered an error: "));
    EXPECT_EQ(text(std::string(signinpaths::errorAlertDialog) + "/Card/Message"),
              Utils_::accountBlockMsg);
    EXPECT_EQ(
        Utils_::accountBlockMsg,
        "We have detected some issues with your account, Your account has been blocked Temporary.");
    EXPECT_FALSE(active(signinpaths::loadingPanel));
    EXPECT_EQ(platform::prefString("accesToken_device", "<none>"), "<none>");
    eng.advance(1);
    EXPECT_TRUE(inScene(0));
    tap(std::string(signinpaths::errorAlertDialog) + "/Card/OkButton");
    EXPECT_TRUE(eng.quitRequested());
}

TEST_F(SignIn, AFailedGoogleSignInPrintsItsStatusAndMessage) {
    openSignIn();
    waitForGoogleButton();
    sdk::auth::GoogleSignIn::defaultInstance().setAccountChooser(
        {});  // no chooser and no account: the client fails
    tap(signinpaths::googleButton);
    ASSERT_TRUE(waitFor([&] { return logged("Got Error: "); }));
    EXPECT_FALSE(active(signinpaths::loadingPanel));
    EXPECT_EQ(text(signinpaths::status), "Choose an account to sign in.");
}

TEST_F(SignIn, ARefusedNewAccountSaysWhyOnTheScreen) {
    const std::string email = freshEmail();
    signInNewAccount(email, "Ana");
    sdk::auth::Auth::defaultInstance().signOut();
    sdk::auth::GoogleSignIn::configureDefault({});  // a new device: it knows no account
    openSignIn();
    waitForGoogleButton();
    tap(signinpaths::googleButton);
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::emailField); }));
    object(signinpaths::emailField).getComponent<engine::InputField>()->setText(email);
    object(signinpaths::nameField).getComponent<engine::InputField>()->setText("Ana again");
    tap(signinpaths::createButton);
    ASSERT_TRUE(waitFor([&] { return !active(signinpaths::loadingPanel); }));
    EXPECT_NE(text(signinpaths::status).find("An account with this e-mail address exists"),
              std::string::npos)
        << text(signinpaths::status);
    EXPECT_TRUE(inScene(0));
    EXPECT_TRUE(object(signinpaths::googleButton).getComponent<engine::Button>()->interactable());
}

TEST_F(SignIn, TheScreenRecordsTheDayItWasCreatedOnAndStartsWithoutGoogle) {
    Utils_::isGoogleSignin = true;
    openSignIn();
    EXPECT_FALSE(Utils_::isGoogleSignin);
    EXPECT_EQ(Utils_::today, "2026-12-22");
    EXPECT_EQ(login().googleConfiguration().webClientId, Utils_::webClientId);
    EXPECT_TRUE(login().googleConfiguration().requestIdToken);
    EXPECT_FALSE(Utils_::webClientId.empty());
}

}  // namespace
}  // namespace tarvolo::testing
