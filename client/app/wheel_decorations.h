#pragma once
// Small components that dress the prize wheel: rim lights that flash in
// patterns, pins that tick as they pass the pointer, and a gentle bob.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/media/audio.h"
#include "engine/media/texture.h"
#include "engine/ui/ui.h"

namespace tarvolo {

// One rim light: an image switched between the off and on sprites.
class DotLight : public engine::Cloneable<DotLight> {
  public:
    engine::Ref<engine::Image> spRend;
    void awake() override;
    // Shows the given sprite on this light.
    void setSprite(const engine::SpritePtr& sprite);
};

// Runs the rim lights: alternating blinks ending in a sweep, or three chasers,
// re-chosen every 5 to 10 seconds.
class LightFlash : public engine::Cloneable<LightFlash> {
  public:
    engine::Ref<engine::GameObject> lightsParent;
    std::vector<engine::SpritePtr> dots;  // 0: light off, 1: light on
    std::vector<engine::Ref<DotLight>> lightObjs;
    int count = 0;

    LightFlash();
    void awake() override;
    // Picks the next pattern and schedules the next choice.
    void choosePattern();

  private:
    void startPattern(bool alternating);
    void setAll(const engine::SpritePtr& sprite);
    void setLight(int k, const engine::SpritePtr& sprite);
    const engine::SpritePtr& dot(int i) const;
    int lightCount() const { return static_cast<int>(lightObjs.size()); }
    engine::Routine alternatingStep(engine::SpritePtr a, engine::SpritePtr b);
    engine::Routine sweep(int k);
    engine::Routine chaser(int k);
};

// The wheel's tick voices: five sources, the first idle one plays each tick.
class TickPlayer : public engine::Cloneable<TickPlayer> {
  public:
    static constexpr int kVoices = 5;
    static inline engine::Ref<TickPlayer> Instance;
    engine::AudioClipPtr tickClip;
    std::vector<engine::Ref<engine::AudioSource>> sources;

    void awake() override;
    // Plays the tick on the first source that is not playing; drops it when all are busy.
    void playTick();
};

// A rim pin: ticks when its collider touches the pointer's.
class DotForSound : public engine::Cloneable<DotForSound> {
  public:
    engine::Ref<engine::Image> pointSprite;
    void awake() override;
    void onTriggerEnter2D(engine::Collider2D& other) override;
};

// Bobs its object up and down around the height it started at.
class Floating : public engine::Cloneable<Floating> {
  public:
    float floatStrength = 1;
    float speed = 1;
    float originalY = 0;
    void start() override;
    void update() override;
};

}  // namespace tarvolo
