#pragma once
// A headless slot scene for the tests: a fresh engine with its own device
// profile folder and a fixed seed, one of the real slot scenes loaded, and
// helpers to place symbols and to run spins on the engine's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/culture.h"
#include "engine/device/device_profile.h"
#include "engine/device/preferences.h"
#include "engine/device/random.h"
#include "engine/ui/ui.h"
#include "slots/pay_table.h"
#include "slots/reel_line.h"
#include "slots/slot_machine.h"
#include "slots/slot_scene_builder.h"
#include "slots/tile.h"

namespace tarvolo::slots::testing {

// A folder under the system's temp folder, removed with the object.
class TempFolder {
  public:
    TempFolder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("tarvolo-slots-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct SceneOptions {
    std::string scene = "Game";
    std::uint64_t seed = 42;
    // Runs on the fresh preferences before the scene loads ("mm", "totalSpin"...).
    std::function<void(engine::Preferences&)> prefs;
    // Runs on the engine before the scene loads (inject a random stream...).
    std::function<void(engine::Engine&)> beforeLoad;
    // Runs on the fresh profile folder before the scene loads (files a device already holds).
    std::function<void(const std::filesystem::path&)> files;
    // The device's profile folder when it is not a fresh one (the same device started again).
    std::filesystem::path profileFolder;
    // Registers every slot scene and the lobby, so scene changes can go anywhere.
    bool allScenes = false;
};

// What the ledger says went wrong, "" when the books are right: the entries add
// up to the balance, the balance is a finite whole number of coins not below 0,
// and every spin was charged once and paid once (the spin still open, if any,
// only charged).
inline std::string booksProblem(const SlotMachine& m) {
    if (!std::isfinite(m.money) || m.money < 0 || m.money != std::floor(m.money))
        return "balance " + std::to_string(m.money) + " is no whole number of coins";
    if (m.ledger.sum() != std::int64_t(m.money))
        return "ledger sum " + std::to_string(m.ledger.sum()) + " != balance " +
               std::to_string(std::int64_t(m.money));
    std::map<std::int64_t, std::pair<int, int>> spins;  // id -> charges, wins
    for (const auto& e : m.ledger.entries()) {
        if (e.spin <= 0) continue;
        if (e.reason == MoneyReason::Bet || e.reason == MoneyReason::FreeSpin)
            ++spins[e.spin].first;
        if (e.reason == MoneyReason::LineWin || e.reason == MoneyReason::FreeSpinWin ||
            e.reason == MoneyReason::Void)
            ++spins[e.spin].second;
    }
    const auto open = m.currentSpin().settled ? 0 : m.currentSpin().id;
    for (const auto& [id, counts] : spins) {
        if (counts.first != 1)
            return "spin " + std::to_string(id) + " charged " + std::to_string(counts.first) +
                   " times";
        const int wins = id == open ? 0 : 1;
        if (counts.second != wins)
            return "spin " + std::to_string(id) + " paid " + std::to_string(counts.second) +
                   " times";
    }
    return "";
}

class SlotScene {
  public:
    explicit SlotScene(SceneOptions options = {}) {
        const auto& profile = options.profileFolder.empty() ? folder.path() : options.profileFolder;
        eng.service<engine::ProfileService>().use(
            engine::DeviceProfile::inFolder(profile, "slots"));
        eng.service<engine::RandomStreams>().setMasterSeed(options.seed);
        if (options.prefs) options.prefs(engine::Preferences::get());
        if (options.beforeLoad) options.beforeLoad(eng);
        if (options.files) options.files(profile);
        std::string name = options.scene;
        if (options.allScenes) {
            int index = 2;
            for (const char* game : {"Game", "Game2", "Game3"})
                eng.scenes().registerScene(index++, game,
                                           [game](engine::Scene& s) { buildSlotScene(s, game); });
            eng.scenes().registerScene(index, "Lobby",
                                       [](engine::Scene& s) { buildLobbyScene(s); });
        } else {
            eng.scenes().registerScene(2, name,
                                       [name](engine::Scene& s) { buildSlotScene(s, name); });
        }
        eng.scenes().loadScene(name);
        eng.step();
        eng.step();
        // The prize wheel opens with every slot scene; the player closes it to play.
        if (auto* close = engine::findObject("**/CloseWheel"))
            if (auto* b = close->getComponent<engine::Button>()) b->click();
        eng.step();
    }

    SlotMachine& m() const { return *SlotMachine::Instance; }
    PayTable& table() const { return *PayTable::Instance; }

    // The first symbol id of a kind, or of the n-th Normal symbol.
    int kind(TyleStyle style) const { return table().firstOfKind(style); }
    int normal(int n) const {
        for (int i = 0, seen = 0; i < int(table().settingPays.size()); ++i)
            if (table().settingPays[i].tyleStyle == TyleStyle::Normal && seen++ == n) return i;
        return -1;
    }

    // Fills the window: rows[r][c] is the symbol at row r of reel c (row 0 lowest).
    void setWindow(const std::vector<std::vector<int>>& rows) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 5; ++c) m().windowTile(c, r)->SetTileType(rows[r][c]);
    }
    // Fills the whole window with `filler` and pay line 0 (the middle row) with `line`.
    void setMiddleLine(const std::vector<int>& line, int filler) {
        std::vector<std::vector<int>> rows(3, std::vector<int>(5, filler));
        rows[1] = line;
        setWindow(rows);
    }

    // When three bonus symbols opened the prize wheel: waits for it and closes it,
    // as the player must before the machine plays on.
    void closeBonusWheel() {
        if (m().state() != MachineState::BonusWheel) return;
        eng.advanceUntil([] { return engine::findObject("**/CloseWheel") != nullptr; }, 5);
        if (auto* close = engine::findObject("**/CloseWheel"))
            if (auto* b = close->getComponent<engine::Button>()) b->click();
    }

    // Steps the engine until the machine has evaluated `count` more spins (or maxSeconds passed).
    bool runUntilEvaluated(long long count, double maxSeconds = 120) {
        long long target = m().spinsEvaluated + count;
        return eng.advanceUntil([&] { return m().spinsEvaluated >= target; }, maxSeconds);
    }

    TempFolder folder;
    engine::Engine eng;
};

}  // namespace tarvolo::slots::testing
