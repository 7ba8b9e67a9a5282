#pragma once
// Base of everything that lives in the scene tree (game objects and
// components). Objects are owned by the tree through shared_ptr; everyone else
// holds a Ref, which tests as gone once the object has been destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace engine {

class Object : public std::enable_shared_from_this<Object> {
public:
    Object();
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    uint64_t instanceId() const { return id_; }
    // True once destroy() was called; the object leaves the tree at the end of the frame.
    bool isDestroying() const { return destroying_; }

protected:
    friend class Engine;
    friend class GameObject;
    std::string name_;
    uint64_t id_;
    bool destroying_ = false;
};

class Transform;
class GameObject;

// A weak reference into the tree. Dereferencing a gone reference throws
// std::logic_error naming the type, instead of touching freed memory.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(std::shared_ptr<T> p) : ptr_(p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : ptr_(other.weak()) {}
    Ref(T* raw);
    Ref(T& raw) : Ref(&raw) {}

    explicit operator bool() const { return !ptr_.expired(); }
    bool isValid() const { return !ptr_.expired(); }
    // The object, or nullptr when it is gone.
    T* get() const { return ptr_.lock().get(); }
    T* operator->() const { return checked(); }
    T& operator*() const { return *checked(); }
    const std::weak_ptr<T>& weak() const { return ptr_; }
    void reset() { ptr_.reset(); }

    template <class U>
    bool operator==(const Ref<U>& o) const { return get() == o.get(); }
    bool operator==(std::nullptr_t) const { return !isValid(); }

private:
    T* checked() const;
    std::weak_ptr<T> ptr_;
};

// Throws the "gone reference" error (kept out of line so Ref stays small).
[[noreturn]] void throwGoneReference(const char* typeName);
std::shared_ptr<Transform> sharedTransform(Transform* t);

template <class T>
Ref<T>::Ref(T* raw) {
    if (!raw) return;
    if constexpr (std::is_base_of_v<Object, T>) {
        auto self = raw->weak_from_this().lock();
        if (self) ptr_ = std::static_pointer_cast<T>(self);
    } else if constexpr (std::is_same_v<std::remove_const_t<T>, Transform>) {
        ptr_ = sharedTransform(const_cast<Transform*>(raw));
    }
}

template <class T>
T* Ref<T>::checked() const {
    T* p = ptr_.lock().get();
    if (!p) throwGoneReference(typeid(T).name());
    return p;
}

}  // namespace engine
