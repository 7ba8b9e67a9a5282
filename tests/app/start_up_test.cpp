// A new player's first sign-in and main-screen start, end to end in process.
#include "app/game_controller.h"
#include "app_fixture.h"
#include "backend/database.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo::testing {
namespace {

// Signs a player in, lets the main screen of scene 1 load the player's record, and compares
// controller fields, screen texts and stored values. A hidden wait panel marks a finished load and
// an active start-up error dialog a failed one. Tests of stored balances enter the main screen
// first, since the record's path needs the uid, then write under that path and load scene 1 again
// so that a new start reads the values. Loading scene 0 while still signed in exercises the resume
// path instead.
class StartUp : public AppTest {};

TEST_F(StartUp, FreshPlayerGetsTwoSpinsAndARecordOfExactlyTheSignInAndDetailKeys) {
    seedController();
    const std::string email = freshEmail();
    signInNewAccount(email, "Pat Player");
    const std::string user = uid();
    // An empty uid would turn the paths below into the parent "Users/" node, so the test stops
    // here.
    ASSERT_FALSE(user.empty());
    // Before the main screen's load has run, the sign-in alone wrote the record.
    EXPECT_EQ(keysOf(read("Users/" + user)), (std::set<std::string>{"accessToken"}));

    ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    auto* gc = GameController::Instance.get();
    ASSERT_NE(gc, nullptr);
    // The two spins are a default held in memory: the record's keys checked below include neither
    // spins nor tokens.
    EXPECT_EQ(gc->spins, 2);
    EXPECT_EQ(gc->currentTokens, 0);
    EXPECT_EQ(SideMenuController::Instance->points, 0);
    EXPECT_EQ(text(mainpaths::tokenText), "0");
    EXPECT_EQ(text(mainpaths::spinsText), "2");
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 0");
    // The offer of more spins stays hidden while spins are left; the next test shows it at 0.
    EXPECT_FALSE(active(mainpaths::moreSpins));
    EXPECT_EQ(text(mainpaths::userName), "Pat Player");

    auto record = read("Users/" + user);
    // The whole key set is compared, so a start that wrote default balances into a new record
    // would fail here.
    EXPECT_EQ(keysOf(record),
              (std::set<std::string>{"accessToken", "isOnline", "apppVersion", "username", "email",
                                     "Device OS", "Device Model", "Device Language"}));
    EXPECT_EQ(record.at("isOnline"), true);
    EXPECT_EQ(record.at("username"), "Pat Player");
    EXPECT_EQ(std::string(record.at("email").as_string()), email);
    const std::string marker(record.at("accessToken").as_string());
    EXPECT_EQ(marker.size(), 64u);
    // npos means that no character lies outside the set, so the marker is 64 lower-case
    // hexadecimal digits.
    EXPECT_EQ(marker.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The device and the record must hold the same marker. The preference's key is spelled
    // differently from the record's, and both spellings matter to stored data.
    EXPECT_EQ(platform::prefString("accesToken_device"), marker);

    auto texts = activityTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Login"), texts.end());
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](auto& t) {
                               // rfind with position 0 can match only at the start, so this tests
                               // for a prefix; the model may follow anywhere later in the text.
                               return t.rfind("Device OS : ", 0) == 0 &&
                                      t.find(" Device Model: ") != std::string::npos;
                           }),
              texts.end());
    EXPECT_EQ(text(mainpaths::versionText), "v" + platform::appVersion());
}

TEST_F(StartUp, StoredBalancesAndSwitchesAreLoadedAndZeroSpinsOfferMore) {
    seedController();
    enterMainScreen();
    // The record is filled after the first start, which has already loaded its defaults, so these
    // values show up only through the reload below.
    write("Users/" + uid() + "/spins", 0);
    write("Users/" + uid() + "/tokens", 4200);
    write("Users/" + uid() + "/points", 12.5);
    write("Users/" + uid() + "/rate", 4);
    // A new main-screen start loads the stored values and replaces the first start's listeners;
    // spinCount, absent from the record, starts from 0 whatever this process counted before.
    Utils_::spinCount = 5;
    eng.scenes().loadScene(1);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    // Each start registers 8 listeners. If the second start added to the first one's, the count
    // would be 16.
    EXPECT_EQ(Database::startupListenerCount(), 8u);
    // Taken after the reload, so it refers to the controller of the new start.
    auto& gc = *GameController::Instance;
    EXPECT_EQ(gc.spins, 0);
    EXPECT_EQ(gc.currentTokens, 4200);
    // tokenD is a second copy of the balance and has to agree with currentTokens after a load.
    EXPECT_EQ(gc.tokenD, 4200);
    EXPECT_EQ(SideMenuController::Instance->points, 12.5);
    EXPECT_EQ(Utils_::rating, 4);
    EXPECT_EQ(Utils_::spinCount, 0);
    EXPECT_EQ(Utils_::avgCPM, 2.5);
    EXPECT_EQ(Utils_::screenoutPoints, 5);
    EXPECT_TRUE(gc.isNetworkErrorDialogEnabled);
    EXPECT_TRUE(Utils_::isReloadSurveyEnabled);
    EXPECT_TRUE(Utils_::isUnsupportedCountryCheck);
    EXPECT_TRUE(active(mainpaths::moreSpins));
    EXPECT_EQ(text(mainpaths::tokenText), "4200");

    // Live switches follow the database; enableNetworkErrorDialog waits for the next start.
    write("Controller/avgCpm", 3.75);
    write("Controller/enableNetworkErrorDialog", false);
    write("Controller/isFraudIpCheckEnable", true);
    // One frame is enough for the listeners to deliver the changed switches.
    eng.step();
    EXPECT_EQ(Utils_::avgCPM, 3.75);
    EXPECT_TRUE(gc.isNetworkErrorDialogEnabled);
    EXPECT_TRUE(Utils_::isFraudIpCheckEnabled);
}

TEST_F(StartUp, MissingServerSwitchesAreLoggedAndDoNotLockThePlayerOut) {
    // seedController is left out on purpose, so this is the one switch with a value.
    write("Controller/avgCpm", 2.5);  // the other switches are missing
    enterMainScreen();
    eng.step();
    EXPECT_FALSE(active(mainpaths::startupErrorDialog));
    // A load that was still running would show no error dialog either, so the state must also be
    // Done.
    EXPECT_EQ(GameController::Instance->loadState(), GameController::LoadState::Done);
    EXPECT_TRUE(logged("Controller/VideoOrReward has no value")) << lastLines();
    EXPECT_EQ(Utils_::avgCPM, 2.5);
    // A switch without a value still has its listener, so the count equals that of a fully seeded
    // start.
    EXPECT_EQ(Database::startupListenerCount(), 8u);
}

TEST_F(StartUp, AnUnreadableBalanceOffersRetryAndExitAndWritesNothing) {
    seedController();
    enterMainScreen();
    const std::string user = uid();
    // Text where a number belongs: the record itself can be read, but the balance in it cannot.
    write("Users/" + user + "/tokens", boost::json::value("ten thousand"));
    // The spins are valid, so the token value alone causes the failure.
    write("Users/" + user + "/spins", 3);
    eng.scenes().loadScene(1);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return active(mainpaths::startupErrorDialog); })) << lastLines();
    // The wait panel stays up with the dialog, as the load has not finished.
    EXPECT_TRUE(active(mainpaths::waitPanel));
    EXPECT_TRUE(active(mainpaths::startupExitButton));
    // The record was read: the player is not sent to check a connection that works.
    EXPECT_EQ(text("Canvas/Dialogs/StartupErrorDialog/Card/Title"), "Account problem");
    EXPECT_EQ(text(mainpaths::startupErrorText),
              "Your balance could not be read, so nothing was changed.\nPlease try again later.");
    // Nothing that carries a balance goes out while the record is unread.
    GameController::Instance->addTokens(500);
    eng.step();
    EXPECT_EQ(read("Users/" + user + "/tokens"), "ten thousand");
    EXPECT_EQ(read("Users/" + user + "/spins"), 3);
    EXPECT_TRUE(logged("updateTokens skipped: the player record was not read"));
    // Kept to show that the failed attempt left no more than one start's listeners behind.
    const size_t listenersAfterFailure = Database::startupListenerCount();

    // The value is mended first; the retry then loads within the same scene and must pick it up.
    write("Users/" + user + "/tokens", 10000);
    tap(mainpaths::startupRetryButton);
    ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    EXPECT_FALSE(active(mainpaths::startupErrorDialog));
    EXPECT_EQ(GameController::Instance->currentTokens, 10000);
    EXPECT_EQ(text(mainpaths::tokenText), "10000");
    // The retry replaced the first attempt's listeners instead of adding to them.
    EXPECT_EQ(Database::startupListenerCount(), 8u);
    EXPECT_LE(listenersAfterFailure, 8u);
}

TEST_F(StartUp, SignedOutTheLoadOffersTheSignInScreenNotAConnectionProblem) {
    seedController();
    enterMainScreen();
    // Scene 1 is then loaded directly, without passing the sign-in screen, so the load itself has
    // to notice that nobody is signed in.
    sdk::auth::Auth::defaultInstance().signOut();
    eng.scenes().loadScene(1);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return active(mainpaths::startupErrorDialog); })) << lastLines();
    EXPECT_EQ(text(mainpaths::startupErrorText),
              "You are not signed in on this device.\nSign in to play.");
    // The retry button is reused with another label and another action: it leads to scene 0
    // instead of loading again.
    EXPECT_EQ(text(std::string(mainpaths::startupRetryButton) + "/Text"), "Sign in");
    tap(mainpaths::startupRetryButton);
    ASSERT_TRUE(waitFor([&] { return inScene(0); }));
}

TEST_F(StartUp, AWheelSpinLeftUnfinishedIsCreditedOnceAtTheNextStart) {
    seedController();
    enterMainScreen();
    const std::string user = uid();
    write("Users/" + user + "/tokens", 700);
    write("Users/" + user + "/spins", 1);
    // A prize still in the record stands for a spin that was not settled. The next start adds it
    // to the tokens: 700 + 250 = 950.
    write("Users/" + user + "/wheelSpinPrize", 250);
    eng.scenes().loadScene(1);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    EXPECT_EQ(GameController::Instance->currentTokens, 950);
    // Gives the settlement's writes a frame to land before the record is read back.
    eng.step();
    auto record = read("Users/" + user);
    EXPECT_EQ(record.at("tokens"), 950);
    // Settling pays the prize without using up another spin.
    EXPECT_EQ(record.at("spins"), 1);
    // Removing the key is what makes the credit happen once; a key left behind would be paid again
    // at the next start.
    EXPECT_FALSE(record.as_object().contains("wheelSpinPrize"));
    auto texts = activityTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "reward tokens 250 total tokens : 950"),
              texts.end());

    // Settled: a further start credits nothing.
    eng.scenes().loadScene(1);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    // A second credit would give 950 + 250 = 1200.
    EXPECT_EQ(GameController::Instance->currentTokens, 950);
}

TEST_F(StartUp, AResumedAccountGoesStraightToTheMainScreenWithAFreshMarker) {
    seedController();
    signInNewAccount();
    const std::string user = uid();
    const std::string firstMarker = platform::prefString("accesToken_device");
    // The account is still signed in, so the sign-in screen resumes it by itself.
    eng.scenes().loadScene(0);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return inScene(1); })) << "no button press needed";
    EXPECT_EQ(uid(), user);
    // The flag stays false because the player came in without the Google button.
    EXPECT_FALSE(Utils_::isGoogleSignin);
    const std::string secondMarker = platform::prefString("accesToken_device");
    EXPECT_EQ(secondMarker.size(), 64u);
    // Both copies have to change together, or the device would no longer match its own record.
    EXPECT_EQ(std::string(read("Users/" + user + "/accessToken").as_string()), secondMarker);
    EXPECT_EQ(firstMarker.size(), 64u);
    EXPECT_NE(secondMarker, firstMarker) << "the resumed sign-in wrote a marker of its own token";
}

// The account's refresh tokens were revoked elsewhere (its access disconnected) while its id
// token still holds: the resume's token request fails, the sign-in is recorded with an empty
// marker and the device keeps empty text, and the main screen sees no other device.
TEST_F(StartUp, AResumeWhoseTokenRequestFailsRecordsAnEmptyMarkerAndGoesOn) {
    seedController();
    signInNewAccount();
    const std::string user = uid();
    // Shows that a real marker was stored first, so the empty text found later has replaced it.
    ASSERT_EQ(platform::prefString("accesToken_device").size(), 64u);
    auto revoked = sdk::auth::GoogleSignIn::defaultInstance().disconnect();
    ASSERT_TRUE(waitFor([&] { return revoked.isDone(); }));
    // The revocation has to be complete before the resume, or the token request could still
    // succeed.
    ASSERT_TRUE(revoked.isCompleted()) << revoked.error();
    eng.scenes().loadScene(0);
    eng.step();
    ASSERT_TRUE(waitFor([&] { return inScene(1); })) << lastLines();
    EXPECT_TRUE(logged("TokenAsync encountered an error: ")) << lastLines();
    EXPECT_EQ(platform::prefString("accesToken_device", "<none>"), "");
    EXPECT_EQ(read("Users/" + user + "/accessToken"), "");
    auto texts = activityTexts();
    // One entry from the first sign-in and one from the resume: the failed token request does not
    // stop the sign-in from being logged.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Login"), 2);
    ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); })) << lastLines();
    // A second of frames gives a comparison of the markers time to raise the dialog; both sides
    // are empty, so they match.
    eng.advance(1);
    EXPECT_FALSE(active(mainpaths::loginErrorDialog));
}

}  // namespace
}  // namespace tarvolo::testing
