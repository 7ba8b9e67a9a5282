#include "slots/ranking/device_secret.h"

#include "engine/core/log.h"
#include "engine/device/preferences.h"
#include "engine/device/random.h"

namespace tarvolo::slots {

std::string deviceSecret() {
    auto& prefs = engine::Preferences::get();
    std::string stored = prefs.getString(kDeviceSecretKey);
    if (engine::isEntropyHexId(stored)) return stored;
    // Not the game's seeded streams: a replayed seed must not replay the secret.
    std::string secret = engine::entropyHexId();
    prefs.setString(kDeviceSecretKey, secret);
    // Saved at once: a secret the server has bound must not be lost with an unsaved store.
    if (!prefs.save()) engine::logWarning("the ranking secret could not be saved yet");
    return secret;
}

}  // namespace tarvolo::slots
