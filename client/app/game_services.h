#pragma once
// Points the reward game's service clients at one set of backends: the
// database, the sign-in service and the Google-account stand-in, with the
// device's files (signed-in user, known accounts, unsent writes) kept in the
// device profile, and "{services}" in the settings standing for that address.
#include <string>

namespace tarvolo {

struct GameServices {
    // "http://127.0.0.1:PORT" of the backends; "" = the in-process services (tests).
    std::string url;
    // The device profile folder ("" = keep the device's files in memory only).
    std::string profileDir;
};

// The folder inside a profile where the service clients keep the device's files ("" for none).
std::string servicesDeviceDir(const std::string& profileDir);

// Configures the default database, sign-in and Google-account clients, and
// reloads the shared app state's settings for that address.
void configureGameServices(const GameServices& services);

}  // namespace tarvolo
