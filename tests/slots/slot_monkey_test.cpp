// The monkey: thousands of seeded random taps, holds and releases on every
// control of a slot game, scene changes and quits at random moments, over a long
// run of game time. After every frame the books must be right: the ledger adds up
// to the balance, the balance is a finite whole number not below 0, no spin is
// charged or paid twice or left unpaid once it is over, and a machine that plays
// by itself comes back to the player within a bounded time. A failure names the
// seed that replays it (TARVOLO_MONKEY_SEED, TARVOLO_MONKEY_SECONDS).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "engine/ui/ui_input.h"
#include "slot_scene_fixture.h"
#include "slots/slot_refill.h"

namespace tarvolo::slots::testing {
namespace {

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoull(v, nullptr, 10) : fallback;
}

// The books, checked incrementally so every frame can afford it; they follow the
// ledger across scene changes and restarts of the same device.
class Books {
  public:
    std::string check(const SlotMachine& m) {
        if (!std::isfinite(m.money) || m.money < 0 || m.money != std::floor(m.money))
            return "balance " + std::to_string(m.money) + " is no whole number of coins";
        const auto& entries = m.ledger.entries();
        bool folded = !entries.empty() && entries.front().seq != firstSeq_;
        if (folded) {
            firstSeq_ = entries.front().seq;
            sum_ = 0;
            for (const auto& e : entries)
                if (e.seq <= lastSeq_) sum_ += e.amount;
        }
        for (const auto& e : entries) {
            if (e.seq <= lastSeq_) continue;
            lastSeq_ = e.seq;
            sum_ += e.amount;
            if (e.spin <= 0) continue;
            auto& [charges, pays] = spins_[e.spin];
            if (e.reason == MoneyReason::Bet || e.reason == MoneyReason::FreeSpin) {
                if (++charges > 1) return "spin " + std::to_string(e.spin) + " charged twice";
                unpaid_.insert(e.spin);
            }
            if (e.reason == MoneyReason::LineWin || e.reason == MoneyReason::FreeSpinWin ||
                e.reason == MoneyReason::Void) {
                if (++pays > 1) return "spin " + std::to_string(e.spin) + " paid twice";
                if (charges == 0) return "spin " + std::to_string(e.spin) + " paid, never charged";
                unpaid_.erase(e.spin);
            }
        }
        if (sum_ != std::int64_t(m.money))
            return "ledger sum " + std::to_string(sum_) + " != balance " +
                   std::to_string(std::int64_t(m.money));
        const auto open = m.currentSpin().settled ? 0 : m.currentSpin().id;
        for (auto id : unpaid_)
            if (id != open) return "spin " + std::to_string(id) + " is over and was never paid";
        return "";
    }
    size_t spins() const { return spins_.size(); }

  private:
    std::int64_t firstSeq_ = -1, lastSeq_ = 0, sum_ = 0;
    std::map<std::int64_t, std::pair<int, int>> spins_;
    std::set<std::int64_t> unpaid_;
};

// States the machine leaves by itself; the others wait for the player.
bool playsByItself(MachineState s) {
    return s == MachineState::Spinning || s == MachineState::Evaluating ||
           s == MachineState::Presenting || s == MachineState::FreeSpins;
}

struct MonkeyRun {
    std::string game;
    std::uint64_t seed;
    double seconds;  // game time to play
    long long tries = 0, taps = 0, holds = 0, sceneChanges = 0, quits = 0;
    size_t spins = 0;
};

std::string replay(const MonkeyRun& r) {
    std::ostringstream s;
    s << "replay: TARVOLO_MONKEY_SEED=" << r.seed << " TARVOLO_MONKEY_SECONDS=" << r.seconds
      << " slots_tests --gtest_filter='*SlotMonkey*/" << r.game << "'";
    return s.str();
}

void runMonkey(MonkeyRun& run) {
    std::mt19937_64 rng(run.seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&](size_t n) {
        return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng));
    };
    TempFolder device;
    // The refill's device clock runs with the game clock.
    double clockBase = 1'800'000'000, played = 0;
    setRefillClockSource([&] { return std::int64_t(clockBase + played); });
    Books books;
    auto scene = std::make_unique<SlotScene>(SceneOptions{
        .scene = run.game, .seed = run.seed, .profileFolder = device.path(), .allScenes = true});
    MachineState lastState = MachineState::Idle;
    double sinceChange = 0;
    long long lastEvaluated = -1;
    const char* const scenes[] = {"Game", "Game2", "Game3", "Lobby"};

    // One frame, then the books.
    auto frame = [&]() -> std::string {
        scene->eng.step();
        played += 1.0 / 60;
        SlotMachine* m = SlotMachine::Instance;
        if (!m) return "";
        if (auto problem = books.check(*m); !problem.empty()) return problem;
        if (m->state() != lastState || m->spinsEvaluated != lastEvaluated) {
            lastState = m->state();
            lastEvaluated = m->spinsEvaluated;
            sinceChange = 0;
        } else if (playsByItself(m->state()) && (sinceChange += 1.0 / 60) > 45) {
            return "the machine stayed " + std::string(stateName(m->state())) +
                   " for 45 s without the player";
        }
        return "";
    };

    while (played < run.seconds) {
        auto& input = scene->eng.service<engine::UiInput>();
        // Leaving and quitting matter most while a spin is open: they are likelier then.
        const SlotMachine* m = SlotMachine::Instance;
        const bool open = m && !m->currentSpin().settled;
        const double roll = std::uniform_real_distribution<double>(0, 1)(rng) * (open ? 0.3 : 1);
        if (roll < 0.004) {
            // The app is closed and started again.
            ++run.quits;
            scene->eng.quit();
            if (SlotMachine* m = SlotMachine::Instance)
                if (auto problem = books.check(*m); !problem.empty()) {
                    ADD_FAILURE() << run.game << " at " << played << " s, after a quit: " << problem
                                  << "\n"
                                  << replay(run);
                    return;
                }
            scene.reset();
            scene = std::make_unique<SlotScene>(SceneOptions{.scene = scenes[pick(3)],
                                                             .seed = rng(),
                                                             .profileFolder = device.path(),
                                                             .allScenes = true});
            continue;
        }
        if (roll < 0.012) {
            ++run.sceneChanges;
            scene->eng.scenes().loadScene(scenes[pick(4)]);
        } else if (roll < 0.02) {
            input.keyDown(engine::Key::Escape);
        } else {
            auto buttons = engine::findObjectsOfType<engine::Button>();
            const int taps = 1 + int(pick(3));
            for (int i = 0; i < taps && !buttons.empty(); ++i) {
                // A player comes back to SPIN more than to any other control.
                engine::GameObject* spin = chance(0.3) ? engine::findObject("**/Spin") : nullptr;
                engine::GameObject& target =
                    spin ? *spin : buttons[pick(buttons.size())]->gameObject();
                if (chance(0.08)) {
                    // A hold: pressed now, released some frames (up to 3 s) later.
                    ++run.holds;
                    if (!input.press(target)) continue;
                    const int hold = int(pick(180));
                    for (int f = 0; f < hold; ++f)
                        if (auto problem = frame(); !problem.empty()) {
                            ADD_FAILURE()
                                << run.game << " at " << played << " s: " << problem << "\n"
                                << replay(run);
                            return;
                        }
                    if (engine::Ref<engine::GameObject>(target).get()) input.release(target);
                    break;  // the other buttons may be gone
                }
                ++run.tries;
                run.taps += input.tap(target);
                buttons = engine::findObjectsOfType<engine::Button>();
            }
        }
        const int frames = 1 + int(pick(chance(0.1) ? 240 : 20));
        for (int f = 0; f < frames; ++f)
            if (auto problem = frame(); !problem.empty()) {
                ADD_FAILURE() << run.game << " at " << played << " s: " << problem << "\n"
                              << replay(run);
                return;
            }
        if (scene->eng.quitRequested()) {
            // The lobby's back key quit the app: start it again.
            ++run.quits;
            scene.reset();
            scene = std::make_unique<SlotScene>(SceneOptions{.scene = run.game,
                                                             .seed = rng(),
                                                             .profileFolder = device.path(),
                                                             .allScenes = true});
        }
    }
    run.spins = books.spins();
    scene.reset();
    setRefillClockSource({});
}

class SlotMonkey : public ::testing::TestWithParam<const char*> {};

TEST_P(SlotMonkey, RandomPlayNeverBreaksTheBooksOrStrandsThePlayer) {
    const std::string game = GetParam();
    MonkeyRun run{game, envNumber("TARVOLO_MONKEY_SEED", 20261223 + std::uint64_t(game.back())),
                  double(envNumber("TARVOLO_MONKEY_SECONDS", 240))};
    runMonkey(run);
    std::cout << "monkey " << run.game << " seed " << run.seed << ": " << run.tries
              << " taps tried, " << run.taps << " landed, " << run.holds << " holds, "
              << run.sceneChanges << " scene changes, " << run.quits << " quits, " << run.spins
              << " spins in " << run.seconds << " s of game time\n";
    if (!HasFailure()) {
        EXPECT_GT(run.spins, 10u) << "the monkey played\n" << replay(run);
    }
}

INSTANTIATE_TEST_SUITE_P(EachGame, SlotMonkey, ::testing::Values("Game", "Game2", "Game3"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarvolo::slots::testing
