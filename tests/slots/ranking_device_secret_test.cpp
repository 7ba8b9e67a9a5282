// The device's ranking secret: made once, kept in the stored preferences.
#include <gtest/gtest.h>

#include <regex>

#include "engine/core/engine.h"
#include "engine/device/device_profile.h"
#include "engine/device/preferences.h"
#include "slot_scene_fixture.h"
#include "slots/ranking/device_secret.h"

namespace {

using tarvolo::slots::deviceSecret;
using tarvolo::slots::testing::TempFolder;

// Checks that a device gets one random-looking secret of 32 lowercase hex digits and keeps it.
// Each test points an engine's profile at a temporary folder, asks for the secret and reads the
// preferences beside it. A restart is played by ending one engine and starting another on the same
// folder.
TEST(DeviceSecret, IsMadeOnceAndKeptAcrossRestarts) {
    TempFolder folder;
    std::string first;
    {
        engine::Engine eng;
        eng.service<engine::ProfileService>().use(
            engine::DeviceProfile::inFolder(folder.path(), "a"));
        first = deviceSecret();
        EXPECT_TRUE(std::regex_match(first, std::regex("[0-9a-f]{32}"))) << first;
        EXPECT_EQ(deviceSecret(), first);
        EXPECT_EQ(engine::Preferences::get().getString("deviceSecret"), first);
    }
    // The first engine is gone by now, so an equal secret can only have come from the folder.
    engine::Engine again;
    again.service<engine::ProfileService>().use(
        engine::DeviceProfile::inFolder(folder.path(), "a"));
    EXPECT_EQ(deviceSecret(), first) << "saved at once, not only at quit";
}

TEST(DeviceSecret, AMalformedStoredSecretIsReplacedAndEachDeviceHasItsOwn) {
    TempFolder folder;
    engine::Engine eng;
    eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(folder.path(), "a"));
    // Three capital letters fail the 32-digit lowercase form, so the stored value must not be
    // returned.
    engine::Preferences::get().setString("deviceSecret", "ABC");
    const std::string a = deviceSecret();
    EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
    // Changing the profile switches the preferences, so the same call now makes a secret for
    // another device.
    eng.service<engine::ProfileService>().use(
        engine::DeviceProfile::inFolder(folder.path() / "b", "b"));
    EXPECT_NE(deviceSecret(), a);
}

}  // namespace
