#pragma once
// Scenes: a list of root objects built by a registered builder function.
// Scene switches requested with loadScene() happen at the start of the next
// frame: the old scene's objects are destroyed (except persistent ones), then
// the builder runs with awake() deferred until it returns.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    Scene(int index, std::string name) : index_(index), name_(std::move(name)) {}
    int index() const { return index_; }
    const std::string& name() const { return name_; }
    std::vector<GameObject*> roots() const;
    // Called when the scene is about to be replaced, before any of its objects
    // is disabled or destroyed (components that must finish work use it).
    std::vector<std::function<void()>> unloading;

private:
    friend class GameObject;
    friend class SceneManager;
    friend class Engine;
    friend class Transform;
    friend void dontDestroyOnLoad(GameObject&);
    int index_;
    std::string name_;
    std::vector<std::shared_ptr<GameObject>> roots_;
};

using SceneBuilder = std::function<void(Scene&)>;

class SceneManager {
public:
    // Registers a builder; both the index and the name load it.
    void registerScene(int index, std::string name, SceneBuilder builder);
    bool hasScene(std::string_view nameOrIndex) const;
    // Requests a switch at the start of the next frame; unknown scenes are logged and ignored.
    void loadScene(int index);
    void loadScene(std::string_view name);
    // Name or decimal index.
    void loadSceneByText(std::string_view nameOrIndex);
    Scene* activeScene() const { return active_.get(); }
    bool isLoadPending() const { return pending_.has_value(); }
    std::vector<std::string> sceneNames() const;
    // Called after every switch, with the new scene.
    std::vector<std::function<void(Scene&)>> sceneLoaded;

    // The persistent objects that survive scene switches.
    const std::vector<std::shared_ptr<GameObject>>& persistent() const { return persistent_; }

private:
    friend class Engine;
    friend void dontDestroyOnLoad(GameObject&);
    friend class GameObject;
    struct Entry {
        int index;
        std::string name;
        SceneBuilder builder;
    };
    const Entry* findEntry(std::string_view nameOrIndex) const;
    // Performs a pending switch (the engine calls this at the start of a frame).
    void applyPending();

    std::vector<Entry> entries_;
    std::optional<std::string> pending_;
    std::unique_ptr<Scene> active_;
    std::vector<std::shared_ptr<GameObject>> persistent_;
};

}  // namespace engine
