#pragma once
// 2D colliders for trigger contacts. Shapes live in the object's x/y plane and
// follow its world placement: offset, rotation and scale of the object and of
// every parent. Boxes are oriented (they turn with the object), not
// axis-aligned bounds. Contacts are reported by the Physics2D system to every
// component of both objects through onTriggerEnter2D / onTriggerExit2D, for
// pairs in which at least one collider is a trigger.
#include <glm/vec2.hpp>

#include "engine/core/component.h"

namespace engine {

// A collider's shape in world space.
struct WorldShape2D {
    enum class Kind { Circle, Box } kind = Kind::Circle;
    glm::vec2 center{0, 0};
    float radius = 0;       // circles
    glm::vec2 axisX{1, 0};  // boxes: unit axes and half extents along them
    glm::vec2 axisY{0, 1};
    glm::vec2 halfExtents{0, 0};
};

// True when the two shapes touch or overlap.
bool shapesOverlap(const WorldShape2D& a, const WorldShape2D& b);
bool shapeContains(const WorldShape2D& shape, glm::vec2 point);

class Collider2D : public Component {
  public:
    bool isTrigger = false;
    glm::vec2 offset{0, 0};  // in the object's local space

    void onEnable() override;
    void onDisable() override;

    // The shape placed in the world as the object stands now.
    virtual WorldShape2D worldShape() const = 0;
    bool overlaps(const Collider2D& other) const;
    bool overlapPoint(glm::vec2 worldPoint) const;
};

class CircleCollider2D : public Cloneable<CircleCollider2D, Collider2D> {
  public:
    float radius = 0.5f;  // in local units; scaled by the larger of the x and y scales
    WorldShape2D worldShape() const override;
};

class BoxCollider2D : public Cloneable<BoxCollider2D, Collider2D> {
  public:
    glm::vec2 size{1, 1};  // in local units
    WorldShape2D worldShape() const override;
};

}  // namespace engine
