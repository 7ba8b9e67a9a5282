/*
 * Animates a ring of lights, plays overlapping tick sounds and moves an object along a sine curve.
 * LightFlash gathers the DotLights under its parent object and drives them with routines that each
 * end by starting their successor, until choosePattern stops them and picks anew. DotForSound
 * turns a trigger contact into a playTick call on a TickPlayer, whose awake must have created the
 * sources before a tick can sound.
 */
#include "app/wheel_decorations.h"

#include <cmath>

#include "app/random_stream.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace tarvolo {

void DotLight::awake() {
    if (!spRend) spRend = engine::Ref<engine::Image>(gameObject().getComponent<engine::Image>());
}

void DotLight::setSprite(const engine::SpritePtr& sprite) {
    if (auto* img = spRend.get()) img->sprite = sprite;
}

LightFlash::LightFlash() { registerMethod("choosePattern", &LightFlash::choosePattern); }

void LightFlash::awake() {
    lightObjs.clear();
    if (auto* parent = lightsParent.get())
        for (auto* light : parent->getComponentsInChildren<DotLight>(true))
            lightObjs.emplace_back(light);
    if (dots.size() < 2) engine::logWarning("LightFlash: needs an off and an on sprite");
    choosePattern();
}

void LightFlash::choosePattern() {
    stopAllRoutines();
    auto& draws = randomStream("cosmetic");
    startPattern(draws.value() <= 0.5);
    invoke("choosePattern", draws.range(5.0f, 10.0f));
}

void LightFlash::startPattern(bool alternating) {
    stopAllRoutines();
    // The stopped routines may have left lights lit, so the whole ring goes dark before the new
    // pattern starts.
    setAll(dot(0));
    if (alternating) {
        startRoutine(alternatingStep(dot(0), dot(1)));
        return;
    }
    // With 12 lights the chasers begin at 0, 4 and 8; once past the end, each starts over from 0.
    const int n = lightCount();
    startRoutine(chaser(0));
    startRoutine(chaser(n / 3));
    startRoutine(chaser(2 * n / 3));
}

const engine::SpritePtr& LightFlash::dot(int i) const {
    // The result is a reference, so a missing sprite needs a lasting empty one to refer to.
    static const engine::SpritePtr none;
    return i < static_cast<int>(dots.size()) ? dots[i] : none;
}

void LightFlash::setAll(const engine::SpritePtr& sprite) {
    for (int k = 0; k < lightCount(); ++k) setLight(k, sprite);
}

void LightFlash::setLight(int k, const engine::SpritePtr& sprite) {
    if (k < 0 || k >= lightCount()) return;
    if (auto* light = lightObjs[k].get()) light->setSprite(sprite);
}

// The sprites are taken by value so that they outlive the wait. Passing them on swapped makes even
// and odd lights trade places at the next step.
engine::Routine LightFlash::alternatingStep(engine::SpritePtr a, engine::SpritePtr b) {
    co_await engine::WaitForSeconds{0.2};
    ++count;
    for (int k = 0; k < lightCount(); ++k) setLight(k, k % 2 == 0 ? a : b);
    // The limit is drawn afresh at each step: counts below 10 go on blinking, and from 10 the
    // sweep may begin. Only a finished sweep sets count back to 0.
    if (count < randomStream("cosmetic").range(10, 30)) {
        startRoutine(alternatingStep(b, a));
    } else {
        startRoutine(sweep(0));
    }
}

engine::Routine LightFlash::sweep(int k) {
    if (k >= lightCount()) {
        count = 0;
        startRoutine(alternatingStep(dot(0), dot(1)));
        co_return;
    }
    setLight(k, dot(1));
    co_await engine::WaitForSeconds{0.05};
    setLight(k, dot(0));
    co_await engine::nextFrame();
    startRoutine(sweep(k + 1));
}

engine::Routine LightFlash::chaser(int k) {
    // Waiting before the range test means that with no lights the routine restarts every 0.05
    // seconds instead of without pause.
    co_await engine::WaitForSeconds{0.05};
    if (k < lightCount() - 1) {
        setLight(k, dot(1));
        setLight(k + 1, dot(1));
        co_await engine::WaitForSeconds{0.1};
        setLight(k, dot(0));
        setLight(k + 1, dot(0));
        startRoutine(chaser(k + 2));
    } else {
        startRoutine(chaser(0));
    }
}

void TickPlayer::awake() {
    Instance = engine::Ref<TickPlayer>(this);
    sources.clear();
    for (int v = 0; v < kVoices; ++v) {
        auto& source = gameObject().addComponent<engine::AudioSource>();
        source.playOnAwake = false;
        source.loop = false;
        sources.emplace_back(&source);
    }
}

void TickPlayer::playTick() {
    for (auto& ref : sources) {
        auto* source = ref.get();
        if (!source || source->isPlaying()) continue;
        source->clip = tickClip;
        source->play();
        return;
    }
}

void DotForSound::awake() {
    if (!pointSprite)
        pointSprite = engine::Ref<engine::Image>(gameObject().getComponent<engine::Image>());
}

void DotForSound::onTriggerEnter2D(engine::Collider2D&) {
    auto* player = gameObject().getComponentInParent<TickPlayer>();
    // A pin outside any TickPlayer's hierarchy uses the registered one; with neither, the contact
    // is silent.
    if (!player) player = TickPlayer::Instance.get();
    if (player) player->playTick();
}

void Floating::start() { originalY = transform().position().y; }

void Floating::update() {
    glm::vec3 p = transform().position();
    const double t = engine::gameTime().time;
    // The offset is added to the starting height, not the current one, so it cannot build up:
    // strength 2 stays within 2 units either way.
    p.y = originalY + floatStrength * static_cast<float>(std::sin(t * speed));
    transform().setPosition(p);
}

}  // namespace tarvolo
