/*
 * Simulates a location fix from configured answers and the engine's unscaled time. start() records
 * the moment, status() derives the state anew at each call, and lastData() gives the configured
 * position once that state is Running. Because nothing but the start is stored, configure() takes
 * effect at once, even during a run.
 */
#include "engine/device/location_service.h"

#include <chrono>

#include "engine/core/engine.h"

namespace engine {

LocationService::LocationService(Engine& engine) : engine_(engine) {}

LocationService& LocationService::get() { return Engine::current().service<LocationService>(); }

void LocationService::start() {
    // A started service whose status is Failed returns here too; a new attempt needs stop() first.
    if (started_) return;
    started_ = true;
    startedAt_ = engine_.time().unscaledTime;
    fixTime_.reset();
}

void LocationService::stop() {
    started_ = false;
    fixTime_.reset();
}

LocationServiceStatus LocationService::status() const {
    if (!started_) return LocationServiceStatus::Stopped;
    if (!settings_.enabledByUser) return LocationServiceStatus::Failed;
    // With a start at 10.0 and initSeconds 0.5 the wait ends at 10.5; the epsilon accepts a time
    // that rounding left just short of it.
    if (engine_.time().unscaledTime + kTimeEpsilon < startedAt_ + settings_.initSeconds)
        return LocationServiceStatus::Initializing;
    return settings_.fails ? LocationServiceStatus::Failed : LocationServiceStatus::Running;
}

LocationInfo LocationService::lastData() const {
    if (status() != LocationServiceStatus::Running) return {};
    if (!fixTime_) {
        using namespace std::chrono;
        // Taken at the first read while Running, then kept until stop(), so repeated reads report
        // the same fix.
        fixTime_ = settings_.timestamp
                       ? *settings_.timestamp
                       : duration<double>(system_clock::now().time_since_epoch()).count();
    }
    return {settings_.latitude, settings_.longitude, settings_.altitude,
            settings_.horizontalAccuracy, *fixTime_};
}

}  // namespace engine
