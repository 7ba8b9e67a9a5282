// The sign-in flow's failure paths: no internet, a dismissed chooser, a refused credential.
#include "account/account_chooser.h"
#include "account/login_controller.h"
#include "app_fixture.h"

namespace tarvolo::testing {
namespace {

// Walks the sign-in screen of scene 0 by tapping objects found by path, then reads texts, active
// flags, log lines and stored preferences. The usual path is openSignIn, waitForGoogleButton, a
// tap on the Google button, the chooser's forms, and scene 1 on success. The work a tap starts
// ends some frames later, so the tests poll with waitFor before they check the outcome. A
// signed-in user, the accounts known to the device and the Utils_ statics are shared state, so a
// test that needs a signed-out device signs out before it opens the screen.
class SignIn : public AppTest {
  protected:
    // Dereferences the lookup directly, so a scene holding a LoginController has to be loaded
    // before the call.
    LoginController& login() { return *engine::findObjectOfType<LoginController>(); }
    // Reachability and sign-in state must be set before this call, because the screen's start acts
    // on them. The one step lets the loaded scene begin.
    void openSignIn() {
        eng.scenes().loadScene(0);
        eng.step();
    }
    // Takes the prompt text as the sign that start-up is over and the button can be tapped. An
    // ASSERT in a helper returns from the helper alone, so after a timeout the calling test still
    // runs on with the failure recorded.
    void waitForGoogleButton() {
        ASSERT_TRUE(waitFor([&] { return text(signinpaths::status) == kSignInPrompt; }));
        EXPECT_TRUE(
            object(signinpaths::googleButton).getComponent<engine::Button>()->interactable());
        // Facebook stays disabled even when the screen is ready for Google.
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
    // The status never reached the prompt: being offline stops start-up before sign-in is offered.
    EXPECT_EQ(text(signinpaths::status), "Connecting...");
    tap(std::string(signinpaths::alertDialog) + "/Card/OkButton");
    EXPECT_TRUE(eng.quitRequested());
    // The device is still offline at the tap, so the button quits without asking for a URL. The
    // next test differs in being online by then.
    EXPECT_TRUE(platform::openedUrls().empty());
}

TEST_F(SignIn, TheAlertOpensTheStorePageWhenTheDeviceIsOnlineAgain) {
    platform::setInternetReachable(false);
    openSignIn();
    eng.advance(1);
    // The alert is already up when the network returns, so the store page can open only if the
    // button's handler looks at reachability at the time of the tap.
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
    // The log line shows that the cancellation has come back to the controller; the panels are
    // checked after it, once the attempt is over.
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
    object(signinpaths::passwordField).getComponent<engine::InputField>()->setText(kTestPassword);
    tap(signinpaths::createButton);
    ASSERT_TRUE(waitFor([&] { return inScene(1); }));
    // The flag marks a sign-in made through the button; a resumed account leaves it false.
    EXPECT_TRUE(Utils_::isGoogleSignin);
}

TEST_F(SignIn, ARefusedCredentialShowsTheAccountBlockMessageAndStoresNoMarker) {
    openSignIn();
    waitForGoogleButton();
    // Runs the credential step directly, without the chooser, so the failure comes from the
    // service refusing the token and not from the account choice.
    login().startRoutine(login().setGoogleAuth("not-a-google-id-token", "no-code"));
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::errorAlertDialog); }));
    EXPECT_TRUE(logged("SignInWithCredentialAsync encountered an error: "));
    EXPECT_EQ(text(std::string(signinpaths::errorAlertDialog) + "/Card/Message"),
              Utils_::accountBlockMsg);
    // The check above compares the screen with the constant, which would hold for any wording;
    // this one pins the wording itself.
    EXPECT_EQ(
        Utils_::accountBlockMsg,
        "We have detected some issues with your account, Your account has been blocked Temporary.");
    EXPECT_FALSE(active(signinpaths::loadingPanel));
    EXPECT_EQ(platform::prefString("accesToken_device", "<none>"), "<none>");
    // Another second of frames would expose a late move to scene 1 after the refusal.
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
    // This failure takes the error path, not the "Canceled" one that a dismissed chooser takes.
    ASSERT_TRUE(waitFor([&] { return logged("Got Error: "); }));
    EXPECT_FALSE(active(signinpaths::loadingPanel));
    // The error goes to the log, while the status line keeps the prompt for another try.
    EXPECT_EQ(text(signinpaths::status), "Choose an account to sign in.");
}

// The chooser's forms on a device that knows no account: each refusal reopens the form sent
// with the reason; the right password brings the player to the account the other device made.
TEST_F(SignIn, AnotherDeviceAddsTheAccountByPasswordAndEveryRefusalSaysWhy) {
    const std::string email = freshEmail();
    signInNewAccount(email, "Ana");
    const std::string firstUid = uid();
    // Without signing out, opening the screen would resume this account and go to scene 1 without
    // showing the chooser.
    sdk::auth::Auth::defaultInstance().signOut();
    sdk::auth::GoogleSignIn::configureDefault({});  // a new device: it knows no account
    openSignIn();
    waitForGoogleButton();
    tap(signinpaths::googleButton);
    // With no known account the chooser starts at the new-account form instead of the list.
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::emailField); }));
    auto field = [&](const char* path) { return object(path).getComponent<engine::InputField>(); };
    // Sends a form that passes the device's own checks and returns the service's reason for
    // refusing it. The chooser must close on the tap and then reopen with a filled error text; a
    // form refused on the device would leave it open and fail the first check.
    auto send = [&](const char* button, const char* error) {
        tap(button);
        EXPECT_FALSE(active(signinpaths::chooser)) << "the form went to the service";
        EXPECT_TRUE(waitFor([&] { return active(signinpaths::chooser) && !text(error).empty(); }))
            << lastLines();
        EXPECT_TRUE(inScene(0));
        return text(error);
    };

    // Refused on the device already: no password, or one too short.
    field(signinpaths::emailField)->setText(email);
    field(signinpaths::nameField)->setText("Ana again");
    tap(signinpaths::createButton);
    EXPECT_EQ(text(signinpaths::createError), "Choose a password of at least 8 characters.");
    // Seven characters, one below the minimum of 8, so the form is still refused without being
    // sent.
    field(signinpaths::passwordField)->setText("seven77");
    tap(signinpaths::createButton);
    EXPECT_EQ(text(signinpaths::createError), "Choose a password of at least 8 characters.");
    // Refused by the service: the e-mail address has an account.
    field(signinpaths::passwordField)->setText("another password");
    EXPECT_EQ(send(signinpaths::createButton, signinpaths::createError),
              "An account with this e-mail address exists: choose \"I have an account\" to sign "
              "in to it.");
    EXPECT_EQ(field(signinpaths::emailField)->text(), email);
    EXPECT_EQ(field(signinpaths::passwordField)->text(), "") << "a password is never kept";

    tap(signinpaths::useExisting);
    ASSERT_TRUE(active(signinpaths::existingEmailField));
    // Tapped with nothing typed: the address entered in the other form is not carried over to this
    // one.
    tap(signinpaths::existingSignInButton);
    EXPECT_EQ(text(signinpaths::existingError), "Enter the e-mail address of your account.");
    // The prefix turns the registered address into a different one that has no account.
    field(signinpaths::existingEmailField)->setText("nobody-" + email);
    field(signinpaths::existingPasswordField)->setText(kTestPassword);
    EXPECT_EQ(send(signinpaths::existingSignInButton, signinpaths::existingError),
              "No account uses this e-mail address.");
    field(signinpaths::existingEmailField)->setText(email);
    field(signinpaths::existingPasswordField)->setText("not the password");
    EXPECT_EQ(send(signinpaths::existingSignInButton, signinpaths::existingError),
              "The password is wrong.");
    EXPECT_EQ(field(signinpaths::existingEmailField)->text(), email);

    // Only the password is typed again, because the refused form came back with its address.
    field(signinpaths::existingPasswordField)->setText(kTestPassword);
    // Not sent through the helper, which waits for the chooser to reopen; a success changes the
    // scene instead.
    tap(signinpaths::existingSignInButton);
    ASSERT_TRUE(waitFor([&] { return inScene(1); })) << lastLines();
    // The same uid shows that the password led to the first device's account and did not create a
    // second one.
    EXPECT_EQ(uid(), firstUid);
    // The device knows the account from now on: the chooser lists it.
    auto known = sdk::auth::GoogleSignIn::defaultInstance().accounts();
    // The list was emptied by configureDefault above, so the single entry comes from this sign-in.
    ASSERT_EQ(known.size(), 1u);
    EXPECT_EQ(known[0].email, email);
}

// With known accounts the chooser lists them and offers both other ways.
TEST_F(SignIn, TheChooserOffersTheKnownAccountsAnotherAccountAndANewOne) {
    const std::string email = freshEmail();
    signInNewAccount(email, "Ana");
    // Signing out keeps the device's list of accounts, unlike the configureDefault call in the
    // previous test.
    sdk::auth::Auth::defaultInstance().signOut();
    openSignIn();
    waitForGoogleButton();
    tap(signinpaths::googleButton);
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::chooser); }));
    EXPECT_EQ(text(std::string(signinpaths::accountList) + "/Account0/Email"), email);
    EXPECT_FALSE(active(signinpaths::emailField));
    tap(signinpaths::useAnotherAccount);
    EXPECT_TRUE(active(signinpaths::existingEmailField));
    tap(signinpaths::cancelButton);
    // The loading panel going away marks the end of the cancelled attempt, so the next tap starts
    // a new one.
    ASSERT_TRUE(waitFor([&] { return !active(signinpaths::loadingPanel); }));
    tap(signinpaths::googleButton);
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::chooser); }));
    EXPECT_FALSE(active(signinpaths::existingEmailField)) << "a new choice starts at the list";
    tap(signinpaths::createAccount);
    EXPECT_TRUE(active(signinpaths::emailField));
    tap(std::string(signinpaths::cancelButton));
    ASSERT_TRUE(waitFor([&] { return !active(signinpaths::loadingPanel); }));
    tap(signinpaths::googleButton);
    ASSERT_TRUE(waitFor([&] { return active(signinpaths::chooser); }));
    // A listed account signs in from its row alone, with no password typed.
    tap(std::string(signinpaths::accountList) + "/Account0");
    ASSERT_TRUE(waitFor([&] { return inScene(1); }));
}

TEST_F(SignIn, TheScreenRecordsTheDayItWasCreatedOnAndStartsWithoutGoogle) {
    // Set to true beforehand so that the false below proves the screen resets it.
    Utils_::isGoogleSignin = true;
    openSignIn();
    EXPECT_FALSE(Utils_::isGoogleSignin);
    EXPECT_EQ(Utils_::today, "2026-12-22");
    EXPECT_EQ(login().googleConfiguration().webClientId, Utils_::webClientId);
    EXPECT_TRUE(login().googleConfiguration().requestIdToken);
    // Two empty ids would also pass the equality check above, so the id must be shown to have
    // content.
    EXPECT_FALSE(Utils_::webClientId.empty());
}

}  // namespace
}  // namespace tarvolo::testing
