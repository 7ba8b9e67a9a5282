#pragma once
// Stored key/value preferences in one JSON file: ints, floats and strings.
// Changes live in memory until save(), which replaces the file atomically.
// A key holds one type at a time; reading it as another type gives the default.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/device/atomic_file.h"

namespace engine {

class PreferenceStore {
  public:
    // Binds the store to a file and loads it (a missing file is an empty store;
    // an unreadable one is logged, set aside as "<file>.bad" and starts empty).
    explicit PreferenceStore(std::filesystem::path file);

    int getInt(std::string_view key, int defaultValue = 0) const;
    float getFloat(std::string_view key, float defaultValue = 0) const;
    std::string getString(std::string_view key, std::string_view defaultValue = "") const;
    void setInt(std::string_view key, int value);
    void setFloat(std::string_view key, float value);
    void setString(std::string_view key, std::string_view value);
    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // Writes the file when something changed; false (logged, changes kept) when the write failed.
    bool save();
    bool isDirty() const { return dirty_; }
    const std::filesystem::path& file() const { return file_; }
    // Test hook: runs just before the rename of every save (return false to "crash" there).
    void setBeforeRenameHook(BeforeRenameHook hook) { beforeRename_ = std::move(hook); }

  private:
    using Entry = std::variant<int, float, std::string>;
    void load();
    template <class T>
    void set(std::string_view key, T value);

    std::filesystem::path file_;
    std::map<std::string, Entry, std::less<>> values_;
    bool dirty_ = false;
    BeforeRenameHook beforeRename_;
};

}  // namespace engine
