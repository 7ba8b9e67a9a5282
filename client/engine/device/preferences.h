#pragma once
// The engine's stored preferences: the PreferenceStore of the current device
// profile's "prefs.json". Changes are kept in memory until save(); they are
// also saved when the application quits and when the engine shuts down.
//
//   auto& prefs = Preferences::get();
//   prefs.setString("accesToken_device", marker);
//   prefs.save();
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "engine/device/preference_store.h"

namespace engine {

class Preferences : public FrameSystem {
  public:
    explicit Preferences(Engine& engine);
    ~Preferences() override;

    // The current engine's preferences.
    static Preferences& get();

    int getInt(std::string_view key, int defaultValue = 0) {
        return store().getInt(key, defaultValue);
    }
    float getFloat(std::string_view key, float defaultValue = 0) {
        return store().getFloat(key, defaultValue);
    }
    std::string getString(std::string_view key, std::string_view defaultValue = "") {
        return store().getString(key, defaultValue);
    }
    void setInt(std::string_view key, int value) { store().setInt(key, value); }
    void setFloat(std::string_view key, float value) { store().setFloat(key, value); }
    void setString(std::string_view key, std::string_view value) { store().setString(key, value); }
    bool hasKey(std::string_view key) { return store().hasKey(key); }
    void deleteKey(std::string_view key) { store().deleteKey(key); }
    void deleteAll() { store().deleteAll(); }
    // Writes the file now when something changed; false when the write failed (logged).
    bool save() { return store().save(); }

    // The store of the current profile (opened on first use, reopened after a profile switch).
    PreferenceStore& store();

    void tick(FramePhase phase) override;

  private:
    Engine& engine_;
    std::unique_ptr<PreferenceStore> store_;
    std::uint64_t generation_ = 0;
    bool savedAtQuit_ = false;
};

}  // namespace engine
