/*
 * Keeps the player's level and experience in memory and mirrors them to the stored preferences.
 * awake loads them and works out the need of the current level; GainExp adds to both counters,
 * compares the level counter with that need and stores the result. vExpLeft is the full need of
 * the level, not the remainder, and must be recomputed whenever vLevel changes.
 */
#include "slots/features/experience.h"

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/device/culture.h"
#include "slots/slot_prefs.h"

namespace tarvolo::slots {

Experience* Experience::Instance = nullptr;

namespace {
// The stored decimal text as an integer; `current` when it is not one.
template <class Int>
Int storedInteger(std::string_view key, Int current) {
    // A missing key reads as "0" and gives 0; text that is no integer, or one too wide for Int,
    // keeps the current value.
    const std::string text = prefs::getString(key, "0");
    if (auto v = engine::Culture::current().parseInt64(text)) {
        if (*v >= std::int64_t(std::numeric_limits<Int>::min()) &&
            *v <= std::int64_t(std::numeric_limits<Int>::max()))
            return Int(*v);
    }
    return current;
}

int saturatedAdd(int a, int b) {
    // Summed in 64 bits so the overflow can be seen before narrowing.
    const std::int64_t sum = std::int64_t(a) + b;
    if (sum > INT_MAX) return INT_MAX;
    if (sum < INT_MIN) return INT_MIN;
    return int(sum);
}
}  // namespace

// With base 10 and mod 1.15, level 1 needs floor(11.5) = 11 and level 2 needs floor(13.2) = 13.
int Experience::ExpForLevel(int level, int base, float mod) {
    // The platform's single-precision power: computed wide, rounded to float.
    const float power = float(std::pow(double(mod), double(level)));
    const float need = std::floor(power * float(base));
    // Past level ~150 the need leaves the 32-bit range; it stays at the top instead of wrapping.
    if (!(need < 2147483648.0f)) return INT_MAX;
    if (need < float(INT_MIN)) return INT_MIN;
    return int(need);
}

void Experience::awake() {
    Instance = this;
    vLevel = prefs::getInt("playerLevel", 1);
    allEXP = storedInteger<std::int64_t>("playerEXP", allEXP);
    vCurrExp = storedInteger<int>("playerCurEXP", vCurrExp);
    vExpLeft = ExpForLevel(vLevel, vExpBase, vExpMod);
}

void Experience::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void Experience::GainExp(int e) {
    vCurrExp = saturatedAdd(vCurrExp, e);
    allEXP += e;
    prefs::setString("playerEXP", std::to_string(allEXP));
    if (vCurrExp >= vExpLeft) {
        vLevel += 1;
        // Takes off the old level's need, so it must come before vExpLeft is recomputed. At level
        // 1 with 5 points, a gain of 30 makes 35: level 2, 24 carried over, next need 13. The 24
        // already exceed it, but the next level waits for the next call.
        vCurrExp -= vExpLeft;
        prefs::setInt("playerLevel", vLevel);
        prefs::save();
        vExpLeft = ExpForLevel(vLevel, vExpBase, vExpMod);
        if (auto* effect = fxLVUP.get()) {
            auto& copy = engine::instantiate(*effect, effect->parent());
            copy.setActive(true);
            engine::destroy(copy, 3);
        }
    }
    prefs::setString("playerCurEXP", std::to_string(vCurrExp));
}

}  // namespace tarvolo::slots
