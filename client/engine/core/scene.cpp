/*
 * Keeps a table of scene builders and switches scenes in two steps: a load request only stores its
 * key, and applyPending() later tears down the active scene and runs the new builder. Names and
 * decimal indexes meet in findEntry(). The stored request is text, so it is looked up again when
 * the switch happens.
 */
#include "engine/core/scene.h"

#include <charconv>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

std::vector<GameObject*> Scene::roots() const {
    std::vector<GameObject*> out;
    out.reserve(roots_.size());
    for (auto& r : roots_) out.push_back(r.get());
    return out;
}

void SceneManager::registerScene(int index, std::string name, SceneBuilder builder) {
    for (auto& e : entries_)
        if (e.index == index || e.name == name) {
            e = Entry{index, std::move(name), std::move(builder)};
            return;
        }
    entries_.push_back(Entry{index, std::move(name), std::move(builder)});
}

// Names win over numbers: the key is tried as an index only when no name equals it. The whole key
// must parse, so "12" can find index 12 while "12a" finds nothing.
const SceneManager::Entry* SceneManager::findEntry(std::string_view key) const {
    for (auto& e : entries_)
        if (e.name == key) return &e;
    int idx = 0;
    auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), idx);
    if (ec == std::errc() && ptr == key.data() + key.size())
        for (auto& e : entries_)
            if (e.index == idx) return &e;
    return nullptr;
}

bool SceneManager::hasScene(std::string_view nameOrIndex) const { return findEntry(nameOrIndex) != nullptr; }

void SceneManager::loadScene(int index) { loadSceneByText(std::to_string(index)); }
void SceneManager::loadScene(std::string_view name) { loadSceneByText(name); }

void SceneManager::loadSceneByText(std::string_view key) {
    if (!findEntry(key)) {
        logError("Scene '" + std::string(key) + "' couldn't be loaded because it has not been registered");
        return;
    }
    // A second request before the switch replaces the first.
    pending_ = std::string(key);
}

std::vector<std::string> SceneManager::sceneNames() const {
    std::vector<std::string> out;
    for (auto& e : entries_) out.push_back(e.name);
    return out;
}

void SceneManager::applyPending() {
    if (!pending_) return;
    const Entry* entry = findEntry(*pending_);
    // Cleared before the hooks and the builder run, so a loadScene() call made by them stays
    // pending for a later switch.
    pending_.reset();
    if (!entry) return;
    Engine& engine = Engine::current();
    if (active_) {
        auto unloading = std::move(active_->unloading);
        for (auto& hook : unloading)
            if (hook) hook();
        // destroyNow takes each root out of roots_, so walk a copy.
        auto roots = active_->roots_;
        for (auto& root : roots) engine.destroyNow(*root);
        active_->roots_.clear();
    }
    auto scene = std::make_unique<Scene>(entry->index, entry->name);
    Scene* s = scene.get();
    // Installed before building, so activeScene() already returns the new scene inside the
    // builder.
    active_ = std::move(scene);
    engine.time().timeSinceLevelLoad = 0;
    SceneBuilder builder = entry->builder;  // the builder may re-register scenes
    {
        engine.buildingScene_ = s;
        AwakeBatch batch;
        try {
            builder(*s);
        } catch (const std::exception& e) {
            logError("building scene '" + s->name() + "' failed: " + e.what());
        }
        // Reached after a caught exception too: the partly built scene stays active and the
        // sceneLoaded callbacks still run.
        engine.buildingScene_ = nullptr;
    }
    for (auto& cb : sceneLoaded) cb(*s);
}

}  // namespace engine
