// The main screen reads right: wheel labels upright wherever the wheel rests and
// in one number format, icons beside their captions, controls clear of the
// bottom banner's strip.
#include <cmath>
#include <regex>

#include "app/game_controller.h"
#include "app/wheel_content.h"
#include "app/wheel_controller.h"
#include "app_fixture.h"

namespace tarvolo::testing {
namespace {

// Each test begins with the controller data seeded and the main screen entered. wheel() and gc()
// follow the Instance references without a null check, so they may be called only once that screen
// is up, which SetUp ensures.
class MainScreenLook : public AppTest {
  protected:
    void SetUp() override {
        seedController();
        enterMainScreen();
    }
    WheelController& wheel() { return *WheelController::Instance; }
    GameController& gc() { return *GameController::Instance; }
    // The label texts' turn on screen, in (-180, 180].
    std::vector<float> labelTurns() {
        std::vector<float> out;
        for (const auto& ref : wheel().labels()) {
            auto* label = ref.get();
            // An expired reference or a label without a child adds no entry, so the result can be
            // shorter than labels() and its positions need not match the slices.
            if (!label || label->childCount() == 0) continue;
            // fmod keeps the sign of its input, so the angle lands between -360 and 360 and one
            // correction is enough: 350 becomes -10, -190 becomes 170, and -180 becomes 180.
            float a = std::fmod(label->child(0).transform().eulerAngles().z, 360.0f);
            if (a > 180) a -= 360;
            if (a <= -180) a += 360;
            out.push_back(a);
        }
        return out;
    }
};

// The comparisons are strict, so rectangles that share only an edge do not overlap: spans 0 to 10
// and 10 to 20 fail on 10 < 10.
bool overlaps(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

TEST_F(MainScreenLook, NoWheelLabelReadsUpsideDownWhereverTheWheelComesToRest) {
    ASSERT_EQ(wheel().labels().size(), wheel().wheelRewards.size());
    for (int spin = 0; spin < 8; ++spin) {
        // Seeds 100 to 107 are set before the tap, so the eight rounds differ from one another yet
        // repeat from run to run.
        eng.service<engine::RandomStreams>().setMasterSeed(100 + spin);
        gc().spins = 1;
        gc().checkSpins();
        tap(mainpaths::spinButton);
        ASSERT_GE(wheel().lastIndex(), 0);
        // The button comes back only after the wheel has landed and the prize has been counted up,
        // so waiting for it guarantees a wheel at rest and allows the next round's tap.
        ASSERT_TRUE(waitFor(
            [&] {
                return object(mainpaths::spinButton).getComponent<engine::Button>()->interactable();
            },
            9));
        eng.step();
        const float rest = object(mainpaths::wheelTurner).transform().localEulerAngles().z;
        EXPECT_FLOAT_EQ(rest, wheel().lastTarget());
        for (float turn : labelTurns())
            EXPECT_LE(std::abs(turn), 90.0f + 1e-3f)
                << "spin " << spin << " resting at " << rest << " leaves a label turned " << turn;
    }
}

TEST_F(MainScreenLook, WheelAndDailyLabelsUseOneShortFormThatNamesTheirAmount) {
    // Whole figures below a thousand, then K and M: never "1,000" beside "50K".
    const std::regex shortForm(R"(([1-9][0-9]{0,2})(\.[0-9])?([KM])?)");
    // Returns the figure a label stands for, or -1 when it is not in the short form. "50K" gives
    // 50 times 1e3, "2.5K" gives 2500, while "1,000" and "0" fail the pattern.
    auto amount = [&](const std::string& name) -> double {
        std::smatch m;
        if (!std::regex_match(name, m, shortForm)) return -1;
        double v = std::stod(m[1].str() + m[2].str());
        if (m[3] == "K") v *= 1e3;
        if (m[3] == "M") v *= 1e6;
        if (!m[3].matched && m[2].matched) return -1;  // "2.5" alone is no short form
        return v;
    };
    for (const auto& ref : wheel().labels()) {
        const std::string shown = ref->child(0).getComponent<engine::Text>()->plainText();
        EXPECT_GE(amount(shown), 0) << "wheel label " << shown;
    }
    const std::pair<std::int64_t, const char*> expected[] = {
        {100, "100"},   {500, "500"},     {1000, "1K"},   {5000, "5K"},
        {50000, "50K"}, {600000, "600K"}, {2000000, "2M"}};
    // Amounts and names are compared slice by slice, so the order of the table matters, and equal
    // sizes must be established before the loop indexes both.
    ASSERT_EQ(wheel().wheelRewards.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(wheel().wheelRewards[i].Reward, expected[i].first);
        EXPECT_EQ(wheel().wheelRewards[i].Name, expected[i].second);
    }
    for (const auto& day : wheelContent().dayRewards) EXPECT_GT(amount(day.Name), 0) << day.Name;
}

TEST_F(MainScreenLook, ButtonIconsSitBesideTheirCaptionsNeverUnderThem) {
    gc().spins = 0;
    gc().checkSpins();
    tap(mainpaths::moreSpinsButton);
    int checked = 0;
    for (const char* path :
         {mainpaths::videoButton, mainpaths::surveyButton, mainpaths::moreSpinsButton}) {
        auto& button = object(path);
        auto* icon = button.find("Icon");
        auto* caption = button.find("Text");
        ASSERT_TRUE(icon && caption) << path;
        EXPECT_FALSE(overlaps(icon->transform().worldRect(), caption->transform().worldRect()))
            << path;
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST_F(MainScreenLook, EveryControlKeepsClearOfTheBottomBannersStrip) {
    // A bottom banner covers the lowest 50 pixels of the middle 320: nothing tappable there.
    const engine::Rect strip{-160, -400, 320, 50};
    gc().spins = 0;
    gc().checkSpins();
    for (const char* path : {mainpaths::spinButton, mainpaths::redeemButton,
                             mainpaths::moreSpinsButton, mainpaths::versionText}) {
        // The strip spans x from -160 to 160 and y from -400 to -350. A control whose lower edge
        // lies exactly at -350 still passes, because touching edges do not count.
        EXPECT_FALSE(overlaps(object(path).transform().worldRect(), strip)) << path;
    }
}

}  // namespace
}  // namespace tarvolo::testing
