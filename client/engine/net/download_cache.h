#pragma once
// The engine's default download cache: files that downloads keep on the
// device between runs, one file per key, in the device profile's
// "cache/downloads" folder (it follows the profile). A download that writes
// into the cache holds a lease for as long as it does; the cache cannot be
// cleared while any lease is held, as a phone's engine refuses to clear a
// cache that is in use.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Engine;
}

namespace engine::net {

class DownloadCache {
  public:
    explicit DownloadCache(Engine& engine);
    // The current engine's cache.
    static DownloadCache& get();

    // The folder of the current device profile's cache.
    std::filesystem::path folder() const;
    // Keeps bytes under key (replacing what it held); false when the file cannot be written.
    bool store(std::string_view key, const std::vector<std::uint8_t>& bytes);
    // The bytes kept under key, if any.
    std::optional<std::vector<std::uint8_t>> load(std::string_view key) const;
    // Number of files kept.
    size_t fileCount() const;

    // Marks the cache as in use until the returned lease is dropped.
    std::shared_ptr<void> lease();
    bool inUse() const { return leases_.use_count() > 1; }

    // Removes every kept file; false (and nothing removed) while the cache is in use, false
    // when a file could not be removed.
    bool clearCache();

  private:
    std::filesystem::path fileFor(std::string_view key) const;
    Engine& engine_;
    std::shared_ptr<int> leases_ = std::make_shared<int>(0);
};

}  // namespace engine::net
