/*
 * Computes placement on demand from the stored local fields and the parent chain; no matrix or
 * rectangle is cached, so a change to a parent shows in the next query. Hierarchy calls go through
 * the owning game object. For UI objects the local position is derived from anchors, pivot and the
 * parent's rectangle, and it then feeds the same matrices that other objects use.
 */
#include "engine/core/transform.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

// The returned pointer shares ownership of the game object while pointing at its transform, so
// holding it keeps the whole object alive. Null when no shared_ptr owns the object any more.
std::shared_ptr<Transform> sharedTransform(Transform* t) {
    auto owner = t->gameObject().weak_from_this().lock();
    if (!owner) return nullptr;
    return std::shared_ptr<Transform>(owner, t);
}

Transform* Transform::parent() const {
    GameObject* p = owner_->parent();
    return p ? &p->transform() : nullptr;
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    owner_->setParent(parent ? &parent->gameObject() : nullptr, worldPositionStays);
}

int Transform::childCount() const { return owner_->childCount(); }

Transform& Transform::getChild(int index) const { return owner_->child(index).transform(); }

Transform* Transform::find(std::string_view path) const {
    GameObject* g = owner_->find(path);
    return g ? &g->transform() : nullptr;
}

int Transform::siblingIndex() const {
    const auto& list = owner_->parent() ? owner_->parent()->children()
                                        : (owner_->scene() ? owner_->scene()->roots_ : owner_->children());
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == owner_) return static_cast<int>(i);
    // Also the answer for an object that is in neither a parent's nor a scene's list.
    return 0;
}

// Does nothing for roots. The index counts positions after the object was taken out, so it is the
// final place: moving A to 2 in A, B, C, D gives B, C, A, D.
void Transform::setSiblingIndex(int index) {
    GameObject* p = owner_->parent();
    if (!p) return;
    auto& list = p->children_;
    int cur = siblingIndex();
    // Holds a reference across the erase, which could otherwise destroy the object being moved.
    auto keep = list[cur];
    list.erase(list.begin() + cur);
    index = std::max(0, std::min(index, static_cast<int>(list.size())));
    list.insert(list.begin() + index, keep);
}

// The huge index is clamped to the end of the list.
void Transform::setAsLastSibling() { setSiblingIndex(1 << 30); }
void Transform::setAsFirstSibling() { setSiblingIndex(0); }

// ---- rectangles

Rect Transform::parentRect() const {
    Transform* p = parent();
    if (p && p->isRect_) return p->rect();
    // UI roots (and UI children of non-UI objects) fill the canvas, origin at its corner.
    return Rect{0, 0, kCanvasWidth, kCanvasHeight};
}

// The point in the parent's space from which anchoredPosition_ is measured: the pivot's fraction
// of the way between the two anchors. With centred anchors on the 480 x 800 canvas it is (240,
// 400).
glm::vec2 Transform::anchorReference() const {
    Rect pr = parentRect();
    glm::vec2 aMin{pr.x + anchorMin_.x * pr.width, pr.y + anchorMin_.y * pr.height};
    glm::vec2 aMax{pr.x + anchorMax_.x * pr.width, pr.y + anchorMax_.y * pr.height};
    return aMin + (aMax - aMin) * pivot_;
}

Rect Transform::rect() const {
    if (!isRect_) return Rect{};
    Rect pr = parentRect();
    glm::vec2 anchorSize{(anchorMax_.x - anchorMin_.x) * pr.width, (anchorMax_.y - anchorMin_.y) * pr.height};
    // sizeDelta_ is the full size when the anchors coincide, and the difference from the anchored
    // span when they are apart.
    glm::vec2 size = anchorSize + sizeDelta_;
    return Rect{-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Rect Transform::worldRect() const {
    Rect r = rect();
    glm::mat4 m = localToWorldMatrix();
    // Inverted bounds, so the first corner replaces them. All four corners are needed because
    // rotation or a negative scale can make any of them the extreme one.
    glm::vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
    for (glm::vec2 c : {glm::vec2{r.x, r.y}, glm::vec2{r.xMax(), r.y}, glm::vec2{r.x, r.yMax()},
                        glm::vec2{r.xMax(), r.yMax()}}) {
        glm::vec4 w = m * glm::vec4(c, 0, 1);
        lo = glm::min(lo, glm::vec2(w));
        hi = glm::max(hi, glm::vec2(w));
    }
    return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void Transform::setCentered(glm::vec2 pos, glm::vec2 size) {
    isRect_ = true;
    anchorMin_ = anchorMax_ = pivot_ = {0.5f, 0.5f};
    anchoredPosition_ = pos;
    sizeDelta_ = size;
}

void Transform::setStretch(float left, float bottom, float right, float top) {
    isRect_ = true;
    anchorMin_ = {0, 0};
    anchorMax_ = {1, 1};
    pivot_ = {0.5f, 0.5f};
    // Margins 10, 20, 30, 40 (left, bottom, right, top) on the canvas give a delta of (-40, -60),
    // a size of 440 x 740 and an offset of (-10, -10). The pivot lands at (230, 390), so the left
    // edge is at 10 and the right one at 450.
    sizeDelta_ = {-(left + right), -(bottom + top)};
    anchoredPosition_ = {(left - right) / 2, (bottom - top) / 2};
}

// ---- placement

glm::vec3 Transform::localPosition() const {
    if (!isRect_) return localPos_;
    Rect pr = parentRect();
    // For a UI root the canvas corner is the origin; a UI parent's pivot is its origin.
    glm::vec2 ref = anchorReference();
    (void)pr;
    glm::vec2 p = ref + anchoredPosition_;
    return {p.x, p.y, localPos_.z};
}

void Transform::setLocalPosition(glm::vec3 p) {
    if (!isRect_) {
        localPos_ = p;
        return;
    }
    // Solves localPosition() for the offset, using the current anchors, pivot and parent size;
    // changing those later moves the object.
    anchoredPosition_ = glm::vec2(p) - anchorReference();
    localPos_.z = p.z;
}

// Points are scaled first, then rotated, then translated; another order would let the scale or
// rotation distort the position.
glm::mat4 Transform::localMatrix() const {
    glm::mat4 m = glm::translate(glm::mat4(1), localPosition());
    glm::quat q = glm::quat(glm::radians(localEuler_));
    m = m * glm::toMat4(q);
    return glm::scale(m, localScale_);
}

glm::mat4 Transform::localToWorldMatrix() const {
    glm::mat4 m = localMatrix();
    for (Transform* p = parent(); p; p = p->parent()) m = p->localMatrix() * m;
    return m;
}

// Needs a non-zero scale on every axis up the chain, as the matrix has no inverse otherwise.
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const { return glm::vec3(localToWorldMatrix() * glm::vec4(0, 0, 0, 1)); }

void Transform::setPosition(glm::vec3 p) {
    Transform* par = parent();
    if (!par) {
        setLocalPosition(p);
        return;
    }
    // Goes through the parent's inverse, not this object's, since the local position is expressed
    // in the parent's space.
    setLocalPosition(glm::vec3(par->worldToLocalMatrix() * glm::vec4(p, 1)));
}

glm::vec3 Transform::eulerAngles() const {
    glm::vec3 e = localEuler_;
    for (Transform* p = parent(); p; p = p->parent()) e += p->localEuler_;
    return e;
}

void Transform::setEulerAngles(glm::vec3 e) {
    glm::vec3 parentSum{0};
    for (Transform* p = parent(); p; p = p->parent()) parentSum += p->localEuler_;
    // The inverse of the sum in eulerAngles(): with parents at 30 and 15 degrees, asking for 90
    // stores 45.
    localEuler_ = e - parentSum;
}

// A plain per-axis product that ignores rotation, so it can differ from the matrix when a rotated
// object has a parent with uneven scale.
glm::vec3 Transform::lossyScale() const {
    glm::vec3 s = localScale_;
    for (Transform* p = parent(); p; p = p->parent()) s *= p->localScale_;
    return s;
}

glm::vec3 Transform::transformPoint(glm::vec3 local) const {
    return glm::vec3(localToWorldMatrix() * glm::vec4(local, 1));
}

glm::vec3 Transform::inverseTransformPoint(glm::vec3 world) const {
    return glm::vec3(worldToLocalMatrix() * glm::vec4(world, 1));
}

}  // namespace engine
