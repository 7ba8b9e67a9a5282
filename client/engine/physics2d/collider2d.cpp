/*
 * Turns collider components into world-space shapes and tests those shapes against each other.
 * Each worldShape() call reads the object's matrix afresh through place(), so no shape is cached
 * here and a moved object gives a new one. shapesOverlap() picks the test by the two kinds, and
 * the point queries go through it too. Enabling a collider registers it with the Physics2D service
 * and disabling takes it out again.
 */
#include "engine/physics2d/collider2d.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics2d/physics2d.h"

namespace engine {

namespace {

struct Placement {
    glm::vec2 center;
    glm::vec2 axisX, axisY;  // the object's local x and y axes in world space, scaled
};

Placement place(const Component& c, glm::vec2 offset) {
    glm::mat4 m = c.transform().localToWorldMatrix();
    // w = 1 lets the translation act on the centre; the axes below use w = 0, so they take only
    // rotation and scale.
    glm::vec4 center = m * glm::vec4(offset, 0, 1);
    return {glm::vec2(center), glm::vec2(m * glm::vec4(1, 0, 0, 0)),
            glm::vec2(m * glm::vec4(0, 1, 0, 0))};
}

// The extent of a box along a unit axis.
float boxReach(const WorldShape2D& b, glm::vec2 axis) {
    return b.halfExtents.x * std::abs(glm::dot(b.axisX, axis)) +
           b.halfExtents.y * std::abs(glm::dot(b.axisY, axis));
}

bool circleBox(const WorldShape2D& c, const WorldShape2D& b) {
    // Works in the box's own axes, which must be unit length. With half extents (1, 1), a circle
    // of radius 2 at local (3, 0) has its nearest point at (1, 0); the squared gap 4 <= 4 counts
    // as touching. A centre inside the box gives a gap of zero.
    glm::vec2 d = c.center - b.center;
    glm::vec2 local{glm::dot(d, b.axisX), glm::dot(d, b.axisY)};
    glm::vec2 nearest = glm::clamp(local, -b.halfExtents, b.halfExtents);
    glm::vec2 gap = local - nearest;
    return glm::dot(gap, gap) <= c.radius * c.radius;
}

bool boxBox(const WorldShape2D& a, const WorldShape2D& b) {
    glm::vec2 d = b.center - a.center;
    // Separating axis test: two boxes are apart exactly when their extents are disjoint along one
    // of these four axes.
    for (glm::vec2 axis : {a.axisX, a.axisY, b.axisX, b.axisY})
        if (std::abs(glm::dot(d, axis)) > boxReach(a, axis) + boxReach(b, axis)) return false;
    return true;
}

glm::vec2 unitOr(glm::vec2 v, glm::vec2 fallback) {
    float len = glm::length(v);
    // An axis scaled to zero has no direction, and dividing by its length would give NaN.
    return len > 0 ? v / len : fallback;
}

}  // namespace

bool shapesOverlap(const WorldShape2D& a, const WorldShape2D& b) {
    using Kind = WorldShape2D::Kind;
    if (a.kind == Kind::Circle && b.kind == Kind::Circle) {
        glm::vec2 d = a.center - b.center;
        float r = a.radius + b.radius;
        return glm::dot(d, d) <= r * r;
    }
    if (a.kind == Kind::Circle) return circleBox(a, b);
    if (b.kind == Kind::Circle) return circleBox(b, a);
    return boxBox(a, b);
}

bool shapeContains(const WorldShape2D& shape, glm::vec2 point) {
    WorldShape2D dot;
    // A default shape is a circle of radius 0, which is a point.
    dot.center = point;
    return shapesOverlap(shape, dot);
}

void Collider2D::onEnable() { Engine::current().service<Physics2D>().add(*this); }

void Collider2D::onDisable() {
    if (Engine::exists()) Engine::current().service<Physics2D>().remove(*this);
}

bool Collider2D::overlaps(const Collider2D& other) const {
    return shapesOverlap(worldShape(), other.worldShape());
}

bool Collider2D::overlapPoint(glm::vec2 worldPoint) const {
    return shapeContains(worldShape(), worldPoint);
}

WorldShape2D CircleCollider2D::worldShape() const {
    Placement p = place(*this, offset);
    WorldShape2D s;
    s.kind = WorldShape2D::Kind::Circle;
    s.center = p.center;
    s.radius = radius * std::max(glm::length(p.axisX), glm::length(p.axisY));
    return s;
}

WorldShape2D BoxCollider2D::worldShape() const {
    Placement p = place(*this, offset);
    WorldShape2D s;
    s.kind = WorldShape2D::Kind::Box;
    s.center = p.center;
    s.axisX = unitOr(p.axisX, {1, 0});
    // The fallback is axisX turned by 90 degrees, so the axes stay perpendicular when the y scale
    // is zero.
    s.axisY = unitOr(p.axisY, {-s.axisX.y, s.axisX.x});
    // abs() keeps the extents non-negative, as the clamp in circleBox() needs: size (-2, 4) at
    // scale 3 gives (3, 6).
    s.halfExtents = glm::abs(size) * 0.5f * glm::vec2(glm::length(p.axisX), glm::length(p.axisY));
    return s;
}

}  // namespace engine
