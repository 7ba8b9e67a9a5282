#pragma once
// Game objects: named nodes of the scene tree with a transform, components and
// ordered children ("child 0" is the first sibling). Created with
// GameObject::create; removed with destroy() at the end of the frame.
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class GameObject : public Object {
public:
    // Creates an active object under `parent` (or as a root of the scene being
    // built / the active scene when parent is null).
    static GameObject& create(std::string name, GameObject* parent = nullptr);
    // Same, with a UI rectangle (centre anchors, 100 x 100 by default).
    static GameObject& createUI(std::string name, GameObject* parent = nullptr);

    explicit GameObject(std::string name);
    ~GameObject() override;

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void setActive(bool active);

    std::string tag;

    // ---- components
    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_shared<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(c);
        return ref;
    }
    // The first component of type T (disabled ones included), or nullptr.
    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->isDestroying()) out.push_back(t);
        return out;
    }
    // Depth-first, this object first; skips inactive objects unless asked.
    template <class T>
    T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = getComponent<T>()) return t;
        for (auto& ch : children_)
            if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* getComponentInParent() const {
        for (const GameObject* g = this; g; g = g->parent_)
            if (auto* t = g->getComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }

    // ---- hierarchy
    GameObject* parent() const { return parent_; }
    const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject& child(int index) const;  // throws std::out_of_range
    // Descendant by "a/b/c", inactive ones included; nullptr when absent.
    GameObject* find(std::string_view path) const;
    // Moves this object under `parent` (null: scene root) at the end of its children.
    void setParent(GameObject* parent, bool worldPositionStays = true);
    Scene* scene() const { return scene_; }
    // Slash-joined names from the root ("Canvas/Panel/Button").
    std::string path() const;

    // Calls the named method on every component of this object that has it.
    void sendMessage(std::string_view method, const std::any& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);

private:
    friend class Transform;
    friend class Engine;
    friend class Scene;
    friend class SceneManager;
    friend class Component;
    friend GameObject& instantiate(const GameObject&, GameObject*, bool);
    friend void dontDestroyOnLoad(GameObject&);
    void attach(std::shared_ptr<Component> c);
    template <class T>
    void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* t : getComponents<T>()) out.push_back(t);
        for (auto& ch : children_) ch->collectInChildren<T>(out, includeInactive);
    }
    void setSceneRecursive(Scene* s);

    Transform transform_;
    bool activeSelf_ = true;
    GameObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::shared_ptr<GameObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
};

// Schedules destruction at the end of the frame (or after `delay` scaled seconds).
void destroy(GameObject& object, double delay = 0);
void destroy(Component& component, double delay = 0);
// Copies an object with its components (those that are Cloneable) and
// children, under `parent` (null: same parent as the original).
GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr,
                        bool worldPositionStays = false);
// Keeps a root object alive across scene loads.
void dontDestroyOnLoad(GameObject& object);

// Finds an active object: a bare name anywhere (depth-first over the roots),
// or a slash path from a root. "**/" prefix: the name anywhere. Null if none.
GameObject* findObject(std::string_view nameOrPath);
// All roots of the active scene and the persistent objects.
std::vector<GameObject*> rootObjects();

template <class T>
T* findObjectOfType(bool includeInactive = false) {
    for (GameObject* root : rootObjects())
        if (auto* t = root->getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}
template <class T>
std::vector<T*> findObjectsOfType(bool includeInactive = false) {
    std::vector<T*> out;
    for (GameObject* root : rootObjects())
        for (auto* t : root->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
    return out;
}

}  // namespace engine
