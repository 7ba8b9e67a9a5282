/*
 * Keeps typed preferences in a map between one load and explicit saves. The constructor reads the
 * JSON file into the map, getters and setters touch memory alone, and save() writes the whole map
 * back. A dirty flag links the two halves: a setter or delete raises it on a real change, and a
 * successful write lowers it.
 */
#include "engine/device/preference_store.h"

#include <cmath>
#include <limits>

#include "engine/core/log.h"
#include "engine/json/json.h"

namespace engine {

PreferenceStore::PreferenceStore(std::filesystem::path file) : file_(std::move(file)) { load(); }

void PreferenceStore::load() {
    values_.clear();
    dirty_ = false;
    std::string error;
    auto bytes = readWholeFile(file_, &error);
    if (!bytes) {
        // A null result with no error text means the file does not exist yet, which is normal on a
        // first run and is not logged.
        if (!error.empty()) logError("Preferences: " + error);
        return;
    }
    auto root = json::tryParse(*bytes, &error);
    if (!root || !root->is_object()) {
        // Keep the damaged file for inspection instead of overwriting it at the next save.
        std::filesystem::path bad = file_;
        bad += ".bad";
        std::error_code ec;
        std::filesystem::rename(file_, bad, ec);
        logError("Preferences: " + file_.string() + " is not a preferences file (" +
                 (root ? std::string("not an object") : error) + "); moved to " + bad.string());
        return;
    }
    for (const auto& member : root->get_object()) {
        std::string key(member.key());
        const json::Value& v = member.value();
        // Integers must fit an int: 2147483648 passes none of the branches and is dropped with a
        // warning. A dropped key is also gone from the file after the next save that writes, since
        // save() knows just the map.
        if (v.is_int64() && v.get_int64() >= std::numeric_limits<int>::min() &&
            v.get_int64() <= std::numeric_limits<int>::max())
            values_[key] = int(v.get_int64());
        else if (v.is_double())
            values_[key] = float(v.get_double());
        else if (v.is_null())
            values_[key] = std::numeric_limits<float>::quiet_NaN();
        else if (v.is_string())
            values_[key] = std::string(v.get_string());
        else
            logWarning("Preferences: ignoring key \"" + key + "\" of unexpected type");
    }
}

int PreferenceStore::getInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    // get_if gives null when the entry holds another type. hasKey() can therefore be true for a
    // key whose getInt() still returns the default.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

float PreferenceStore::getFloat(std::string_view key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const float* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string PreferenceStore::getString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

template <class T>
void PreferenceStore::set(std::string_view key, T value) {
    // The map's transparent comparator looks up a string_view directly; a std::string is built
    // just for a new key.
    auto it = values_.find(key);
    if (it != values_.end()) {
        const T* old = std::get_if<T>(&it->second);
        // An equal value of the same type leaves the store clean and spares a file write. The type
        // counts as well: setFloat(key, 1) over a stored int 1 replaces the entry and marks it
        // dirty. NaN differs from itself, so storing it again marks the store dirty too.
        if (old && *old == value) return;
        it->second = std::move(value);
    } else {
        values_.emplace(std::string(key), std::move(value));
    }
    dirty_ = true;
}

void PreferenceStore::setInt(std::string_view key, int value) { set<int>(key, value); }
void PreferenceStore::setFloat(std::string_view key, float value) { set<float>(key, value); }
void PreferenceStore::setString(std::string_view key, std::string_view value) {
    set<std::string>(key, std::string(value));
}

bool PreferenceStore::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void PreferenceStore::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void PreferenceStore::deleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

bool PreferenceStore::save() {
    if (!dirty_) return true;
    json::Object root;
    // The type of the JSON number carries the type of the entry: ints go out as integers and
    // floats as doubles, which is how load() tells them apart. Widening a float to double is
    // exact, so narrowing it again loses nothing.
    for (const auto& [key, entry] : values_) {
        if (const int* i = std::get_if<int>(&entry))
            root[key] = *i;
        else if (const float* f = std::get_if<float>(&entry))
            root[key] = double(*f);
        else
            root[key] = std::get<std::string>(entry);
    }
    std::string error =
        writeFileAtomically(file_, json::serialize(root, true) + "\n", beforeRename_);
    if (!error.empty()) {
        // dirty_ stays set on this path, so a later save() tries the write again.
        logError("Preferences: save failed: " + error);
        return false;
    }
    dirty_ = false;
    return true;
}

}  // namespace engine
