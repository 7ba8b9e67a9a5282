#include "app/game_services.h"

#include "backend/app_settings.h"
#include "backend/utils.h"
#include "sdk/auth/auth.h"
#include "sdk/auth/google_sign_in.h"
#include "sdk/db/database.h"

namespace tarvolo {

std::string servicesDeviceDir(const std::string& profileDir) {
    return profileDir.empty() ? std::string() : profileDir + "/services";
}

void configureGameServices(const GameServices& services) {
    // One folder for the three clients, as one phone keeps them (`tarvolo admin --device` reads it
    // too).
    const std::string device = servicesDeviceDir(services.profileDir);
    sdk::db::DatabaseOptions db;
    db.url = services.url;
    db.deviceDir = device;
    sdk::db::Database::configureDefault(db);

    sdk::auth::AuthOptions auth;
    auth.url = services.url;
    auth.deviceDir = device;
    sdk::auth::Auth::configureDefault(auth);

    sdk::auth::GoogleSignInOptions google;
    google.url = services.url;
    google.deviceDir = device;
    sdk::auth::GoogleSignIn::configureDefault(google);

    if (!services.url.empty()) AppSettings::setServicesBase(services.url);
    // The profile's settings override is read again for the profile now in use.
    AppSettings::setCurrent(
        AppSettings::load(contentDir() + "/settings.toml", profileSettingsFile()));
    Utils_::auth = nullptr;
    Utils_::dbReference = {};
    Utils_::reloadSettings();
}

}  // namespace tarvolo
