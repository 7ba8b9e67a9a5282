// Device and application facts: version, OS, model, language, the kept device
// id, reachability, URL opening, quit and the location stand-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "device_test_folder.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/application.h"
#include "engine/device/device_profile.h"
#include "engine/device/location_service.h"
#include "engine/device/preferences.h"
#include "engine/device/system_info.h"

using namespace engine;
using testing_device::TempFolder;

namespace {

// Sets a variable for a scope and restores it afterwards. A null value unsets it here, so an empty
// string would be set as an empty value.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> saved;
    ScopedEnv(std::string n, const char* value) : name(std::move(n)) {
        // Copied into a string because the pointer from getenv may not survive the change that
        // follows.
        if (const char* v = std::getenv(name.c_str())) saved = v;
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    ~ScopedEnv() {
        if (saved)
            ::setenv(name.c_str(), saved->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

TEST(SystemInfo, DeviceIdIsMadeOnceAndKeptPerProfile) {
    TempFolder a, b;
    std::string first;
    {
        // The block destroys this engine before the next one is built on the same folder, which
        // plays the part of an application restart.
        Engine engine;
        engine.service<ProfileService>().use(DeviceProfile::inFolder(a.path()));
        first = SystemInfo::get().deviceUniqueIdentifier();
        // The id is 32 lowercase hexadecimal digits without separators.
        EXPECT_EQ(first.size(), 32u);
        EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Wiping the preferences and writing the empty set to disk checks that the id does not get
        // lost along with the player's stored values.
        Preferences::get().deleteAll();
        Preferences::get().save();
    }
    Engine engine;
    engine.service<ProfileService>().use(DeviceProfile::inFolder(a.path()));
    EXPECT_EQ(SystemInfo::get().deviceUniqueIdentifier(), first)
        << "kept across restarts and a deleteAll";
    // The engine keeps running while the profile changes, so an id remembered from the first
    // profile would be caught here.
    engine.service<ProfileService>().use(DeviceProfile::inFolder(b.path()));
    EXPECT_NE(SystemInfo::get().deviceUniqueIdentifier(), first)
        << "another profile is another device";
}

TEST(SystemInfo, DescribesTheMachineAndAcceptsOverrides) {
    Engine engine;
    auto& info = SystemInfo::get();
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(info.operatingSystem().rfind("Linux ", 0), 0u) << info.operatingSystem();
    EXPECT_FALSE(info.deviceModel().empty());
    {
        // The same info object answers German here and English in the next block, so the language
        // has to follow the environment at the time of the call.
        ScopedEnv all("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(info.systemLanguage(), "German");
    }
    {
        // LC_ALL and LC_MESSAGES take precedence over LANG, so both must be unset before LANG can
        // decide. The C locale counts as English.
        ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr), lang("LANG", "C.UTF-8");
        EXPECT_EQ(info.systemLanguage(), "English");
    }
    info.setOperatingSystem("Android OS 13 / API-33");
    info.setDeviceModel("Pixel 7");
    info.setSystemLanguage("Japanese");
    EXPECT_EQ(info.operatingSystem(), "Android OS 13 / API-33");
    EXPECT_EQ(info.deviceModel(), "Pixel 7");
    EXPECT_EQ(info.systemLanguage(), "Japanese");
}

TEST(Application, VersionReachabilityAndUrls) {
    Engine engine;
    auto& app = Application::get();
    EXPECT_EQ(app.version(), TARVOLO_VERSION_TEXT);
    app.setVersion("1.5");
    EXPECT_EQ(app.version(), "1.5");

    app.setReachabilityProbe([] { return NetworkReachability::NotReachable; });
    EXPECT_EQ(app.internetReachability(), NetworkReachability::NotReachable);
    // A value set directly overrides the probe. Passing nullopt below removes it, and the probe's
    // NotReachable shows through again.
    app.setInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    EXPECT_EQ(app.internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
    app.setInternetReachability(std::nullopt);
    EXPECT_EQ(app.internetReachability(), NetworkReachability::NotReachable);

    // No opener is installed yet, so this URL is only recorded. openedUrls therefore lists both
    // calls, while the opener receives just the second.
    app.openURL("market://details?id=com.kestrune.tarvolo");
    std::vector<std::string> opened;
    app.setUrlOpener([&](const std::string& url) { opened.push_back(url); });
    app.openURL("https://example.invalid/help");
    EXPECT_EQ(app.openedUrls(),
              (std::vector<std::string>{"market://details?id=com.kestrune.tarvolo",
                                        "https://example.invalid/help"}));
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/help"});
}

TEST(Application, QuitTellsEveryComponentOnce) {
    // Counts the quit callbacks, so that a second delivery shows up as 2.
    struct QuitProbe : Component {
        int quits = 0;
        void onApplicationQuit() override { ++quits; }
    };
    // Declared before the engine and so destroyed after it, because an engine can still write
    // preferences into the profile folder while shutting down.
    TempFolder folder;
    Engine engine;
    engine.service<ProfileService>().use(DeviceProfile::inFolder(folder.path()));
    engine.scenes().registerScene(0, "Test", [](Scene&) {});
    engine.scenes().loadScene(0);
    engine.step();
    auto& probe = GameObject::create("probe").addComponent<QuitProbe>();
    engine.step();
    Application::get().quit();
    // The repeated call must not notify components again: the count stays at 1.
    Application::get().quit();
    EXPECT_TRUE(engine.quitRequested());
    EXPECT_EQ(probe.quits, 1);
}

TEST(LocationService, InitializesThenRunsOnUnscaledTime) {
    Engine engine;
    auto& loc = LocationService::get();
    LocationSettings s;
    s.latitude = 37.5665;
    s.longitude = 126.978;
    s.initSeconds = 2;
    s.timestamp = 1700000000;
    loc.configure(s);
    // configure only stores the settings; the service stays Stopped until start is called.
    EXPECT_EQ(loc.status(), LocationServiceStatus::Stopped);
    loc.start();
    EXPECT_EQ(loc.status(), LocationServiceStatus::Initializing);
    engine.setTimeScale(0);  // a paused game does not pause the device
    // 1.9 of the 2 seconds leaves the service initializing, and 0.2 more makes 2.1 and completes
    // it. With the time scale at 0, scaled time would never get there.
    engine.advance(1.9);
    EXPECT_EQ(loc.status(), LocationServiceStatus::Initializing);
    engine.advance(0.2);
    ASSERT_EQ(loc.status(), LocationServiceStatus::Running);
    // The exact comparison requires the coordinates to keep double precision; 37.5665 stored as a
    // float would no longer be equal.
    EXPECT_EQ(loc.lastData().latitude, 37.5665);
    EXPECT_EQ(loc.lastData().longitude, 126.978);
    EXPECT_EQ(loc.lastData().timestamp, 1700000000);
    loc.stop();
    EXPECT_EQ(loc.status(), LocationServiceStatus::Stopped);

    // With no initialization time, the failure is reported by start itself, without any advance.
    s.fails = true;
    s.initSeconds = 0;
    loc.configure(s);
    loc.start();
    EXPECT_EQ(loc.status(), LocationServiceStatus::Failed);
    // The earlier run delivered 37.5665 and the settings still hold it, yet a failed start must
    // expose no position.
    EXPECT_EQ(loc.lastData().latitude, 0);
}

}  // namespace
