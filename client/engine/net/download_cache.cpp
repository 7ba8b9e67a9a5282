#include "engine/net/download_cache.h"

#include <cstdio>
#include <system_error>

#include "engine/core/engine.h"
#include "engine/device/atomic_file.h"
#include "engine/device/device_profile.h"

namespace engine::net {
namespace {

// A file name for any key: hex of a 64-bit FNV-1a digest and the key's length, so
// keys that are URLs need no escaping.
std::string fileName(std::string_view key) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx-%zu", static_cast<unsigned long long>(h), key.size());
    return buf;
}

}  // namespace

DownloadCache::DownloadCache(Engine& engine) : engine_(engine) {}

DownloadCache& DownloadCache::get() { return Engine::current().service<DownloadCache>(); }

std::filesystem::path DownloadCache::folder() const {
    return engine_.service<ProfileService>().profile().folder / "cache" / "downloads";
}

std::filesystem::path DownloadCache::fileFor(std::string_view key) const {
    return folder() / fileName(key);
}

bool DownloadCache::store(std::string_view key, const std::vector<std::uint8_t>& bytes) {
    return writeFileAtomically(
               fileFor(key),
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .empty();
}

std::optional<std::vector<std::uint8_t>> DownloadCache::load(std::string_view key) const {
    auto bytes = readWholeFile(fileFor(key));
    if (!bytes) return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

size_t DownloadCache::fileCount() const {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

std::shared_ptr<void> DownloadCache::lease() { return leases_; }

bool DownloadCache::clearCache() {
    if (inUse()) return false;
    std::error_code ec;
    if (!std::filesystem::exists(folder(), ec)) return !ec;
    std::filesystem::remove_all(folder(), ec);
    return !ec;
}

}  // namespace engine::net
