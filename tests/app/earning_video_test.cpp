// Rewarded and interstitial videos on the main screen: retries, the spins a
// closed video grants, what grants nothing, the panel's texts, the time-out
// and the banner's revenue.
#include "earning_fixture.h"

namespace tarvolo::testing {
namespace {

using sdk::ads::AdFormat;

// Plays simulated rewarded, interstitial and banner ads on the main screen and checks what each
// outcome does to spins, counters, revenue, dialogs, record and log. Tests usually set up failures
// or timings first, enter the main screen, wait for an ad to be ready, then open the panel and tap
// its video button. Changes to adSim take effect through another configure call, made here before
// the main screen is entered. Waits are simulated seconds, so their sums decide which side of a
// time limit a check falls on.
class Videos : public EarningTest {};

TEST_F(Videos, LoadFailuresRetryAfterTwoFourEightUpTo64SecondsAndASuccessResetsTheSequence) {
    // Seven failures and one success make eight load starts, hence seven gaps to compare.
    ads().failNextLoads(AdFormat::Rewarded, 7);
    seedController();
    enterMainScreen();
    // The moments at which a rewarded load starts; each failure is reported one second later.
    std::vector<double> starts;
    int seen = 0;
    // Passed to waitFor as its condition, so it samples the load counter on each poll and notes
    // the time when the counter has changed. Its return value ends the wait once a video is ready.
    auto track = [&] {
        if (ads().loadCount(AdFormat::Rewarded) != seen) {
            seen = ads().loadCount(AdFormat::Rewarded);
            starts.push_back(eng.time().unscaledTime);
        }
        return ads().isRewardedAdReady(manager().adUnitId);
    };
    // The expected gaps are 3, 5, 9, 17, 33, 65 and 65 seconds, 197 in all, so a limit of 400
    // leaves ample room.
    ASSERT_TRUE(waitFor(track, 400));
    ASSERT_EQ(starts.size(), 8u);
    // The delay doubles up to 64 and then stays there. Each gap is one second longer, because the
    // failure is reported a second after the load starts.
    const double expected[] = {2, 4, 8, 16, 32, 64, 64};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_NEAR(starts[i + 1] - starts[i], 1 + expected[i], 0.05) << "retry " << i + 1;
    EXPECT_EQ(manager().retryAttemptRewarded, 0);

    // After the success, a new failure waits 2 seconds again.
    ads().failNextLoads(AdFormat::Rewarded, 1);
    openPanel();
    tap(mainpaths::videoButton);
    eng.advance(1);
    // Closing the video uses it up, which brings on the next load, the one set to fail.
    tap("AdOverlay/CloseButton");
    // Only the list is emptied; seen keeps its count, so earlier loads are not recorded again.
    starts.clear();
    ASSERT_TRUE(waitFor(track, 30));
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NEAR(starts[1] - starts[0], 1 + 2, 0.05);
}

TEST_F(Videos, AWatchedVideoSetsTheSpinsToTwoOrThreeWhateverWasLeftAndWritesTheCounters) {
    adSim.bannerRevenue = 0;  // only the videos' revenue here
    ads().configure(adSim);
    enterWithVideoReady();
    std::set<int> granted;
    // Starting from 0 and from 1 tells setting from adding: a grant of 3 added to 1 would give 4
    // and fail the check. Six rounds give both grants a chance to occur.
    for (int before : {0, 1, 0, 1, 0, 1}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(waitFor([&] { return ads().isRewardedAdReady(manager().adUnitId); }));
        gc().spins = before;
        // These totals grow from round to round, so each round compares against its own starting
        // values.
        const auto videos = Utils_::videoWatchedCount, impressions = Utils_::totalImprCount;
        const double revenue = Utils_::totalRevenue;
        openPanel();
        EXPECT_EQ(text(mainpaths::videoDes), "Watch video get more Spins");
        tap(mainpaths::videoButton);
        EXPECT_TRUE(active(mainpaths::loadingPanel)) << "covers the screen until the video shows";
        eng.advance(0.5);
        EXPECT_FALSE(active(mainpaths::loadingPanel));
        EXPECT_TRUE(active("AdOverlay"));
        // The full length is waited again after the half second above: 15 + 2 for the end card +
        // 0.2 = 17.2 seconds.
        watchToEnd();
        const int s = gc().spins;
        EXPECT_TRUE(s == 2 || s == 3) << s;
        granted.insert(s);
        EXPECT_EQ(text(mainpaths::spinsText), std::to_string(s));
        EXPECT_TRUE(active(mainpaths::earningDialog));
        EXPECT_EQ(text(mainpaths::earningText), "You got " + std::to_string(s) + " Spins");
        EXPECT_EQ(Utils_::videoWatchedCount, videos + 1);
        EXPECT_EQ(Utils_::totalImprCount, impressions + 1);
        EXPECT_DOUBLE_EQ(Utils_::totalRevenue, revenue + adSim.rewardedRevenue);
        EXPECT_EQ(stored("spins"), s);
        EXPECT_EQ(stored("videoWatchedCount"), videos + 1);
        EXPECT_EQ(stored("totalImprCount"), impressions + 1);
        tap(mainpaths::earningOk);
    }
    EXPECT_EQ(granted, (std::set<int>{2, 3})) << "both grants occur";
    EXPECT_EQ(
        countLogged("reward_video_done \n Network : TestNet \n Points : 0 Tokens : 0 Spins : "), 6);
    EXPECT_EQ(countLogged("Reward revenue Paid : 0.012"), 6);
}

TEST_F(Videos, AVideoClosedEarlyGrantsNothingEvenAfterARewardedOne) {
    enterWithVideoReady();
    gc().spins = 0;
    openPanel();
    tap(mainpaths::videoButton);
    watchToEnd();
    ASSERT_EQ(Utils_::videoWatchedCount, 1);
    // The first grant is kept to compare with the record after the second video.
    const int spins = gc().spins;
    tap(mainpaths::earningOk);

    // The next video is closed after five seconds: no reward, no spins, no counters.
    gc().spins = 0;
    ASSERT_TRUE(waitFor([&] { return ads().isRewardedAdReady(manager().adUnitId); }));
    openPanel();
    tap(mainpaths::videoButton);
    // Five of fifteen seconds, well before the reward is due.
    eng.advance(5);
    tap("AdOverlay/CloseButton");
    EXPECT_FALSE(active("AdOverlay"));
    EXPECT_EQ(gc().spins, 0);
    EXPECT_EQ(Utils_::videoWatchedCount, 1);
    EXPECT_FALSE(active(mainpaths::earningDialog));
    // Setting gc().spins to 0 above changed only the value in memory. The record still holds the
    // first grant, which shows that the early close wrote no spins.
    EXPECT_EQ(stored("spins"), spins);
    EXPECT_EQ(countLogged("reward_video_done"), 1);
    // A closed video is used up; the next one loads.
    EXPECT_TRUE(waitFor([&] { return ads().isRewardedAdReady(manager().adUnitId); }, 3));
}

TEST_F(Videos, AnInterstitialGrantsOnCloseWithoutARewardEvent) {
    // Keeps rewarded videos from ever loading during the test, so the button has to fall back on
    // the interstitial.
    ads().failNextLoads(AdFormat::Rewarded, 1000);
    enterWithVideoReadyOr(
        [&] { return ads().isInterstitialReady(manager().interstitialAdUnitId); });
    gc().spins = 0;
    openPanel();
    EXPECT_EQ(text(mainpaths::videoDes), "Watch video get more Spins");
    tap(mainpaths::videoButton);
    // Four seconds is halfway through the eight-second interstitial and still before it can be
    // skipped.
    eng.advance(4);
    EXPECT_TRUE(active(mainpaths::loadingPanel)) << "stays up behind an interstitial";
    EXPECT_FALSE(active("AdOverlay/CloseButton")) << "an interstitial is skippable after 5 s";
    watchToEnd(8);
    EXPECT_FALSE(active(mainpaths::loadingPanel));
    EXPECT_TRUE(gc().spins == 2 || gc().spins == 3);
    EXPECT_EQ(countLogged("video_interstitial_watched \n Network : TestNet"), 1);
    EXPECT_EQ(countLogged("Interstitial revenue Paid : 0.006"), 1);
    EXPECT_EQ(stored("videoWatchedCount"), 1);
}

TEST_F(Videos, ADisplayFailureFollowedByTheCloseGrantsNothingAndTheNextVideoStillPays) {
    enterWithVideoReady();
    gc().spins = 0;
    // The load succeeds and only the showing fails, so the button is enabled and the failure comes
    // after the tap.
    ads().failNextShows(AdFormat::Rewarded, 1);
    openPanel();
    tap(mainpaths::videoButton);
    eng.advance(0.5);
    EXPECT_FALSE(active(mainpaths::loadingPanel));
    EXPECT_FALSE(manager().rewardAdFailedToDisplay) << "cleared by the close";
    EXPECT_EQ(gc().spins, 0);
    EXPECT_EQ(Utils_::videoWatchedCount, 0);

    ASSERT_TRUE(waitFor([&] { return ads().isRewardedAdReady(manager().adUnitId); }, 3));
    // The panel is still open from before, so the button can be tapped again directly.
    tap(mainpaths::videoButton);
    watchToEnd();
    EXPECT_TRUE(gc().spins == 2 || gc().spins == 3);
    EXPECT_EQ(Utils_::videoWatchedCount, 1);
}

TEST_F(Videos, ThePanelSaysLoadingUntilTheFirstRequestAndThenNoVideoAvailable) {
    // With both formats failing, neither a rewarded video nor an interstitial can enable the
    // button.
    ads().failNextLoads(AdFormat::Rewarded, 1000);
    ads().failNextLoads(AdFormat::Interstitial, 1000);
    seedController();
    enterMainScreen();
    ASSERT_TRUE(waitFor([&] { return manager().loadAdsCalls == 1; }));
    eng.advance(3);
    openPanel();
    EXPECT_EQ(text(mainpaths::videoDes), "Loading Video...");
    EXPECT_FALSE(object(mainpaths::videoButton).getComponent<engine::Button>()->interactable());
    // The button is disabled; pressing it as the panel's action shows nothing and only
    // starts the time-out, which ends without effect.
    MoreSpinPanel::Instance->onVideoBtn();
    eng.step();
    EXPECT_EQ(text(mainpaths::videoDes), "No Video Available, Try again later.");
    EXPECT_FALSE(active(mainpaths::loadingPanel));
    // Passes the ten-second time-out, which must raise no alert when no video was started.
    eng.advance(11);
    EXPECT_FALSE(active(mainpaths::adAlertDialog));
    EXPECT_FALSE(gc().isAdTimeOut);
    // Closing and reopening the panel must not bring the loading text back once a request has been
    // made.
    object(mainpaths::moreSpinPanel).setActive(false);
    openPanel();
    EXPECT_EQ(text(mainpaths::videoDes), "No Video Available, Try again later.");
}

TEST_F(Videos, AVideoStillCoveredAfterTenSecondsTimesOutYetGrantsWhenItCloses) {
    // Twenty seconds keeps the interstitial on screen past the ten-second time-out; the usual
    // eight would end before it.
    adSim.interstitialSeconds = 20;
    ads().configure(adSim);
    ads().failNextLoads(AdFormat::Rewarded, 1000);
    enterWithVideoReadyOr(
        [&] { return ads().isInterstitialReady(manager().interstitialAdUnitId); });
    gc().spins = 0;
    openPanel();
    tap(mainpaths::videoButton);
    eng.advance(10.2);
    EXPECT_FALSE(active(mainpaths::loadingPanel));
    EXPECT_TRUE(active(mainpaths::adAlertDialog));
    EXPECT_TRUE(gc().isAdTimeOut);
    // 10.2 seconds have passed and this adds 10 + 2 + 0.2, so 22.4 in all, just beyond the 20
    // seconds of video and 2 of end card.
    watchToEnd(10);
    EXPECT_TRUE(gc().spins == 2 || gc().spins == 3);
}

TEST_F(Videos, AVideoTheNetworkDeliversLateTimesOutWithTheAlertYetGrantsWhenWatched) {
    // Delivery at 12 seconds falls after the time-out at 10. The checks below sit at 9.8, 10.2 and
    // 12.2 seconds, on either side of both moments.
    adSim.displaySeconds = 12;
    ads().configure(adSim);
    enterWithVideoReady();
    gc().spins = 0;
    openPanel();
    tap(mainpaths::videoButton);
    eng.advance(9.8);
    EXPECT_TRUE(active(mainpaths::loadingPanel));
    EXPECT_FALSE(active("AdOverlay")) << "nothing on screen until the network delivers";
    eng.advance(0.4);
    EXPECT_FALSE(active(mainpaths::loadingPanel));
    EXPECT_TRUE(active(mainpaths::adAlertDialog));
    EXPECT_EQ(text(mainpaths::adAlertDialog + std::string("/Card/Title")), "No video");
    eng.advance(2);
    EXPECT_TRUE(active("AdOverlay"));
    watchToEnd();
    EXPECT_TRUE(gc().spins == 2 || gc().spins == 3);
}

TEST_F(Videos, ABannerThatFailsThreeTimesAddsEachPaidImpressionOnce) {
    ads().failNextLoads(AdFormat::Banner, 3);
    seedController();
    enterMainScreen();
    ASSERT_TRUE(waitFor([&] { return ads().isBannerShown(manager().bannerAdUnitId); }, 10));
    eng.step();
    EXPECT_TRUE(active("BannerAd"));
    EXPECT_TRUE(manager().isBannerLoaded);
    EXPECT_TRUE(manager().isBannerShowing);
    // Three failed loads and the one that succeeded.
    EXPECT_EQ(ads().loadCount(AdFormat::Banner), 4);
    // Exactly one impression is paid, so the failed attempts have added no revenue.
    EXPECT_DOUBLE_EQ(Utils_::totalRevenue, adSim.bannerRevenue);
    eng.advance(adSim.bannerRefreshSeconds);
    EXPECT_DOUBLE_EQ(Utils_::totalRevenue, 2 * adSim.bannerRevenue);
    // The refresh paid a second impression but did not log the banner as loaded again.
    EXPECT_EQ(countLogged("Banner Ad Loaded"), 1);
    // A pause hides the banner; the resume shows it and checks it 45 seconds later.
    eng.setPaused(true);
    eng.step();
    EXPECT_FALSE(manager().isBannerShowing);
    EXPECT_FALSE(ads().isBannerShown(manager().bannerAdUnitId));
    eng.setPaused(false);
    eng.advance(1);
    EXPECT_TRUE(manager().isBannerShowing);
    // The third paid impression comes from showing the banner again after the pause.
    EXPECT_DOUBLE_EQ(Utils_::totalRevenue, 3 * adSim.bannerRevenue);
}

}  // namespace
}  // namespace tarvolo::testing
