// The download cache: files kept per key in the device profile, refused clearing while a
// download holds the cache, and a profile switch that moves it.
#include <gtest/gtest.h>

#include "device_test_folder.h"
#include "engine/core/engine.h"
#include "engine/device/device_profile.h"
#include "engine/net/download_cache.h"

namespace {

using engine::net::DownloadCache;

TEST(DownloadCache, KeepsFilesPerKeyAndClearsThemUnlessInUse) {
    testing_device::TempFolder a, b;
    engine::Engine eng;
    eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(a.path()));
    auto& cache = DownloadCache::get();
    EXPECT_TRUE(cache.clearCache()) << "an empty cache clears";
    const std::string avatar = "http://127.0.0.1:1/SLOTs/PHP/avatars/1.png?v=2";
    ASSERT_TRUE(cache.store(avatar, {1, 2, 3}));
    ASSERT_TRUE(cache.store("other", {9}));
    ASSERT_TRUE(cache.store("other", {7, 7}));
    EXPECT_EQ(cache.fileCount(), 2u);
    EXPECT_EQ(cache.load(avatar), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(cache.load("other"), (std::vector<std::uint8_t>{7, 7}));
    EXPECT_FALSE(cache.load("missing"));
    EXPECT_EQ(cache.folder(), a.path() / "cache" / "downloads");

    {
        auto lease = cache.lease();
        EXPECT_TRUE(cache.inUse());
        EXPECT_FALSE(cache.clearCache());
        EXPECT_EQ(cache.fileCount(), 2u) << "nothing removed while in use";
    }
    EXPECT_FALSE(cache.inUse());
    EXPECT_TRUE(cache.clearCache());
    EXPECT_EQ(cache.fileCount(), 0u);
    EXPECT_FALSE(cache.load(avatar));

    // Another device profile has its own cache.
    ASSERT_TRUE(cache.store("kept", {5}));
    eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(b.path()));
    EXPECT_EQ(cache.fileCount(), 0u);
    EXPECT_FALSE(cache.load("kept"));
}

}  // namespace
