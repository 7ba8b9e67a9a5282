// The main screen controller: spins, prize crediting with the count animation,
// the database listeners and the single-device check.
#include <algorithm>

#include "app/fairy_controller_base.h"
#include "app/game_controller.h"
#include "app/wheel_controller.h"
#include "app_fixture.h"
#include "engine/media/audio.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo::testing {
namespace {

// Tests act through the controllers or by tapping, move the engine's clock by hand, then compare
// the screen with the stored record. The accessors look Instance up on each call, so after a scene
// load they reach the new screen's objects, while references taken earlier still belong to the old
// one.
class MainScreen : public AppTest {
  protected:
    GameController& gc() { return *GameController::Instance; }
    WheelController& wheel() { return *WheelController::Instance; }
    // Copies the clip names out of the mixer's history in its order, so back() names the latest
    // sound; it needs at least one entry.
    std::vector<std::string> sounds() {
        std::vector<std::string> out;
        for (auto& p : eng.service<engine::AudioMixer>().history()) out.push_back(p.clip);
        return out;
    }
    void SetUp() override {
        seedController();
        enterMainScreen();
    }
};

TEST_F(MainScreen, APrizeOf500On1000TokensCountsUpOverTwoSecondsAfterAPause) {
    // The balance and tokenD start out equal, which is their state when no count is running, and
    // updateUiPTS puts 1000 on the screen as the figure to count from.
    gc().currentTokens = 1000;
    gc().tokenD = 1000;
    gc().updateUiPTS();
    // The clip holds silence; its name is what sounds() reports, so the later check can tell that
    // this clip was played.
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "coins";
    clip->samples.assign(4410, 0.f);
    gc().addTokenClip = clip;

    gc().addTokens(500);
    EXPECT_EQ(gc().currentTokens, 1500);
    EXPECT_EQ(gc().tokenD, 500) << "while counting, tokenD holds the change being shown";
    eng.step();
    EXPECT_EQ(read("Users/" + uid() + "/tokens"), 1500) << "the balance is written at once";
    EXPECT_EQ(sounds().back(), "coins");

    // The checkpoints follow from a 0.2 s pause and a 2 s count. At 0.15 s the text still shows
    // the old balance, at 1.2 s the count is (1.2 - 0.2) / 2 = half done, and at 2.25 s it has
    // ended.
    eng.advance(0.15);
    EXPECT_EQ(text(mainpaths::tokenText), "1000");
    eng.advance(1.05);  // 1.2 s in: half-way through the count
    const long long midway = std::stoll(text(mainpaths::tokenText));
    EXPECT_GT(midway, 1000);
    EXPECT_LT(midway, 1500);
    // The figure must carry no thousands separator. stoll stops at a comma, so "1,250" would have
    // been read as 1 above.
    EXPECT_FALSE(text(mainpaths::tokenText).find(',') != std::string::npos);
    eng.advance(1.05);
    EXPECT_EQ(text(mainpaths::tokenText), "1500");
    EXPECT_EQ(gc().tokenD, 1500);
    eng.step();
    auto texts = activityTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "reward tokens 500 total tokens : 1500"),
              texts.end());
}

TEST_F(MainScreen, WithNoSpinsTheSpinButtonOnlyHidesTheHand) {
    gc().spins = 0;
    // Entering the screen may already have played sounds, so the history is emptied to make the
    // later check speak of this tap alone.
    eng.service<engine::AudioMixer>().clearHistory();
    const auto countBefore = Utils_::spinCount;
    ASSERT_TRUE(active(mainpaths::handIndicator));
    tap(mainpaths::spinButton);
    EXPECT_FALSE(active(mainpaths::handIndicator));
    EXPECT_EQ(gc().spins, 0);
    EXPECT_EQ(Utils_::spinCount, countBefore);
    // An index of -1 marks a wheel that has not chosen a slice yet, so the tap never reached the
    // draw.
    EXPECT_EQ(wheel().lastIndex(), -1);
    EXPECT_TRUE(sounds().empty());
    EXPECT_TRUE(object(mainpaths::spinButton).getComponent<engine::Button>()->interactable());
}

TEST_F(MainScreen, TheMenuOpensFromTheHeaderAndLeadsToTheSlotLobby) {
    // The lobby is registered with an empty builder: only the change of scene is under test, and
    // its name is enough to recognise it. The load takes effect in the step after the tap.
    eng.scenes().registerScene(5, "Lobby", [](engine::Scene&) {});
    tap("Canvas/Header/MenuButton");
    ASSERT_TRUE(active("Canvas/SideMenu"));
    tap("Canvas/SideMenu/Panel/SlotsButton");
    eng.step();
    EXPECT_EQ(eng.scenes().activeScene()->name(), "Lobby");
}

TEST_F(MainScreen, TheScreenOpensTheWheelWithItsMusicAndItGrowsIntoPlace) {
    // Opened once by this start: the idle animation on and its "Show" fired.
    auto& animator = *wheel().animator;
    EXPECT_EQ(std::count(animator.fired().begin(), animator.fired().end(), "Show"), 1);
    EXPECT_TRUE(animator.enabled());
    // Opening starts the looping music (the test's own clip: the tests load no sound files).
    auto music = std::make_shared<engine::AudioClip>();
    music->name = "music";
    music->samples.assign(4410, 0.f);
    wheel().audioSource->clip = music;
    // Starting from a disabled animator makes the next check meaningful: only OpenWheel can have
    // switched it on again.
    animator.setEnabled(false);
    wheel().OpenWheel();
    EXPECT_TRUE(animator.enabled());
    EXPECT_TRUE(wheel().audioSource->isPlaying());
    EXPECT_TRUE(wheel().audioSource->loop);
    // At 44.1 kHz the 4410 samples last a tenth of a second, so a source still playing after a
    // full second must have started over.
    eng.advance(1);
    EXPECT_TRUE(wheel().audioSource->isPlaying()) << "it loops";
    EXPECT_FALSE(wheel().fxSouce->isPlaying());
    // The next start opens the new screen's wheel: it shows small and grows to full size.
    eng.scenes().loadScene(1);
    eng.step();
    eng.step();
    // Taken after the load, so it belongs to the new wheel. The animator reference above belongs
    // to the previous one, which is why the last check goes through wheel() again.
    auto& shown = wheel().gameObject().transform();
    // Just after the start the scale must lie between 0.85 and 0.95, which shows growth under way;
    // half a second later it has to be exactly full size.
    EXPECT_LT(shown.localScale().x, 0.95f);
    EXPECT_GE(shown.localScale().x, 0.85f);
    eng.advance(0.5);
    EXPECT_FLOAT_EQ(shown.localScale().x, 1.0f);
    EXPECT_EQ(
        std::count(wheel().animator->fired().begin(), wheel().animator->fired().end(), "Show"), 1);
}

TEST_F(MainScreen, ASpinTurnsTheWheelCreditsThePrizeAndFreesTheButtonsAfterTheCount) {
    // Counts only the calls that send the figure out: a true argument adds 1 and a false one adds
    // 0, so the expected total of 1 ignores calls that bring it in.
    struct Fairy : FairyControllerBase {
        int outs = 0;
        void WirzadMoveOut(bool isOut) override { outs += isOut; }
    };
    auto& fairy = engine::GameObject::create("Fairy").addComponent<Fairy>();
    FairyControllerBase::current = engine::Ref<FairyControllerBase>(&fairy);
    eng.step();

    auto whirr = std::make_shared<engine::AudioClip>();
    whirr->name = "whirr";
    whirr->samples.assign(44100, 0.f);
    wheel().fxSouce->clip = whirr;
    tap(mainpaths::spinButton);
    EXPECT_EQ(gc().spins, 1);
    EXPECT_EQ(Utils_::spinCount, 1);
    // The slice is drawn when the spin starts, not when the wheel stops, so the index and its
    // prize can be read here and used to predict the landing and the credit.
    const int index = wheel().lastIndex();
    ASSERT_GE(index, 0);
    const auto prize = wheel().wheelRewards[index].Reward;
    auto& spinBtn = *object(mainpaths::spinButton).getComponent<engine::Button>();
    auto& redeem = *object(mainpaths::redeemButton).getComponent<engine::Button>();
    EXPECT_FALSE(spinBtn.interactable());
    EXPECT_FALSE(redeem.interactable());
    EXPECT_FALSE(wheel().animator->enabled());
    EXPECT_TRUE(wheel().fxSouce->isPlaying());
    // Integer division drops the fraction: seven rewards give 360 / 7 = 51 degrees a slice. For
    // index 2 the target must then lie between 1440 - 102 - 10 = 1328 and 2160 - 102 + 10 = 2068,
    // that is four to six turns less the slice's offset, with 10 degrees of play at each end.
    const int step = 360 / static_cast<int>(wheel().wheelRewards.size());
    EXPECT_GE(wheel().lastTarget(), 4 * 360 - index * step - 10);
    EXPECT_LE(wheel().lastTarget(), 6 * 360 - index * step + 10);

    // The prize reaches the balance when the wheel lands, ahead of the count on screen. The
    // buttons therefore have to be still disabled here and free only after the next 2.3 s, which
    // outlast the 0.2 s pause and the 2 s count.
    ASSERT_TRUE(waitFor([&] { return gc().currentTokens == prize; }, 5.1));
    EXPECT_FLOAT_EQ(object(mainpaths::wheelTurner).transform().localEulerAngles().z,
                    wheel().lastTarget());
    EXPECT_FALSE(wheel().fxSouce->isPlaying());
    EXPECT_FALSE(spinBtn.interactable());
    eng.advance(2.3);
    EXPECT_TRUE(spinBtn.interactable());
    EXPECT_TRUE(redeem.interactable());
    EXPECT_EQ(text(mainpaths::tokenText), std::to_string(prize));
    auto record = read("Users/" + uid());
    EXPECT_EQ(record.at("tokens"), prize);
    EXPECT_EQ(record.at("spins"), 1);
    EXPECT_EQ(record.at("spinCount"), 1);
    EXPECT_EQ(fairy.outs, 1);
    EXPECT_TRUE(wheel().animator->enabled());
    eng.advance(1.5);  // the background fades out over 2 s after a 1 s pause ...
    // The two checkpoints lie 1.5 s and 3.1 s on, one inside and one past the three seconds of
    // pause and fade. The source has to follow the wheel's volume field at both.
    EXPECT_LT(wheel().volume, 1.0f);
    EXPECT_FLOAT_EQ(wheel().audioSource->volume(), wheel().volume);
    eng.advance(1.6);  // ... and is back at full volume when the fade ends
    EXPECT_EQ(wheel().volume, 1.0f);
    EXPECT_EQ(wheel().audioSource->volume(), 1.0f);
    // current is static and would otherwise outlast this test, so the reference to the local type
    // is dropped.
    FairyControllerBase::current.reset();
}

TEST_F(MainScreen, ASpinCutShortByQuittingIsOnRecordWithItsCostAndPrize) {
    // The fresh account's two spins are the starting point for the stored 1 below.
    ASSERT_EQ(gc().spins, 2);
    tap(mainpaths::spinButton);
    // One second in, the wheel is still turning, so the quit falls between the charge and the
    // credit. The half second after the quit lets the last writes reach the database.
    eng.advance(1.0);
    eng.quit();
    eng.advance(0.5);
    const auto record = read("Users/" + uid());
    auto* wheel = WheelController::Instance.get();
    ASSERT_NE(wheel, nullptr);
    ASSERT_GE(wheel->lastIndex(), 0);
    EXPECT_EQ(record.at("spins"), 1) << "the spin's cost is written when it starts";
    EXPECT_EQ(record.at("spinCount"), 1);
    // wheelSpinPrize keeps the outcome of a spin that has been paid for but not credited, so an
    // interrupted spin leaves both its cost and what it won in the record.
    EXPECT_EQ(record.at("wheelSpinPrize"), wheel->wheelRewards[wheel->lastIndex()].Reward);
    EXPECT_FALSE(record.as_object().contains("tokens")) << "the prize is not credited yet";
    EXPECT_EQ(record.at("isOnline"), false);
}

TEST_F(MainScreen, AFinishedSpinCreditsThePrizeAndClosesItsRecord) {
    tap(mainpaths::spinButton);
    // Six seconds cover the whole turn. The count on screen may still be running, but the record
    // does not wait for it.
    eng.advance(6.0);
    auto* wheel = WheelController::Instance.get();
    const auto prize = wheel->wheelRewards[wheel->lastIndex()].Reward;
    const auto record = read("Users/" + uid());
    EXPECT_EQ(record.at("tokens"), prize);
    EXPECT_EQ(record.at("spins"), 1);
    // The key disappears once the prize is in the tokens, so its presence marks only a spin with a
    // prize outstanding.
    EXPECT_FALSE(record.as_object().contains("wheelSpinPrize"));
}

TEST_F(MainScreen, AWheelThatRefusesToTurnTakesNoSpin) {
    auto* wheel = WheelController::Instance.get();
    ASSERT_NE(wheel, nullptr);
    // Without rewards there is no slice to land on, so the wheel declines. The spin must be
    // charged only after the wheel has accepted: the count stays at 2 and the record gets no spins
    // key at all, not a rewritten 2.
    wheel->wheelRewards.clear();
    tap(mainpaths::spinButton);
    eng.advance(1.0);
    EXPECT_EQ(gc().spins, 2);
    EXPECT_EQ(Utils_::spinCount, 0);
    EXPECT_EQ(text(mainpaths::spinsText), "2");
    const auto record = read("Users/" + uid());
    EXPECT_FALSE(record.as_object().contains("spins"));
    EXPECT_FALSE(record.as_object().contains("wheelSpinPrize"));
    EXPECT_TRUE(logged("the wheel cannot spin"));
}

TEST_F(MainScreen, PauseAndResumeWriteTheOnlineState) {
    eng.setPaused(true);
    // The state is written through the database, so each change needs a step before it can be read
    // back.
    eng.step();
    EXPECT_EQ(read("Users/" + uid() + "/isOnline"), false);
    eng.setPaused(false);
    eng.step();
    EXPECT_EQ(read("Users/" + uid() + "/isOnline"), true);
}

TEST_F(MainScreen, AMarkerFromAnotherSignInShowsTheLoginErrorAndAbsentOrEqualOnesDoNot) {
    // The device keeps the marker of its own sign-in, and the dialog answers only to a stored
    // marker that is present and different. The absent and the equal one are tried first, while
    // the dialog is still closed, since an open dialog would tell nothing about them.
    const std::string mine = platform::prefString("accesToken_device");
    const std::string path = "Users/" + uid() + "/accessToken";
    write(path, nullptr);
    eng.step();
    EXPECT_FALSE(active(mainpaths::loginErrorDialog));
    write(path, boost::json::value(mine));
    eng.step();
    EXPECT_FALSE(active(mainpaths::loginErrorDialog));
    write(path, boost::json::value(std::string(64, 'a')));
    eng.step();
    EXPECT_TRUE(active(mainpaths::loginErrorDialog));
}

TEST_F(MainScreen, ListenerErrorsAndUnusableValuesAreLoggedAndChangeNothing) {
    using Handler = void (GameController::*)(const sdk::db::ValueChangedEventArgs&);
    // Pairs a listener with a function that renders the state it may change as text, so booleans,
    // numbers and dialog visibility can all be compared the same way before and after a call.
    // parsesValues is false for the sign-in marker, where any text is a valid value and may
    // rightly open the dialog.
    struct Case {
        const char* name;
        Handler handler;
        std::function<std::string()> state;
        bool parsesValues = true;
    };
    auto& c = gc();
    const Case cases[] = {
        {"HandleAccessToken", &GameController::HandleAccessToken,
         [&] { return std::to_string(active(mainpaths::loginErrorDialog)); }, false},
        {"updateAvgCpm", &GameController::updateAvgCpm,
         [] { return std::to_string(Utils_::avgCPM); }},
        {"updateBannerSwitch", &GameController::updateBannerSwitch, [] { return std::string(); }},
        {"updateFraudIpCheck", &GameController::updateFraudIpCheck,
         [] { return std::to_string(Utils_::isFraudIpCheckEnabled); }},
        {"updateScreenOutPayout", &GameController::updateScreenOutPayout,
         [] { return std::to_string(Utils_::screenoutPoints); }},
        {"updateAdPriority", &GameController::updateAdPriority,
         [&] { return std::to_string(c.videoOrReward); }},
        {"updateTotalRevenue", &GameController::updateTotalRevenue,
         [] { return std::to_string(Utils_::totalRevenue); }},
        {"updateTotalImpr", &GameController::updateTotalImpr,
         [] { return std::to_string(Utils_::totalImprCount); }},
    };
    // Values other than zero are needed here: a handler that fell back to 0 on bad input would
    // otherwise look as if it had changed nothing.
    Utils_::totalRevenue = 1.25;
    Utils_::totalImprCount = 7;
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        const std::string before = cs.state();
        sdk::db::ValueChangedEventArgs failed;
        failed.databaseError = sdk::db::DatabaseError{sdk::db::DatabaseErrorCode::PermissionDenied,
                                                      std::string("listen refused for ") + cs.name};
        // The log is emptied and the message carries the handler's name, so a match can only come
        // from this call.
        logs.clear();
        (c.*cs.handler)(failed);
        EXPECT_TRUE(logged(std::string("listen refused for ") + cs.name));
        EXPECT_EQ(cs.state(), before);
        if (!cs.parsesValues) continue;

        // After the refused listen come a text where a number or switch is expected and then
        // arguments with no snapshot filled in. Both must leave the state exactly as it was.
        sdk::db::ValueChangedEventArgs malformed;
        malformed.snapshot =
            sdk::db::DataSnapshot(nullptr, "Controller/x", boost::json::value("not a value"));
        (c.*cs.handler)(malformed);
        EXPECT_EQ(cs.state(), before) << "a malformed value keeps the old one";

        (c.*cs.handler)(sdk::db::ValueChangedEventArgs{});
        EXPECT_EQ(cs.state(), before) << "an absent value keeps the old one";
    }
}

TEST_F(MainScreen, CountingDownForARedemptionChangesOnlyTheFigureOnDisplay) {
    gc().currentTokens = 60000;
    gc().tokenD = 60000;
    SideMenuController::Instance->points = 1.5;
    // Only the text runs down, from 60000 to 10000. The balance itself stays at 60000, and the
    // activity line therefore reports that figure, beside the 1.5 points taken from the side menu.
    gc().minusTokens(50000);
    EXPECT_FALSE(object(mainpaths::redeemButton).getComponent<engine::Button>()->interactable());
    // A count down takes as long as a count up, so 2.3 s see it finished and the redeem button
    // enabled again.
    eng.advance(2.3);
    EXPECT_EQ(text(mainpaths::tokenText), "10000");
    EXPECT_EQ(gc().currentTokens, 60000);
    EXPECT_TRUE(object(mainpaths::redeemButton).getComponent<engine::Button>()->interactable());
    eng.step();
    auto texts = activityTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Redeem Points : 1.5 Tokens : 60000 Spins : 2"),
              texts.end());
}

TEST_F(MainScreen, TheHandHidesByItselfAfterFourSeconds) {
    EXPECT_TRUE(active(mainpaths::handIndicator));
    eng.advance(4.1);
    EXPECT_FALSE(active(mainpaths::handIndicator));
}

}  // namespace
}  // namespace tarvolo::testing

namespace tarvolo::testing {
namespace {

TEST_F(MainScreen, AnAccountWithoutAPictureRequestsNone) {
    // A second gives a request time to start and fail, so the missing log lines show that none was
    // made.
    eng.advance(1.0);
    EXPECT_FALSE(logged("URL using bad/illegal format")) << lastLines();
    EXPECT_FALSE(logged("DownloadPhoto")) << lastLines();
    EXPECT_EQ(gc().photoImg->texture, nullptr);
}

// The account's picture is downloaded into the header's photo; a picture that cannot be had
// leaves the placeholder and says why in the log.
class PhotoDownload : public AppTest {
  protected:
    // Signs in a new account whose picture is at `path` of the test's HTTP server.
    void signInWithPicture(const std::string& path) {
        // Sign-in is done by hand from scene 0, because the picture address has to be part of the
        // account before the main screen starts. The assertions below return from the function
        // they stand in, which is why this helper returns void.
        seedController();
        eng.scenes().loadScene(0);
        eng.step();
        const std::string url = geo_.url + path;
        // The chooser is kept by the sign-in object and runs after the tap, so it holds its own
        // copy of the address, not a reference to this local.
        sdk::auth::GoogleSignIn::defaultInstance().setAccountChooser([url](auto&) {
            sdk::auth::AccountChoice choice;
            choice.email = AppTest::freshEmail();
            choice.displayName = "Pia";
            choice.pictureUrl = url;
            choice.password = kTestPassword;
            return engine::Task<sdk::auth::AccountChoice>::fromResult(choice);
        });
        ASSERT_TRUE(waitFor([&] {
            return object(signinpaths::googleButton).getComponent<engine::Button>()->interactable();
        }));
        tap(signinpaths::googleButton);
        ASSERT_TRUE(waitFor([&] { return inScene(1); })) << lastLines();
    }
};

TEST_F(PhotoDownload, TheAccountsPictureFillsThePhoto) {
    signInWithPicture("/pictures/photo.png");
    auto& gc = *GameController::Instance;
    // The download finishes some time after the screen opens. The wait also guards the dereference
    // that follows.
    ASSERT_TRUE(waitFor([&] { return gc.photoImg->texture != nullptr; })) << lastLines();
    auto& texture = *gc.photoImg->texture;
    ASSERT_EQ(texture.width(), 2);
    ASSERT_EQ(texture.height(), 1);
    const auto& px = texture.pixels();
    // Two pixels of four bytes make 8: opaque red (255, 0, 0, 255), then opaque blue (0, 0, 255,
    // 255). The length is checked first because the comparison reads that many bytes from the
    // start.
    ASSERT_GE(px.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(px.begin(), px.begin() + 8),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
}

TEST_F(PhotoDownload, AMissingPictureKeepsThePlaceholder) {
    signInWithPicture("/pictures/none.png");
    ASSERT_TRUE(waitFor([&] { return logged("404"); })) << lastLines();
    // The extra half second after the logged failure would expose a texture that was set late.
    eng.advance(0.5);
    EXPECT_EQ(GameController::Instance->photoImg->texture, nullptr);
}

}  // namespace
}  // namespace tarvolo::testing
