#pragma once
// The per-engine 2D contact system (engine.service<Physics2D>()). In
// FramePhase::Physics it tests every pair of enabled colliders on active
// objects and reports contacts that began (onTriggerEnter2D) or ended
// (onTriggerExit2D) since the last frame. A collider that is disabled,
// deactivated or destroyed ends its contacts at once.
#include <memory>
#include <vector>

#include "engine/core/engine.h"

namespace engine {

class Collider2D;

class Physics2D : public FrameSystem {
  public:
    explicit Physics2D(Engine& engine);
    ~Physics2D() override;
    Physics2D(const Physics2D&) = delete;
    Physics2D& operator=(const Physics2D&) = delete;

    void tick(FramePhase phase) override;

    // Colliders join while enabled and active (Collider2D does this itself).
    void add(Collider2D& collider);
    void remove(Collider2D& collider);

    // True while the two colliders are in a reported contact.
    bool isTouching(const Collider2D& a, const Collider2D& b) const;
    size_t contactCount() const { return contacts_.size(); }

  private:
    struct Contact {
        std::weak_ptr<Collider2D> a, b;
        const Collider2D* rawA;
        const Collider2D* rawB;
        bool is(const Collider2D* x, const Collider2D* y) const {
            return (rawA == x && rawB == y) || (rawA == y && rawB == x);
        }
    };
    void dispatch(const Contact& contact, bool enter);

    Engine& engine_;
    std::vector<std::weak_ptr<Collider2D>> colliders_;
    std::vector<Contact> contacts_;
};

}  // namespace engine
