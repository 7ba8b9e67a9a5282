/*
 * Runs one position request as a routine: switch the device service on, poll until it leaves its
 * initializing state, then log the fix and send it to the player record. It gives up quietly when
 * the user has location disabled, and with a log line on a timeout or a failure.
 */
#include "account/location_service.h"

#include "backend/utils.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/device/location_service.h"

namespace tarvolo {

void LocationService::start() { startRoutine(locate()); }

engine::Routine LocationService::locate() {
    auto& device = engine::LocationService::get();
    if (!device.isEnabledByUser()) co_return;
    device.start();
    int maxWait = 20;
    // Checks once a second, so a quick answer ends the wait early.
    while (device.status() == engine::LocationServiceStatus::Initializing && maxWait > 0) {
        co_await engine::WaitForSeconds{1};
        --maxWait;
    }
    if (maxWait < 1) {
        engine::logInfo("LocationService : Timed out");
        co_return;
    }
    if (device.status() == engine::LocationServiceStatus::Failed) {
        engine::logInfo("LocationService : Unable to determine device location");
        co_return;
    }
    const auto fix = device.lastData();
    const auto& c = engine::Culture::current();
    engine::logInfo("LocationService : Location: " + c.toText(fix.latitude) + " " +
                    c.toText(fix.longitude) + " " + c.toText(fix.altitude) + " " +
                    c.toText(static_cast<double>(fix.horizontalAccuracy)) + " " +
                    c.toText(fix.timestamp));
    // The write is not awaited; the fix is already a local copy, so stopping the device does not
    // affect it. Rounding turns 12.345678 into 12.3457.
    Utils_::updateUserLocation(engine::roundTo(fix.latitude, 4), engine::roundTo(fix.longitude, 4))
        .then([](const engine::Task<void>& t) {
            if (t.isFaulted()) engine::logWarning("updateUserLocation failed: " + t.error());
        });
    device.stop();
}

}  // namespace tarvolo
