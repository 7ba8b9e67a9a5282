#pragma once
// World-space drawables: sprite renderers (by sorting order), line renderers,
// particle bursts, and cameras (orthographic or perspective, optionally into a
// render texture). The host's renderer draws them; the engine only keeps state.
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/media/texture.h"

namespace engine {

class SpriteRenderer : public Cloneable<SpriteRenderer> {
public:
    SpritePtr sprite;
    Color color = Color::white();
    int sortingOrder = 0;
    bool flipX = false, flipY = false;
};

class LineRenderer : public Cloneable<LineRenderer> {
public:
    std::vector<glm::vec3> positions;
    bool useWorldSpace = true;
    bool loop = false;
    float startWidth = 0.1f, endWidth = 0.1f;
    Color startColor = Color::white(), endColor = Color::white();
    int sortingOrder = 0;
    int positionCount() const { return int(positions.size()); }
    void setPositionCount(int n) { positions.resize(n > 0 ? n : 0); }
    void setPosition(int i, glm::vec3 p) {
        if (i >= 0 && i < positionCount()) positions[i] = p;
    }
};

// A simple particle burst: emit(n) spawns particles that fly outward and fade.
class ParticleSystem : public Cloneable<ParticleSystem> {
public:
    struct Particle {
        glm::vec3 position;
        glm::vec3 velocity;
        float life;      // seconds left
        float lifetime;  // seconds at birth
        float size;
        float rotation;
    };
    float duration = 1;
    bool looping = false;
    bool playOnAwake = false;
    int burstCount = 20;
    float startLifetime = 1;
    float startSpeed = 3;
    float startSize = 0.2f;
    float gravity = 0;
    Color startColor = Color::white();
    SpritePtr sprite;
    int sortingOrder = 10;
    bool useUnscaledTime = false;
    // Seeds the cosmetic spread so bursts look the same in repeated runs.
    uint32_t seed = 1;

    void play();
    void stop();
    void emit(int count);
    bool isPlaying() const { return playing_; }
    int particleCount() const { return int(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    void awake() override;
    void update() override;

private:
    std::vector<Particle> particles_;
    bool playing_ = false;
    float elapsed_ = 0;
    uint32_t rng_ = 1;
    float nextRandom();
};

class Camera : public Cloneable<Camera> {
public:
    bool orthographic = true;
    float orthographicSize = 5;  // half the view height in world units
    float fieldOfView = 60;
    float aspect = 480.0f / 800.0f;
    float depth = 0;
    Color backgroundColor = Color::rgba8(20, 24, 48);
    std::shared_ptr<RenderTexture> targetTexture;
    int pixelWidth() const { return targetTexture ? targetTexture->width() : 480; }
    int pixelHeight() const { return targetTexture ? targetTexture->height() : 800; }
    // World point → screen pixels (origin bottom-left, as the canvas) for this camera.
    glm::vec3 worldToScreenPoint(glm::vec3 world) const;
    glm::vec3 screenToWorldPoint(glm::vec3 screen) const;

    // The first enabled camera tagged "MainCamera", else the first enabled camera.
    static Camera* main();
    void awake() override;
};

}  // namespace engine
