#include "slots/ranking/device_secret.h"

#include <algorithm>
#include <random>

#include "engine/core/log.h"
#include "engine/device/preferences.h"

namespace tarvolo::slots {

namespace {

bool wellFormed(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Not the game's seeded streams: a replayed seed must not replay the secret.
std::string freshSecret() {
    std::random_device entropy;
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (int word = 0; word < 4; ++word) {
        std::uint32_t w = entropy();
        for (int k = 0; k < 8; ++k) out += hex[(w >> (k * 4)) & 15];
    }
    return out;
}

}  // namespace

std::string deviceSecret() {
    auto& prefs = engine::Preferences::get();
    std::string stored = prefs.getString(kDeviceSecretKey);
    if (wellFormed(stored)) return stored;
    std::string secret = freshSecret();
    prefs.setString(kDeviceSecretKey, secret);
    // Saved at once: a secret the server has bound must not be lost with an unsaved store.
    if (!prefs.save()) engine::logWarning("the ranking secret could not be saved yet");
    return secret;
}

}  // namespace tarvolo::slots
