/*
 * Builds and edits the tree of game objects. Parents hold their children by shared_ptr, and a
 * parentless object is held by its scene's root list or by the scene manager's persistent list, so
 * moving an object means moving that owning pointer and then updating scene_ down the subtree.
 * Active state is worked out by walking up the parents, and the Engine is told to refresh when it
 * may have changed. Cloning and the name searches at the end are built on the same links.
 */
#include "engine/core/game_object.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"

namespace engine {

GameObject::GameObject(std::string name) : transform_(*this) { name_ = std::move(name); }
GameObject::~GameObject() = default;

GameObject& GameObject::create(std::string name, GameObject* parent) {
    // Must be a shared_ptr from the start: the tree stores it, and later code calls
    // shared_from_this(). The returned reference is not an owner.
    auto obj = std::make_shared<GameObject>(std::move(name));
    GameObject& ref = *obj;
    if (parent) {
        ref.parent_ = parent;
        parent->children_.push_back(obj);
        ref.setSceneRecursive(parent->scene_);
    } else {
        Scene* s = Engine::current().targetScene();
        // Thrown before the object is linked anywhere, so it is simply freed.
        if (!s) throw std::logic_error("GameObject::create: no scene is loaded or being built");
        s->roots_.push_back(obj);
        ref.setSceneRecursive(s);
    }
    return ref;
}

GameObject& GameObject::createUI(std::string name, GameObject* parent) {
    GameObject& g = create(std::move(name), parent);
    g.transform().makeRect();
    return g;
}

// An ancestor being destroyed counts as inactive, so its whole subtree turns inactive before it is
// removed.
bool GameObject::activeInHierarchy() const {
    for (const GameObject* g = this; g; g = g->parent_)
        if (!g->activeSelf_ || g->destroying_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    // The flag is set before the refresh, because activeInHierarchy() reads it. Without an engine
    // only the flag changes.
    activeSelf_ = active;
    if (Engine::exists()) Engine::current().refreshActivation(*this);
}

void GameObject::attach(std::shared_ptr<Component> c) {
    // Owner, name and list entry are in place before the engine sees the component, so code run by
    // the refresh can already use its game object and find it there.
    c->owner_ = this;
    if (c->name().empty()) c->setName(name_);
    components_.push_back(c);
    Engine::current().registerComponent(*c);
    Engine::current().refreshComponent(*c);
}

GameObject& GameObject::child(int index) const {
    if (index < 0 || index >= childCount())
        throw std::out_of_range("child " + std::to_string(index) + " of '" + name_ + "' (has " +
                                std::to_string(childCount()) + ")");
    return *children_[index];
}

// Takes one path part per round: "Panel/Button" looks for child "Panel", leaving "Button", then
// for "Button", leaving an empty path that ends the loop. An empty path returns this object. With
// equal sibling names the first one not being destroyed is followed.
GameObject* GameObject::find(std::string_view path) const {
    const GameObject* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (auto& ch : cur->children_)
            if (ch->name_ == part && !ch->destroying_) {
                next = ch.get();
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<GameObject*>(cur);
}

void GameObject::setParent(GameObject* parent, bool worldPositionStays) {
    // Also covers null for an object that is already a root, so a persistent root stays
    // persistent.
    if (parent == parent_) return;
    // Walks up from the new parent, starting with the parent itself, so a cycle is refused before
    // anything is changed.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) throw std::logic_error("setParent: '" + name_ + "' cannot go under its own child");
    // World values and active state are read while the old parent is still linked; they are needed
    // for the restore and comparison below.
    glm::vec3 worldPos = transform_.position();
    glm::vec3 worldEuler = transform_.eulerAngles();
    bool wasActive = activeInHierarchy();
    // Keeps the object alive between leaving the old list and entering the new one, since the list
    // may hold the last owning pointer.
    std::shared_ptr<GameObject> self = std::static_pointer_cast<GameObject>(shared_from_this());
    auto removeFrom = [&](std::vector<std::shared_ptr<GameObject>>& list) {
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
    };
    if (parent_) removeFrom(parent_->children_);
    else if (scene_) removeFrom(scene_->roots_);
    else if (Engine::exists()) {
        // Neither parent nor scene: dontDestroyOnLoad() leaves roots in this state, so the
        // persistent list is searched.
        auto& pers = Engine::current().scenes().persistent_;
        pers.erase(std::remove(pers.begin(), pers.end(), self), pers.end());
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(self);
        setSceneRecursive(parent->scene_);
    } else {
        Scene* s = Engine::current().targetScene();
        if (s) s->roots_.push_back(self);
        setSceneRecursive(s);
    }
    // Runs after parent_ is switched, so the world values are applied under the new parent.
    if (worldPositionStays) {
        transform_.setPosition(worldPos);
        transform_.setEulerAngles(worldEuler);
    }
    // A move between two active parents needs no refresh; only a changed result does.
    if (wasActive != activeInHierarchy()) Engine::current().refreshActivation(*this);
}

void GameObject::setSceneRecursive(Scene* s) {
    scene_ = s;
    for (auto& ch : children_) ch->setSceneRecursive(s);
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const GameObject* g = parent_; g; g = g->parent_) p = g->name_ + "/" + p;
    return p;
}

void GameObject::sendMessage(std::string_view method, const std::any& arg, SendMessageOptions options) {
    bool received = false;
    // Copy: a receiver may add or remove components.
    auto list = components_;
    for (auto& c : list) {
        // Checked per call, because an earlier receiver may have destroyed a later component in
        // the copied list.
        if (c->isDestroying()) continue;
        if (c->callMethod(method, arg)) received = true;
    }
    if (!received && options == SendMessageOptions::RequireReceiver)
        logError("SendMessage " + std::string(method) + " has no receiver! (object '" + name_ + "')");
}

// ---- free functions

void destroy(GameObject& object, double delay) {
    // The queue is handed a shared_ptr, so the object must already be owned by one, as create()
    // ensures.
    Engine::current().queueDestroy(object.shared_from_this(), delay);
}

void destroy(Component& component, double delay) {
    Engine::current().queueDestroy(component.shared_from_this(), delay);
}


// Works in two passes. The first copies objects and components depth-first and records each
// original with its copy in the map; the second calls onCloned() with the finished map, and only
// then is the copy activated.
GameObject& instantiate(const GameObject& original, GameObject* parent, bool worldPositionStays) {
    Engine& engine = Engine::current();
    CloneMap map;
    std::vector<std::pair<Component*, const Component*>> comps;
    // Build the copy inactive-free: awake waits until the whole copy exists.
    AwakeBatch batch;
    std::function<void(const GameObject&, GameObject*)> copyInto;
    GameObject* rootCopy = nullptr;
    copyInto = [&](const GameObject& src, GameObject* dstParent) {
        GameObject* dst;
        if (!dstParent) {
            // If both are null the original is a root, and create() puts the copy among the roots
            // of the target scene.
            GameObject* target = parent ? parent : original.parent();
            dst = &GameObject::create(src.name(), target);
            rootCopy = dst;
        } else {
            dst = &GameObject::create(src.name(), dstParent);
        }
        dst->tag = src.tag;
        dst->activeSelf_ = src.activeSelf_;
        dst->transform_ = src.transform_;
        // The assignment above may bring the original's owner along, so the transform is pointed
        // back at its new object.
        dst->transform_.owner_ = dst;
        map.pairs[&src] = dst;
        for (auto& c : src.components()) {
            if (c->isDestroying()) continue;
            auto cc = c->clone();
            if (!cc) {
                logWarning("instantiate: component of '" + src.name() + "' cannot be copied; left out");
                continue;
            }
            map.pairs[c.get()] = cc.get();
            comps.push_back({cc.get(), c.get()});
            cc->owner_ = dst;
            // The copy has to go through awake, enable and start itself, whatever stage the
            // original had reached.
            cc->awoken_ = cc->enableCalled_ = cc->started_ = cc->startQueued_ = false;
            dst->components_.push_back(cc);
            // Unlike attach(), no refresh happens here; refreshActivation() on the root does it
            // once the tree is complete.
            engine.registerComponent(*cc);
        }
        for (auto& ch : src.children()) {
            if (!ch->isDestroying()) copyInto(*ch, dst);
        }
    };
    copyInto(original, nullptr);
    if (worldPositionStays) {
        rootCopy->transform_.setPosition(original.transform().position());
    }
    // Waits for the full map, so a component on the first child can look up the copy of something
    // on the second.
    for (auto& [copy, src] : comps) copy->onCloned(map);
    engine.refreshActivation(*rootCopy);
    return *rootCopy;
}

void dontDestroyOnLoad(GameObject& object) {
    // Climbs to the root, so the whole tree containing the object is kept, not just the object.
    GameObject* root = &object;
    while (root->parent()) root = root->parent();
    auto& sm = Engine::current().scenes();
    Scene* s = root->scene();
    // Holds the root while it changes lists; erasing it from the scene could otherwise free it.
    auto self = std::static_pointer_cast<GameObject>(root->shared_from_this());
    if (s) s->roots_.erase(std::remove(s->roots_.begin(), s->roots_.end(), self), s->roots_.end());
    // A repeated call must not add a second entry.
    if (std::find(sm.persistent_.begin(), sm.persistent_.end(), self) == sm.persistent_.end())
        sm.persistent_.push_back(self);
    root->setSceneRecursive(nullptr);
}

// Scene roots come before persistent ones, so searches that stop at the first match prefer the
// scene. The result is a snapshot of raw pointers, empty when there is no engine.
std::vector<GameObject*> rootObjects() {
    std::vector<GameObject*> out;
    if (!Engine::exists()) return out;
    auto& sm = Engine::current().scenes();
    if (Scene* s = Engine::current().targetScene())
        for (auto* r : s->roots()) out.push_back(r);
    for (auto& p : sm.persistent()) out.push_back(p.get());
    return out;
}

namespace {
GameObject* findActiveByName(GameObject& g, std::string_view name) {
    // An inactive object hides its whole subtree from the search.
    if (!g.activeSelf() || g.isDestroying()) return nullptr;
    if (g.name() == name) return &g;
    for (auto& ch : g.children())
        if (auto* f = findActiveByName(*ch, name)) return f;
    return nullptr;
}
}  // namespace

GameObject* findObject(std::string_view nameOrPath) {
    if (nameOrPath.substr(0, 3) == "**/") nameOrPath.remove_prefix(3);
    else if (nameOrPath.find('/') != std::string_view::npos) {
        // "Canvas/Panel/Button" splits into root name "Canvas" and rest "Panel/Button".
        std::string_view first = nameOrPath.substr(0, nameOrPath.find('/'));
        std::string_view rest = nameOrPath.substr(nameOrPath.find('/') + 1);
        for (GameObject* r : rootObjects()) {
            if (r->name() != first || r->isDestroying()) continue;
            GameObject* g = r->find(rest);
            // find() also returns inactive objects, so activity is tested here, and a miss moves
            // on to the next root of the same name.
            if (g && g->activeInHierarchy()) return g;
        }
        return nullptr;
    }
    for (GameObject* r : rootObjects())
        if (auto* f = findActiveByName(*r, nameOrPath)) return f;
    return nullptr;
}

}  // namespace engine
