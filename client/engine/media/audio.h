#pragma once
// Sound: clips (mono float samples with a length), sound sources on objects,
// and the per-engine mixer that hands plays to an output backend (SDL_mixer in
// the window, a silent recorder headless). is-playing follows the clip length
// on the unscaled clock, so tests can reason about it without a sound card.
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class Engine;

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;  // mono, -1..1
    double length() const { return sampleRate > 0 ? double(samples.size()) / sampleRate : 0; }
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// Where plays go. The host sets a real one; the default keeps silence.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    // Starts a voice; returns a voice id (or -1 when the device cannot play).
    virtual int play(const AudioClip& clip, float volume, bool loop) = 0;
    virtual void stop(int voice) = 0;
    virtual void setVolume(int voice, float volume) = 0;
};

class AudioMixer {
public:
    explicit AudioMixer(Engine& engine);
    ~AudioMixer();
    void setBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend* backend() const { return backend_.get(); }

    struct PlayRecord {
        std::string clip;
        float volume;
        bool loop;
        double at;  // unscaled time
    };
    // Every play since start (tests read what sounded).
    const std::vector<PlayRecord>& history() const { return history_; }
    void clearHistory() { history_.clear(); }
    int play(const AudioClipPtr& clip, float volume, bool loop);
    void stop(int voice);
    void setVolume(int voice, float volume);

private:
    std::unique_ptr<AudioBackend> backend_;
    std::vector<PlayRecord> history_;
    Engine& engine_;
};

class AudioSource : public Cloneable<AudioSource> {
public:
    AudioClipPtr clip;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    float volume() const { return volume_; }
    void setVolume(float v);
    void play();
    void stop();
    void pause() { stop(); }
    // Plays a clip over whatever is playing; does not change isPlaying().
    void playOneShot(const AudioClipPtr& clip, float volumeScale = 1);
    // True while the clip plays: until its length has passed (forever when looping) or stop().
    bool isPlaying() const;
    void awake() override;
    void onDisable() override;
    void onDestroy() override;

    // Plays a clip once at a world point (a temporary source).
    static void playClipAtPoint(const AudioClipPtr& clip, glm::vec3 position, float volume = 1);

private:
    float volume_ = 1;
    int voice_ = -1;
    double startedAt_ = -1;
    bool playing_ = false;
};

}  // namespace engine
