// Surveys on the main screen: the demographic survey, paid surveys credited
// on close, screen-outs, closing without completing, and the panel's texts.
#include "earning_fixture.h"

namespace tarvolo::testing {
namespace {

// Drives the simulated survey provider through the real overlay buttons and compares the points on
// screen, the Utils_ counters, the stored player record and the activity log. The demographic
// survey comes first, so tests about paid surveys call enterWithSurvey and then passDemographics.
// The answering helper leaves the overlay open, which lets a test look at the state between
// completing a survey and closing it.
class Surveys : public EarningTest {
  protected:
    void enterWithSurvey() {
        seedController();
        enterMainScreen();
        // A failed ASSERT leaves only this helper, not the calling test, so the later steps of the
        // test would still run.
        ASSERT_TRUE(waitFor([&] { return surveys().isSurveyPresent(); })) << lastLines();
        openPanel();
    }
    // Opens the survey on offer and answers every question.
    void answerAll() {
        tap(mainpaths::surveyButton);
        ASSERT_TRUE(active("SurveyOverlay"));
        tap("SurveyOverlay/Card/StartButton");
        // Stops early if the answers disappear before the last question. With three questions it
        // taps Answer0, Answer1 and Answer2; the modulo keeps the index between 0 and 3 for longer
        // surveys.
        for (int q = 0; q < surveySim.questions && active("SurveyOverlay/Card/Answer0"); ++q)
            tap("SurveyOverlay/Card/Answer" + std::to_string(q % 4));
    }
    // Completes the demographic survey and waits for the first paid one.
    void passDemographics() {
        // Needs the demographic survey on offer and the panel open. Afterwards one survey counts
        // as completed, no points are earned and the earning dialog is dismissed, which is the
        // baseline the callers' numbers build on.
        answerAll();
        tap("SurveyOverlay/Card/DoneButton");
        tap(mainpaths::earningOk);
        ASSERT_TRUE(waitFor([&] { return surveys().isSurveyPresent(); }));
    }
};

TEST_F(Surveys, TheDemographicSurveyUnlocksSurveysAndPaysNothing) {
    enterWithSurvey();
    EXPECT_EQ(gc().surveySubclass, Utils_::demoSurveyTag);
    EXPECT_EQ(text(mainpaths::surveyDes), "Complete the Short Survey to Unlock Surveys!");
    EXPECT_TRUE(object(mainpaths::surveyButton).getComponent<engine::Button>()->interactable());
    answerAll();
    tap("SurveyOverlay/Card/DoneButton");
    EXPECT_TRUE(active(mainpaths::earningDialog));
    EXPECT_EQ(text(mainpaths::earningText), "You have unlocked more Surveys!");
    EXPECT_EQ(points(), 0);
    // The demographic survey counts as completed although it adds no points.
    EXPECT_EQ(Utils_::surveyCompletedCount, 1);
    EXPECT_EQ(Utils_::surveyPointsEarned, 0);
    // Gives the write time to reach the record. stored() returns -1 for an absent key, so the 0
    // below means that the key is there and holds zero.
    eng.advance(0.5);
    EXPECT_EQ(stored("points"), 0);
    EXPECT_EQ(stored("surveyCompletedCount"), 1);
    ASSERT_TRUE(waitFor([&] { return surveys().isSurveyPresent(); }));
    // The paid survey follows.
    EXPECT_EQ(text(mainpaths::surveyDes), "Complete Survey Earn 150 Points");
}

TEST_F(Surveys, APaidSurveyIsCreditedWhenItClosesNotWhenItCompletes) {
    enterWithSurvey();
    passDemographics();
    // Taken after the demographic survey, so the later difference is the paid survey's share
    // alone.
    const auto cpaBefore = Utils_::surveyCPA;
    // Read while this survey is still the current one; after it closes another may be on offer.
    const std::int32_t cpa = surveys().current().surveyCPA;
    answerAll();
    // Completed, still open: counted, not credited, and the game clock stands still.
    EXPECT_EQ(Utils_::surveyCompletedCount, 2);
    EXPECT_EQ(Utils_::surveyPointsEarned, 150);
    EXPECT_EQ(Utils_::surveyCPA, cpaBefore + cpa);
    EXPECT_EQ(points(), 0);
    EXPECT_EQ(eng.time().timeScale, 0);
    // advance(1) moves the engine on by a second, yet the scaled time must not change while
    // timeScale is 0.
    const double scaled = eng.time().time;
    eng.advance(1);
    EXPECT_EQ(eng.time().time, scaled);

    tap("SurveyOverlay/Card/DoneButton");
    EXPECT_FALSE(active("SurveyOverlay"));
    EXPECT_EQ(points(), 150);
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 150");
    EXPECT_TRUE(active(mainpaths::earningDialog));
    EXPECT_EQ(text(mainpaths::earningText), "You got 150 Points");
    EXPECT_EQ(eng.time().timeScale, 1);
    // Long enough for the record and also for the closing line, which comes a second after the
    // close.
    eng.advance(1.2);
    EXPECT_EQ(stored("points"), 150);
    EXPECT_EQ(stored("surveyCompletedCount"), 2);
    EXPECT_EQ(stored("surveyPointsEarned"), 150);
    EXPECT_EQ(stored("surveyCPA"), static_cast<double>(cpaBefore + cpa));
    EXPECT_EQ(countLogged("survey_completed : Points : 150  Advertising Id :  Ip : 127.0.0.1"), 1);
    // Each line is written once per event (the closing line a second later, with the points
    // of the survey then on offer).
    EXPECT_EQ(countLogged("Survey Closed : Reward Points : "), 2);
    EXPECT_EQ(countLogged("Survey Opened : Reward Points : "), 2);
    EXPECT_EQ(countLogged("Survey Available : Reward Points : 0 Survey Class : Demographics"), 1);
    // One line is for the survey answered here, the other for the paid survey offered after it.
    EXPECT_EQ(countLogged("Survey Available : Reward Points : 150 Survey Class : Basic"), 2);
}

TEST_F(Surveys, AScreenOutPaysTheConfiguredPayoutOrNothing) {
    struct Case {
        int payout;
        double points;
        long long count;
        const char* line;
    };
    // Both cases run on the same screen and player. A payout of 20 adds 20 points and one
    // screen-out; a payout of 0 adds neither, yet its log line is still written.
    for (const Case c : {Case{20, 20, 1, "Survey_User_Not_Eligible : Reward Points : 20 Ip : "},
                         Case{0, 0, 0, "Survey_User_Not_Eligible : Reward Points : 0 Ip : "}}) {
        SCOPED_TRACE(c.payout);
        if (!GameController::Instance) enterWithSurvey();
        write("Controller/surveyScreenoutPayout", c.payout);
        // Lets the changed controller setting reach Utils_::screenoutPoints before a survey is
        // opened.
        eng.step();
        ASSERT_EQ(Utils_::screenoutPoints, c.payout);
        ASSERT_TRUE(waitFor([&] { return surveys().isSurveyPresent(); }));
        // Only needed while the demographic survey is still on offer; the second case normally
        // finds a paid one.
        if (gc().surveySubclass == Utils_::demoSurveyTag) passDemographics();
        // Differences are compared because the first case leaves its 20 points and its screen-out
        // behind.
        const double before = points();
        const auto screenouts = Utils_::screenoutCount;
        // Set only after the demographic survey has been passed, so that it is the paid survey
        // that is cut short.
        surveys().forceScreenout(true);
        tap(mainpaths::surveyButton);
        tap("SurveyOverlay/Card/StartButton");
        tap("SurveyOverlay/Card/Answer1");
        // Checked with the overlay still open: a screen-out pays at once, unlike a completed
        // survey, which pays on close.
        EXPECT_EQ(points() - before, c.points);
        EXPECT_EQ(Utils_::screenoutCount - screenouts, c.count);
        EXPECT_EQ(Utils_::surveyPointsEarned, 0) << "a screen-out is not a completed survey";
        EXPECT_EQ(countLogged(c.line), 1);
        tap("SurveyOverlay/Card/DoneButton");
        EXPECT_EQ(points() - before, c.points) << "closing adds nothing more";
        if (c.payout > 0) {
            EXPECT_EQ(text(mainpaths::earningText), "You got 20 Points");
            eng.advance(0.5);
            // An absolute 1 works here because only the first case has a payout above zero.
            EXPECT_EQ(stored("screenoutCount"), 1);
            EXPECT_EQ(stored("points"), points());
        }
        // The dialog may not be open when nothing was paid, so the tap depends on it.
        if (active(mainpaths::earningOk)) tap(mainpaths::earningOk);
    }
}

TEST_F(Surveys, ClosingAnUnfinishedSurveyCreditsNothingButLogsAndRestartsTheClock) {
    enterWithSurvey();
    passDemographics();
    tap(mainpaths::surveyButton);
    tap("SurveyOverlay/Card/StartButton");
    // One answer out of three leaves the survey unfinished.
    tap("SurveyOverlay/Card/Answer2");
    EXPECT_EQ(eng.time().timeScale, 0);
    tap("SurveyOverlay/Card/CloseButton");
    EXPECT_EQ(eng.time().timeScale, 1);
    EXPECT_EQ(points(), 0);
    // The one completed survey is the demographic one.
    EXPECT_EQ(Utils_::surveyCompletedCount, 1);
    EXPECT_FALSE(active(mainpaths::earningDialog));
    eng.advance(1.2);
    EXPECT_EQ(countLogged("Survey Closed : Reward Points : "), 2) << "the demographic one and this";
    // The prefix includes the 150 points, so the opening of the demographic survey is not counted.
    EXPECT_EQ(countLogged("Survey Opened : Reward Points : 150 Ip : "), 1);
}

TEST_F(Surveys, ThePanelOffersOnlySurveysThatPayOrUnlock) {
    enterWithSurvey();
    passDemographics();
    struct Case {
        std::int64_t points;
        std::string subclass;
        bool enabled;
        std::string text;
    };
    // Points above zero make an offer, zero points do so only with the demographic subclass, and
    // any other zero-point survey disables the button.
    const Case cases[] = {
        {150, "Basic", true, "Complete Survey Earn 150 Points"},
        {0, Utils_::demoSurveyTag, true, "Complete the Short Survey to Unlock Surveys!"},
        {0, "Basic", false, "No Survey available"},
    };
    for (const auto& c : cases) {
        // Setting the fields directly tests the panel's choice without needing the provider to
        // offer such surveys.
        gc().surveyPoints = c.points;
        gc().surveySubclass = c.subclass;
        MoreSpinPanel::Instance->checkSurvey();
        EXPECT_EQ(text(mainpaths::surveyDes), c.text);
        EXPECT_EQ(object(mainpaths::surveyButton).getComponent<engine::Button>()->interactable(),
                  c.enabled);
    }
    // A zero-point survey that is not the demographic one shows the points message with 0.
    gc().surveySubclass = "Basic";
    gc().onSurveyCompleted(std::int64_t{0});
    EXPECT_EQ(text(mainpaths::earningText), "You got 0 Points");
    tap(mainpaths::earningOk);
    // No survey on offer.
    gc().surveyPoints = 150;
    // The last case left the button disabled; with 150 points this call enables it again, so the
    // tap below can work.
    MoreSpinPanel::Instance->checkSurvey();
    // Makes the next offer fail, so no new survey replaces the rejected one and the panel can
    // settle on its empty text.
    surveys().failNextOffers(1);
    tap(mainpaths::surveyButton);
    tap("SurveyOverlay/Card/RejectButton");
    EXPECT_TRUE(SurveyManager::surveyRejected);
    // The rejected mark is temporary and must clear by itself within three seconds.
    ASSERT_TRUE(waitFor([&] { return !SurveyManager::surveyRejected; }, 3));
    EXPECT_FALSE(surveys().isSurveyPresent());
    EXPECT_EQ(text(mainpaths::surveyDes), "No Survey available");
}

}  // namespace
}  // namespace tarvolo::testing
