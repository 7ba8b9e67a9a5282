#pragma once
// Which secret each device identifier belongs to, and how fast each device may ask.
//
// The ranking scripts key a player by the device identifier alone, and every
// board reply shows other players' identifiers. So the first request of a device
// that carries a secret binds the identifier to it (trust on first use); from then
// on a request for that identifier with another or no secret is refused and changes
// nothing. Secrets are kept as SHA-256 digests in the jackpot's SQLite file, next to
// the pots and the board. Admitted requests are also metered per device (a token
// bucket), so one device cannot flood the board.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ranking {

// A device identifier that may become a file name: 1 to 64 letters, digits, '_' or '-',
// starting with a letter or digit.
bool validDeviceId(std::string_view id);
// A secret as clients send it: 16 to 128 letters, digits, '_' or '-'.
bool validSecret(std::string_view secret);

struct DeviceRegistryOptions {
    std::string file;             // the SQLite file (shared with the pots and the board)
    double burst = 40;            // requests a device may make at once
    double perSecond = 10;        // and keep making each second
    size_t maxTracked = 200'000;  // meters kept in memory before idle ones are dropped
    // Monotonic seconds; the steady clock when empty (tests pass their own).
    std::function<double()> clock;
};

class DeviceRegistry {
  public:
    enum class Verdict {
        Admitted,
        BadRequest,  // the identifier or the secret is malformed
        Refused,     // the identifier is bound to another secret, or the secret is missing
        Limited,     // the device asks faster than its limit
        Failed,      // the binding could not be stored
    };

    // Opens (creating when needed) the registry; nullptr with *error on failure.
    static std::shared_ptr<DeviceRegistry> open(const DeviceRegistryOptions& options,
                                                std::string* error);
    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    // Decides one request of `device` carrying `secret` ("" when it carries none): an
    // unbound device is bound to a non-empty secret before it is admitted (the binding is
    // on disk first). Thread-safe.
    Verdict admit(std::string_view device, std::string_view secret);
    // Binds many unbound devices in one transaction (an import, or seeding a benchmark);
    // pairs that are malformed or already bound are skipped. False when the write failed.
    bool bindAll(const std::vector<std::pair<std::string, std::string>>& devicesAndSecrets);
    // Whether `device` is bound to a secret.
    bool isBound(std::string_view device) const;
    // The number of bound devices.
    size_t boundCount() const;

    struct Impl;

  private:
    explicit DeviceRegistry(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A short English reason for a refusal (the reply text).
const char* verdictText(DeviceRegistry::Verdict verdict);
// The HTTP status that goes with a verdict (200 for Admitted).
int verdictStatus(DeviceRegistry::Verdict verdict);

}  // namespace ranking
