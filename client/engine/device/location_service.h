#pragma once
// A stand-in for the phone's location service. Its answers are configured:
// whether the player enabled location, where the device is, how long the
// first fix takes (unscaled seconds) and whether it fails.
//
//   auto& loc = LocationService::get();
//   loc.start();                      // status Initializing
//   ...                               // after initSeconds: Running, lastData() valid
#include <optional>

namespace engine {

class Engine;

enum class LocationServiceStatus { Stopped, Initializing, Running, Failed };

struct LocationInfo {
    double latitude = 0, longitude = 0, altitude = 0;
    float horizontalAccuracy = 0;
    double timestamp = 0;  // seconds since 1970 of the reading
};

struct LocationSettings {
    bool enabledByUser = true;
    double latitude = 52.520008, longitude = 13.404954, altitude = 34;
    float horizontalAccuracy = 10;
    double initSeconds = 0.5;  // Initializing lasts this long after start()
    bool fails = false;        // the fix ends as Failed
    // Reading time; nullopt = the device clock when the fix arrives.
    std::optional<double> timestamp;
};

class LocationService {
  public:
    explicit LocationService(Engine& engine);

    // The current engine's location service.
    static LocationService& get();

    void configure(LocationSettings settings) { settings_ = settings; }
    const LocationSettings& settings() const { return settings_; }

    bool isEnabledByUser() const { return settings_.enabledByUser; }
    // Begins acquiring a fix (no effect while initializing or running).
    void start();
    void stop();
    LocationServiceStatus status() const;
    // The last reading; zeros until the service runs.
    LocationInfo lastData() const;

  private:
    Engine& engine_;
    LocationSettings settings_;
    bool started_ = false;
    double startedAt_ = 0;
    mutable std::optional<double> fixTime_;
};

}  // namespace engine
