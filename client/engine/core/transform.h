#pragma once
// Placement of a game object: position, rotation (Euler degrees, kept as set so
// full turns survive) and scale relative to the parent, plus the rectangle of UI
// objects. UI space is canvas pixels with y pointing up, as anchors expect.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <string_view>

namespace engine {

class GameObject;

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the minimum corner
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    glm::vec2 center() const { return {x + width / 2, y + height / 2}; }
    bool contains(glm::vec2 p) const { return p.x >= x && p.x <= xMax() && p.y >= y && p.y <= yMax(); }
};

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }

    // --- hierarchy (the game object keeps the children; these forward to it)
    Transform* parent() const;
    void setParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform& getChild(int index) const;  // throws std::out_of_range
    // Finds a descendant by "a/b/c" names, inactive ones included; nullptr when absent.
    Transform* find(std::string_view path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling();
    void setAsFirstSibling();

    // --- local placement
    glm::vec3 localPosition() const;
    void setLocalPosition(glm::vec3 p);
    glm::vec3 localEulerAngles() const { return localEuler_; }
    void setLocalEulerAngles(glm::vec3 e) { localEuler_ = e; }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalScale(glm::vec3 s) { localScale_ = s; }

    // --- world placement
    glm::vec3 position() const;
    void setPosition(glm::vec3 p);
    // Sum of the Euler angles up the chain (exact for the z-only rotations 2D uses).
    glm::vec3 eulerAngles() const;
    void setEulerAngles(glm::vec3 e);
    glm::vec3 lossyScale() const;
    glm::mat4 localToWorldMatrix() const;
    glm::mat4 worldToLocalMatrix() const;
    glm::mat4 localMatrix() const;
    glm::vec3 transformPoint(glm::vec3 local) const;
    glm::vec3 inverseTransformPoint(glm::vec3 world) const;

    // --- UI rectangle (only meaningful once makeRect() was called)
    bool isRect() const { return isRect_; }
    void makeRect() { isRect_ = true; }
    glm::vec2 anchorMin() const { return anchorMin_; }
    glm::vec2 anchorMax() const { return anchorMax_; }
    glm::vec2 pivot() const { return pivot_; }
    glm::vec2 anchoredPosition() const { return anchoredPosition_; }
    glm::vec2 sizeDelta() const { return sizeDelta_; }
    void setAnchorMin(glm::vec2 v) { anchorMin_ = v; }
    void setAnchorMax(glm::vec2 v) { anchorMax_ = v; }
    void setAnchors(glm::vec2 min, glm::vec2 max) { anchorMin_ = min; anchorMax_ = max; }
    void setPivot(glm::vec2 v) { pivot_ = v; }
    void setAnchoredPosition(glm::vec2 v) { anchoredPosition_ = v; }
    void setSizeDelta(glm::vec2 v) { sizeDelta_ = v; }
    // Convenience: anchors and pivot at the centre, a fixed size, placed at pos.
    void setCentered(glm::vec2 pos, glm::vec2 size);
    // Anchors at the parent's corners: fills the parent, inset by margins.
    void setStretch(float left = 0, float bottom = 0, float right = 0, float top = 0);
    // The rectangle in this object's own space (its pivot at the origin).
    Rect rect() const;
    // The rectangle's corners mapped to world (canvas) space, axis-aligned bounds.
    Rect worldRect() const;

private:
    friend class GameObject;
    friend GameObject& instantiate(const GameObject&, GameObject*, bool);
    // The parent's rectangle in the parent's space (the canvas for UI roots).
    Rect parentRect() const;
    glm::vec2 anchorReference() const;

    GameObject* owner_;
    glm::vec3 localPos_{0, 0, 0};
    glm::vec3 localEuler_{0, 0, 0};
    glm::vec3 localScale_{1, 1, 1};
    bool isRect_ = false;
    glm::vec2 anchorMin_{0.5f, 0.5f};
    glm::vec2 anchorMax_{0.5f, 0.5f};
    glm::vec2 pivot_{0.5f, 0.5f};
    glm::vec2 anchoredPosition_{0, 0};
    glm::vec2 sizeDelta_{100, 100};
};

// The reference size of the canvas that UI roots fill (the phone's portrait screen).
inline constexpr float kCanvasWidth = 480.0f;
inline constexpr float kCanvasHeight = 800.0f;

}  // namespace engine
