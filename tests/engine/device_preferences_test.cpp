// Stored preferences: typed values, survival across engine restarts and quits,
// and atomic replacement of the file.
#include <gtest/gtest.h>

#include <cmath>

#include "device_test_folder.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/application.h"
#include "engine/device/atomic_file.h"
#include "engine/device/device_profile.h"
#include "engine/device/preferences.h"

using namespace engine;
using testing_device::TempFolder;

namespace {

// GoogleTest builds a new fixture for each test and destroys it after the test body's locals. The
// folder therefore outlives engines and stores, including an engine that saves during its
// shutdown.
struct PreferencesTest : ::testing::Test {
    TempFolder folder;
    // Opening a PreferenceStore on this path reads what is really on disk, independent of the
    // values the running engine holds in memory.
    std::filesystem::path file() const { return folder.path() / "prefs.json"; }
    // Call this right after creating an engine and before touching Preferences; values set earlier
    // would belong to whichever profile was active then.
    void useProfile(Engine& e) {
        e.service<ProfileService>().use(DeviceProfile::inFolder(folder.path(), "test"));
    }
    // Lists leftovers of interrupted saves, recognised by ".tmp." in the name. The folder must
    // already exist, because directory_iterator throws otherwise.
    std::vector<std::string> strayTemps() const {
        std::vector<std::string> out;
        for (auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().find(".tmp.") != std::string::npos)
                out.push_back(entry.path().filename().string());
        return out;
    }
};

TEST_F(PreferencesTest, TypedValuesSurviveAnEngineRestart) {
    {
        Engine engine;
        useProfile(engine);
        auto& prefs = Preferences::get();
        prefs.setInt("playerLevel", 7);
        prefs.setFloat("volume", 0.3f);
        // Non-ASCII letters and quotation marks check that text is encoded and escaped correctly
        // on its way through the file.
        prefs.setString("playerName", "Zoë \"Z\"");
        prefs.setString("gone", "x");
        prefs.deleteKey("gone");
        ASSERT_TRUE(prefs.save());
    }
    Engine engine;
    useProfile(engine);
    auto& prefs = Preferences::get();
    EXPECT_EQ(prefs.getInt("playerLevel"), 7);
    EXPECT_EQ(prefs.getFloat("volume"), 0.3f);
    EXPECT_EQ(prefs.getString("playerName"), "Zoë \"Z\"");
    EXPECT_FALSE(prefs.hasKey("gone"));
    // A key holds one type; other getters give their defaults.
    EXPECT_EQ(prefs.getString("playerLevel", "none"), "none");
    EXPECT_EQ(prefs.getInt("volume", -1), -1);
    EXPECT_EQ(prefs.getFloat("playerName", 2.5f), 2.5f);
    EXPECT_EQ(prefs.getInt("missing", 42), 42);

    // Setting a key with another type replaces the old value outright, so the integer 7 is gone
    // and getInt falls back to its default.
    prefs.setString("playerLevel", "now text");
    EXPECT_EQ(prefs.getInt("playerLevel", -1), -1);
    prefs.deleteAll();
    EXPECT_FALSE(prefs.hasKey("playerName"));
    ASSERT_TRUE(prefs.save());
    // A fresh store proves that the deletion reached the file and not just the copy in memory.
    EXPECT_EQ(PreferenceStore(file()).hasKey("volume"), false);
}

TEST_F(PreferencesTest, UnsavedChangesAreWrittenAtQuitAndAtShutdown) {
    {
        Engine engine;
        useProfile(engine);
        Preferences::get().setInt("viaApplicationQuit", 1);
        // This route writes within the call: the file is checked while the engine is still alive
        // and before any step.
        Application::get().quit();
        EXPECT_TRUE(engine.quitRequested());
        EXPECT_EQ(PreferenceStore(file()).getInt("viaApplicationQuit"), 1);
    }
    {
        Engine engine;
        useProfile(engine);
        Preferences::get().setInt("viaEngineQuit", 2);
        // Here the request is followed by a step, and the value must be on disk once that step
        // returns, without waiting for the engine's destruction.
        engine.quit();
        engine.step();
        EXPECT_EQ(PreferenceStore(file()).getInt("viaEngineQuit"), 2);
    }
    {
        Engine engine;
        useProfile(engine);
        // An ordinary step writes nothing, so only the engine's destruction at the end of the
        // block can store this value.
        Preferences::get().setInt("viaShutdown", 3);
        engine.step();
        EXPECT_FALSE(PreferenceStore(file()).hasKey("viaShutdown"))
            << "nothing is written before save, quit or shutdown";
    }
    // Finding all three keys in one file shows that each later engine loaded the existing values
    // before writing and did not replace them with its own.
    PreferenceStore after(file());
    EXPECT_EQ(after.getInt("viaApplicationQuit"), 1);
    EXPECT_EQ(after.getInt("viaEngineQuit"), 2);
    EXPECT_EQ(after.getInt("viaShutdown"), 3);
}

TEST_F(PreferencesTest, ACrashBetweenWriteAndRenameLeavesTheOldFileIntact) {
    // Created before the failing save so that its message is caught.
    LogCapture log;
    {
        PreferenceStore store(file());
        store.setString("accesToken_device", "old");
        ASSERT_TRUE(store.save());
    }
    std::string oldBytes = *readWholeFile(file());
    {
        PreferenceStore store(file());
        // The hook runs once the temporary file is written and before it is renamed. Returning
        // false stops the save there and leaves the temporary file behind, as a process dying at
        // that moment would.
        store.setBeforeRenameHook(
            [](const std::filesystem::path&) { return false; });  // the "crash"
        store.setString("accesToken_device", "new");
        store.setInt("extra", 5);
        EXPECT_FALSE(store.save());
        EXPECT_TRUE(store.isDirty()) << "the unsaved change is kept for a later save";
        EXPECT_EQ(strayTemps().size(), 1u);
        // The comparison is by bytes, so even a rewrite with equal values but another layout would
        // fail.
        EXPECT_EQ(*readWholeFile(file()), oldBytes);
    }
    EXPECT_TRUE(log.contains("Preferences: save failed"));

    PreferenceStore reopened(file());
    EXPECT_EQ(reopened.getString("accesToken_device"), "old");
    EXPECT_FALSE(reopened.hasKey("extra"));
    reopened.setString("accesToken_device", "newer");
    ASSERT_TRUE(reopened.save());
    EXPECT_TRUE(strayTemps().empty()) << "the next write clears what the crash left";
    EXPECT_EQ(PreferenceStore(file()).getString("accesToken_device"), "newer");
}

TEST_F(PreferencesTest, AFailedRenameKeepsTheOldFileAndTheChanges) {
    {
        PreferenceStore store(file());
        store.setInt("coins", 10);
        ASSERT_TRUE(store.save());
    }
    PreferenceStore store(file());
    store.setInt("coins", 20);
    // The rename target becomes a non-empty folder, so rename() itself fails.
    store.setBeforeRenameHook([&](const std::filesystem::path&) {
        // The good file is moved aside first, so that it can be put back and read after the
        // failure.
        std::filesystem::rename(file(), folder.path() / "saved.json");
        std::filesystem::create_directories(file() / "blocker");
        // Returning true lets the save carry on to the rename, unlike the simulated crash, which
        // stops before it.
        return true;
    });
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(strayTemps().empty()) << "a failed rename removes its temporary file";
    // The blocking folder has to go before the original can return to its place, and remove_all is
    // needed because the folder is not empty.
    std::filesystem::remove_all(file());
    std::filesystem::rename(folder.path() / "saved.json", file());
    EXPECT_EQ(PreferenceStore(file()).getInt("coins"), 10);
    // An empty function removes the hook; if it stayed, the next save would move the file away and
    // fail again.
    store.setBeforeRenameHook({});
    // coins is not set again, so writing 20 now proves that the failed save kept the pending
    // change.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(PreferenceStore(file()).getInt("coins"), 20);
}

TEST_F(PreferencesTest, ADamagedFileIsSetAsideNotOverwritten) {
    std::filesystem::create_directories(folder.path());
    // writeFileAtomically returns an error text, and an empty one means success. The content
    // breaks off in the middle of an object, so it cannot be parsed.
    ASSERT_EQ(writeFileAtomically(file(), "{\"half\": "), "");
    LogCapture log;
    PreferenceStore store(file());
    EXPECT_FALSE(store.hasKey("half"));
    EXPECT_TRUE(log.contains("is not a preferences file"));
    // The unreadable content is kept byte for byte under the .bad name, where it can still be
    // inspected or recovered.
    EXPECT_EQ(*readWholeFile(folder.path() / "prefs.json.bad"), "{\"half\": ");
}

TEST_F(PreferencesTest, EachProfileHasItsOwnFile) {
    // Declared before the engine, so this folder also outlasts the engine's final save.
    TempFolder other;
    Engine engine;
    useProfile(engine);
    Preferences::get().setString("playerName", "first");
    // Nothing has called save yet; the switch itself must write the pending value to the first
    // profile before the second is used.
    engine.service<ProfileService>().use(DeviceProfile::inFolder(other.path(), "second"));
    EXPECT_FALSE(Preferences::get().hasKey("playerName"));
    EXPECT_EQ(PreferenceStore(file()).getString("playerName"), "first")
        << "switching saves the old profile";
}

// TARVOLO_PROFILE_DIR is taken as the complete folder. Without it, the path is built from
// XDG_DATA_HOME plus tarvolo/profiles and the profile name, so "alice" gives
// /data/tarvolo/profiles/alice.
TEST(DeviceProfile, DefaultFolderFollowsTheEnvironment) {
    const char* saved = std::getenv("TARVOLO_PROFILE_DIR");
    // The text is copied because changing the variable may invalidate the pointer. From here on,
    // saved only tells whether the variable was set.
    std::string keep = saved ? saved : "";
    ::setenv("TARVOLO_PROFILE_DIR", "/tmp/some-profile", 1);
    EXPECT_EQ(DeviceProfile::fromEnvironment().folder, "/tmp/some-profile");
    ::unsetenv("TARVOLO_PROFILE_DIR");
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string keepXdg = xdg ? xdg : "";
    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(DeviceProfile::fromEnvironment("alice").folder, "/data/tarvolo/profiles/alice");
    if (xdg)
        ::setenv("XDG_DATA_HOME", keepXdg.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    // No else branch is needed: the variable was already unset above, which is the right final
    // state if it did not exist before.
    if (saved) ::setenv("TARVOLO_PROFILE_DIR", keep.c_str(), 1);
}

}  // namespace
