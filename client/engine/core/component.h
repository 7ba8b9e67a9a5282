#pragma once
// Components: the behaviour attached to game objects.
//
// Lifecycle contract (what the engine calls, and when):
//   awake()       once, when the object is first active in the hierarchy (even if
//                 the component is disabled). Deferred to the end of the batch while
//                 a scene is being built or an AwakeBatch is open, so fields set by
//                 the builder are in place before awake() reads them.
//   onEnable()    each time the component becomes enabled and active, after awake();
//                 parents before children.
//   start()       once, at the beginning of the first frame after the first onEnable,
//                 before the component's first update(); children before parents.
//   update()      every frame while enabled and active.
//   lateUpdate()  every frame after all update()s, routines, invokes and tweens.
//   onDisable()   when disabled, deactivated or destroyed while enabled; children first.
//   onDestroy()   when destroyed (at the end of the frame), if awake() ran; children first.
//   onApplicationPause(bool), onApplicationQuit(): on every active component.
//   onTriggerEnter2D / onTriggerExit2D: 2D trigger contacts of this object's colliders.
// Changing the tree during any of these calls is safe: new components join at
// the next frame, destroyed ones leave at the end of the frame.
#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/core/routine.h"

#include <string_view>

namespace engine {

class GameObject;
class Transform;
class Collider2D;
class CloneMap;

struct TransparentStringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

class Component : public Object {
public:
    Component() = default;
    Component(const Component& other);
    ~Component() override;

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    bool hasOwner() const { return owner_ != nullptr; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Enabled, and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // ---- lifecycle hooks
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool paused) {}
    virtual void onApplicationQuit() {}
    virtual void onTriggerEnter2D(Collider2D& other) {}
    virtual void onTriggerExit2D(Collider2D& other) {}

    // ---- copying (instantiate). Components that can be copied derive from
    // Cloneable<Self>; onCloned lets a copy retarget references into its own subtree.
    virtual std::shared_ptr<Component> clone() const { return nullptr; }
    virtual void onCloned(const CloneMap& map) {}

    // ---- frame-stepped routines owned by this component
    RoutineHandle startRoutine(Routine routine);
    void stopRoutine(RoutineHandle& handle);
    void stopAllRoutines();

    // ---- methods by name: invoked after a delay or sent as messages
    using Method = std::function<void(Component&, const std::any&)>;
    // Registers a method reachable by name (invoke, sendMessage).
    template <class Self>
    void registerMethod(std::string name, void (Self::*fn)()) {
        methods_[std::move(name)] = [fn](Component& c, const std::any&) { (static_cast<Self&>(c).*fn)(); };
    }
    template <class Self, class Arg>
    void registerMethod(std::string name, void (Self::*fn)(Arg)) {
        using Plain = std::remove_cvref_t<Arg>;
        methods_[std::move(name)] = [fn](Component& c, const std::any& a) {
            (static_cast<Self&>(c).*fn)(std::any_cast<Plain>(a));
        };
    }
    bool hasMethod(std::string_view name) const;
    // Calls the named method now; false when this component has none of that name.
    bool callMethod(std::string_view name, const std::any& arg = {});

    // Calls the named method after `delay` scaled seconds (and then every
    // `repeatRate` seconds when it is positive). Unknown names are logged.
    void invoke(std::string method, double delay);
    void invokeRepeating(std::string method, double delay, double repeatRate);
    void cancelInvoke();
    void cancelInvoke(std::string_view method);
    bool isInvoking() const;
    bool isInvoking(std::string_view method) const;

private:
    friend class GameObject;
    friend class Engine;
    friend GameObject& instantiate(const GameObject&, GameObject*, bool);
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;  // onEnable ran without a matching onDisable
    bool started_ = false;
    bool startQueued_ = false;
    std::unordered_map<std::string, Method, TransparentStringHash, std::equal_to<>> methods_;
};

// Gives a component copy support through its copy constructor.
template <class Self, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::shared_ptr<Component> clone() const override {
        return std::make_shared<Self>(static_cast<const Self&>(*this));
    }
};

// Maps objects of an instantiated original to their copies.
class CloneMap {
public:
    // The copy of `original` when it lies in the copied subtree, else `original` itself.
    GameObject* map(GameObject* original) const;
    Component* map(Component* original) const;
    template <class T>
    Ref<T> remap(const Ref<T>& r) const {
        T* p = r.get();
        if (!p) return r;
        if constexpr (std::is_base_of_v<Component, T>) return Ref<T>(static_cast<T*>(map(static_cast<Component*>(p))));
        else if constexpr (std::is_same_v<T, GameObject>) return Ref<T>(map(p));
        else return r;
    }
    std::unordered_map<const Object*, Object*> pairs;
};

}  // namespace engine
