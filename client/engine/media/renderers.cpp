/*
 * Moves particles each frame and converts points between world and screen for cameras. play()
 * restarts the timer and emits a burst; update() ages, moves and removes particles, then decides
 * whether to burst again or end. The spread comes from a generator seeded in awake(), so the same
 * seed and calls give the same spread.
 */
#include "engine/media/renderers.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

float ParticleSystem::nextRandom() {
    rng_ = rng_ * 1664525u + 1013904223u;
    // Dropping the low 8 bits leaves a 24-bit integer, which a float holds exactly, so the result
    // is at least 0 and stays below 1.
    return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::awake() {
    rng_ = seed ? seed : 1;
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    playing_ = true;
    elapsed_ = 0;
    emit(burstCount);
}

void ParticleSystem::stop() { playing_ = false; }

void ParticleSystem::emit(int count) {
    glm::vec3 origin = transform().position();
    for (int i = 0; i < count; ++i) {
        float angle = nextRandom() * 6.2831853f;
        float speed = startSpeed * (0.5f + nextRandom());
        particles_.push_back({origin, {std::cos(angle) * speed, std::sin(angle) * speed, 0}, startLifetime,
                              startLifetime, startSize * (0.6f + 0.8f * nextRandom()), nextRandom() * 360});
    }
}

void ParticleSystem::update() {
    const Time& t = Engine::current().time();
    float dt = float(useUnscaledTime ? t.unscaledDeltaTime : t.deltaTime);
    for (auto& p : particles_) {
        p.life -= dt;
        p.velocity.y -= gravity * dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.life <= 0; });
    if (playing_) {
        elapsed_ += dt;
        if (elapsed_ >= duration) {
            if (looping) {
                elapsed_ = 0;
                emit(burstCount);
            } else {
                // Past its duration, a system that does not loop still counts as playing until its
                // last particle has died.
                playing_ = !particles_.empty();
            }
        }
    }
}

void Camera::awake() {}

Camera* Camera::main() {
    Camera* first = nullptr;
    for (Camera* c : findObjectsOfType<Camera>()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject().tag == "MainCamera") return c;
        if (!first) first = c;
    }
    return first;
}

glm::vec3 Camera::worldToScreenPoint(glm::vec3 world) const {
    glm::vec3 cam = const_cast<Camera*>(this)->transform().position();
    // With the default height of 800 and size of 5 this is 80 pixels per unit, so a point one unit
    // right of the camera lands at x = 240 + 80 = 320.
    float pxPerUnit = pixelHeight() / (2 * orthographicSize);
    return {(world.x - cam.x) * pxPerUnit + pixelWidth() / 2.0f, (world.y - cam.y) * pxPerUnit + pixelHeight() / 2.0f,
            world.z - cam.z};
}

glm::vec3 Camera::screenToWorldPoint(glm::vec3 screen) const {
    glm::vec3 cam = const_cast<Camera*>(this)->transform().position();
    float pxPerUnit = pixelHeight() / (2 * orthographicSize);
    return {(screen.x - pixelWidth() / 2.0f) / pxPerUnit + cam.x, (screen.y - pixelHeight() / 2.0f) / pxPerUnit + cam.y,
            screen.z + cam.z};
}

}  // namespace engine
