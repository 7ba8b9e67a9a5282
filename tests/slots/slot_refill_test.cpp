// The way on for a player who cannot afford a spin: the low-balance offer with a
// free refill of play money once every few hours and its countdown, its texts
// saying only what the panel does.
#include "slots/slot_refill.h"

#include <gtest/gtest.h>

#include "slot_scene_fixture.h"
#include "slots/refill_offer.h"

namespace tarvolo::slots::testing {
namespace {

// The device clock the refill reads, moved by the test.
struct FakeDeviceClock {
    // In seconds. The tests only ever add to it or compare with it, so waits of hours pass without
    // stepping the engine that long.
    std::int64_t now = 1'800'000'000;
    // The installed function holds this object's address, so the clock must outlive its readers.
    // Each test declares it before the SlotScene, which is therefore destroyed first.
    FakeDeviceClock() {
        setRefillClockSource([this] { return now; });
    }
    // Without this reset the next test's refill would read the time through a clock that no longer
    // exists.
    ~FakeDeviceClock() { setRefillClockSource({}); }
};

// Call this only while the offer is open: findObject finds active objects only, and the EXPECT
// records a failed lookup but does not stop the function before the pointer is used.
const engine::Text& offerText(const char* name) {
    auto* o = engine::findObject(std::string("Canvas/SpecialOffer/Content/Card/") + name);
    EXPECT_NE(o, nullptr) << name;
    return *o->getComponent<engine::Text>();
}
engine::Button& offerButton(const char* name) {
    auto* o = engine::findObject(std::string("Canvas/SpecialOffer/Content/Card/") + name);
    EXPECT_NE(o, nullptr) << name;
    return *o->getComponent<engine::Button>();
}
// The refill's coins on the panel (findObject finds active objects only).
bool giftShown() { return engine::findObject("Canvas/SpecialOffer/Content/Card/Gift") != nullptr; }
bool offerOpen() {
    auto* c = engine::findObject("Canvas/SpecialOffer/Content");
    return c && c->activeInHierarchy();
}

TEST(SlotRefill, APlayerWhoCannotAffordASpinTakesARefillOnceEveryFourHoursWithACountdown) {
    FakeDeviceClock clock;
    // "soffer" keeps the offer from opening by itself; a tap on SPIN still shows the way on.
    SlotScene s({.prefs = [](engine::Preferences& p) {
        // "mm" holds the balance as text. 30,000 is below the lowest line bet, so even one line
        // cannot be paid.
        p.setString("mm", "30000");
        p.setInt("soffer", 1);
    }});
    ASSERT_FALSE(offerOpen());
    const double start = s.m().money;
    s.m().Spin();
    EXPECT_EQ(s.m().state(), MachineState::Idle) << "no spin below the lowest line bet";
    EXPECT_DOUBLE_EQ(s.m().money, start);
    // The panel is looked at after an engine step, here and after each later tap or clock change
    // that should alter it.
    s.eng.step();
    ASSERT_TRUE(offerOpen()) << "the tap on SPIN opens the offer";
    EXPECT_EQ(offerText("Text").text,
              "Out of coins for a spin?\nTake a free refill of 1,000,000 coins.");
    EXPECT_EQ(offerText("Countdown").text, "");
    EXPECT_TRUE(giftShown()) << "the refill's coins, while it is due";
    ASSERT_TRUE(offerButton("Take").isInteractable());
    offerButton("Take").click();
    s.eng.step();
    EXPECT_FALSE(offerOpen());
    EXPECT_DOUBLE_EQ(s.m().money, start + 1000000);
    EXPECT_EQ(s.m().ledger.entries().back().reason, MoneyReason::Refill);
    EXPECT_EQ(s.m().ledger.entries().back().amount, 1000000);
    EXPECT_EQ(booksProblem(s.m()), "");

    // Spent again at once: the next refill waits four hours, counted down on the panel.
    s.m().changeMoney(-(s.m().money - 1000), MoneyReason::Bet);
    // One minute after the refill, 4:00:00 less 0:01:00 leaves the 3:59:00 expected below.
    clock.now += 60;
    EXPECT_FALSE(s.m().TakeRefill());
    s.m().Spin();
    s.eng.step();
    ASSERT_TRUE(offerOpen());
    EXPECT_EQ(offerText("Text").text,
              "Out of coins for a spin?\nYour next free refill of 1,000,000 coins is ready in");
    EXPECT_EQ(offerText("Countdown").text, "3:59:00");
    EXPECT_FALSE(giftShown()) << "the countdown stands where the coins were";
    EXPECT_FALSE(offerButton("Take").isInteractable());
    // Adds 3:58:55 to the minute already passed, which makes 3:59:55 and leaves 5 s. The next 5 s
    // reach four hours exactly, and the refill is due at that second, not one later.
    clock.now += 3 * 3600 + 58 * 60 + 55;
    s.eng.step();
    EXPECT_EQ(offerText("Countdown").text, "0:00:05");
    clock.now += 5;
    s.eng.step();
    EXPECT_EQ(offerText("Countdown").text, "");
    EXPECT_TRUE(giftShown());
    ASSERT_TRUE(offerButton("Take").isInteractable());
    offerButton("Take").click();
    EXPECT_DOUBLE_EQ(s.m().money, 1000 + 1000000);
    EXPECT_EQ(booksProblem(s.m()), "");
    // The stored value is the time the refill was taken, not the time the next one is due.
    EXPECT_EQ(engine::Preferences::get().getString(kRefillAtKey), std::to_string(clock.now))
        << "the wait runs on across restarts";
}

TEST(SlotRefill, NoRefillForAPlayerWhoCanStillSpinOrHasFreeSpinsOrAnOpenSpin) {
    FakeDeviceClock clock;
    // 50,000 is the border case: low enough for the offer to open by itself, yet still enough for
    // one line, so the refill is refused.
    SlotScene s({.prefs = [](engine::Preferences& p) { p.setString("mm", "50000"); }});
    s.eng.step();
    ASSERT_TRUE(offerOpen()) << "a balance at 50,000 opens the offer";
    EXPECT_EQ(offerText("Text").text,
              "Running low on coins?\nLower the bet or the lines to play on. Below 50,000 coins a "
              "free refill of 1,000,000 coins is yours once every 4 hours.");
    EXPECT_FALSE(offerButton("Take").isInteractable());
    EXPECT_FALSE(s.m().TakeRefill()) << "one line at the lowest bet is still a spin";

    // At 30,000 the balance no longer stands in the way, so the free spins are the only reason
    // left for the refusal. Setting them to 0 turns needsRefill true with nothing else changed.
    s.m().changeMoney(-20000, MoneyReason::Bet);
    s.m().totalFreeSpins = 2;
    EXPECT_FALSE(s.m().TakeRefill()) << "free spins cost nothing: they are played first";
    s.m().totalFreeSpins = 0;
    EXPECT_TRUE(s.m().needsRefill());
    // Back at 50,000 a single line can be paid. Its charge brings the balance below the lowest
    // line bet again, so now the open spin alone must hold the refill back.
    s.m().changeMoney(20000, MoneyReason::LineWin);
    s.m().lanes = 1;
    s.m().SetLine();
    s.m().Spin();
    ASSERT_EQ(s.m().state(), MachineState::Spinning);
    EXPECT_LT(s.m().money, SlotMachine::lowestLineBet());
    EXPECT_FALSE(s.m().TakeRefill()) << "not while a spin is open: its win may come";
    // Lets the open spin finish, as booksProblem wants each settled spin charged once and paid
    // once.
    ASSERT_TRUE(s.runUntilEvaluated(1, 30));
    EXPECT_EQ(booksProblem(s.m()), "");
}

TEST(SlotRefill, AStoredRefillTimeInTheFutureWaitsOneIntervalAtMost) {
    FakeDeviceClock clock;
    SlotScene s({.prefs = [&](engine::Preferences& p) {
        p.setString("mm", "0");
        // A time 50 hours ahead can come from a device clock that was set back. Counted plainly it
        // would mean a wait of 54 hours; the wait is capped at one interval instead.
        p.setString(kRefillAtKey, std::to_string(clock.now + 50 * 3600));
    }});
    EXPECT_EQ(s.m().refillSecondsLeft(), RefillTerms::intervalSeconds);
    // Text that is no number counts as no earlier refill: nothing is left to wait, and with a
    // balance of 0 the refill can be taken at once.
    engine::Preferences::get().setString(kRefillAtKey, "not a time");
    EXPECT_EQ(s.m().refillSecondsLeft(), 0);
    EXPECT_TRUE(s.m().TakeRefill());
    EXPECT_EQ(countdownText(4 * 3600), "4:00:00");
}

}  // namespace
}  // namespace tarvolo::slots::testing
