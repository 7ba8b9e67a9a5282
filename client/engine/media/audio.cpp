/*
 * Plays clips through the engine's mixer and tracks on each source whether its sound is still
 * running. The mixer logs a play, forwards it to the backend if one is set and returns a voice,
 * which the source keeps for later stops and volume changes. Whether a source is playing is worked
 * out from the clock, so it does not depend on a backend.
 */
#include "engine/media/audio.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

AudioMixer::AudioMixer(Engine& engine) : engine_(engine) {}
AudioMixer::~AudioMixer() = default;

void AudioMixer::setBackend(std::unique_ptr<AudioBackend> backend) { backend_ = std::move(backend); }

int AudioMixer::play(const AudioClipPtr& clip, float volume, bool loop) {
    if (!clip) return -1;
    history_.push_back({clip->name, volume, loop, engine_.time().unscaledTime});
    return backend_ ? backend_->play(*clip, volume, loop) : -1;
}

void AudioMixer::stop(int voice) {
    if (backend_ && voice >= 0) backend_->stop(voice);
}

void AudioMixer::setVolume(int voice, float volume) {
    if (backend_ && voice >= 0) backend_->setVolume(voice, volume);
}

void AudioSource::setVolume(float v) {
    volume_ = v < 0 ? 0 : (v > 1 ? 1 : v);
    if (voice_ >= 0 && Engine::exists()) Engine::current().service<AudioMixer>().setVolume(voice_, volume_);
}

void AudioSource::play() {
    if (!clip) return;
    auto& mixer = Engine::current().service<AudioMixer>();
    if (voice_ >= 0) mixer.stop(voice_);
    voice_ = mixer.play(clip, mute ? 0 : volume_, loop);
    startedAt_ = Engine::current().time().unscaledTime;
    playing_ = true;
}

void AudioSource::stop() {
    if (voice_ >= 0 && Engine::exists()) Engine::current().service<AudioMixer>().stop(voice_);
    voice_ = -1;
    playing_ = false;
}

void AudioSource::playOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    if (!oneShot) return;
    // The voice is not kept, so stop() and setVolume() do not reach this sound.
    Engine::current().service<AudioMixer>().play(oneShot, mute ? 0 : volume_ * volumeScale, false);
}

bool AudioSource::isPlaying() const {
    if (!playing_ || !clip) return false;
    if (loop) return true;
    // A clip of 22050 samples at 44100 per second that started at 2.0 counts as playing until just
    // before 2.5.
    return Engine::current().time().unscaledTime + kTimeEpsilon < startedAt_ + clip->length();
}

void AudioSource::awake() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() { stop(); }
void AudioSource::onDestroy() { stop(); }

void AudioSource::playClipAtPoint(const AudioClipPtr& clip, glm::vec3, float volume) {
    if (!clip) return;
    Engine::current().service<AudioMixer>().play(clip, volume, false);
}

}  // namespace engine
