/*
 * Plays engine clips through SDL2_mixer, or reports that no device could be opened. Opening starts
 * SDL audio, opens the mixer, then reads back the format the device really got and gives it to the
 * backend, which closes both again in its destructor. The first play of a clip converts its
 * samples to that format and caches the result under the clip's address. A playing sound is known
 * outside by a voice number, which the backend maps back to a mixer channel when it is stopped or
 * its volume changes.
 */
#include "host/audio_output.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace tarvolo::host {

namespace {

constexpr int kChannels = 32;

class SdlMixerBackend : public engine::AudioBackend {
  public:
    SdlMixerBackend(int rate, Uint16 format, int channels)
        : rate_(rate), format_(format), channels_(channels) {
        Mix_AllocateChannels(kChannels);
        // -1 matches no voice, since play hands out numbers from 1 up.
        voiceOfChannel_.assign(kChannels, -1);
    }
    ~SdlMixerBackend() override {
        // Playback stops before the chunks go, and the sample buffers inside chunks_ are destroyed
        // last, after this body.
        Mix_HaltChannel(-1);
        for (auto& [k, c] : chunks_) Mix_FreeChunk(c.chunk);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    int play(const engine::AudioClip& clip, float volume, bool loop) override {
        Mix_Chunk* chunk = chunkFor(clip);
        if (!chunk) return -1;
        int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
        if (ch < 0) {
            // Every channel busy: the newest sound is the one a player notices missing least.
            return -1;
        }
        // The channel is known only once playback has started, and it may still hold the volume of
        // its last sound. A volume of 0.5 becomes 64 of MIX_MAX_VOLUME's 128.
        Mix_Volume(ch, int(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
        int voice = ++lastVoice_;
        if (ch < int(voiceOfChannel_.size())) voiceOfChannel_[ch] = voice;
        return voice;
    }

    void stop(int voice) override {
        int ch = channelOf(voice);
        if (ch >= 0) Mix_HaltChannel(ch);
    }

    void setVolume(int voice, float volume) override {
        int ch = channelOf(voice);
        if (ch >= 0)
            Mix_Volume(ch, int(std::lround(std::clamp(volume, 0.f, 1.f) * MIX_MAX_VOLUME)));
    }

  private:
    // The channel still playing this voice (channels are reused once a sound ends).
    int channelOf(int voice) const {
        // A finished sound leaves its number in the table until the channel is reused, so a match
        // alone isn't enough.
        for (int ch = 0; ch < int(voiceOfChannel_.size()); ++ch)
            if (voiceOfChannel_[ch] == voice && Mix_Playing(ch)) return ch;
        return -1;
    }

    Mix_Chunk* chunkFor(const engine::AudioClip& clip) {
        auto it = chunks_.find(&clip);
        // The address alone doesn't prove a hit: a clip whose sample buffer has moved or changed
        // length is converted anew.
        if (it != chunks_.end() && it->second.samples == clip.samples.data() &&
            it->second.count == clip.samples.size())
            return it->second.chunk;
        if (it != chunks_.end()) {
            // Freed before the erase, which destroys the bytes the chunk points into.
            Mix_FreeChunk(it->second.chunk);
            chunks_.erase(it);
        }
        // convert divides by the rate and indexes samples up to size - 1, which would wrap on an
        // empty clip.
        if (clip.samples.empty() || clip.sampleRate <= 0) return nullptr;
        Entry e;
        e.samples = clip.samples.data();
        e.count = clip.samples.size();
        convert(clip, e.bytes);
        e.chunk = Mix_QuickLoad_RAW(e.bytes.data(), Uint32(e.bytes.size()));
        if (!e.chunk) {
            engine::logWarning(std::string("audio: cannot load clip ") + clip.name + ": " +
                               Mix_GetError());
            return nullptr;
        }
        auto& stored = chunks_[&clip] = std::move(e);
        // QuickLoad keeps a pointer into the buffer; moving a vector keeps its storage.
        return stored.chunk;
    }

    // Mono float at the clip's rate → the device's rate, format and channel count.
    void convert(const engine::AudioClip& clip, std::vector<Uint8>& out) const {
        size_t frames = size_t(std::ceil(clip.samples.size() * double(rate_) / clip.sampleRate));
        int bytesPerSample = SDL_AUDIO_BITSIZE(format_) / 8;
        out.assign(frames * channels_ * bytesPerSample, 0);
        for (size_t i = 0; i < frames; ++i) {
            // Linear interpolation: from 22050 to 44100 Hz, frame 3 falls at 1.5, halfway between
            // samples 1 and 2. Past the end the last sample is repeated.
            double pos = i * double(clip.sampleRate) / rate_;
            size_t i0 = size_t(pos);
            double f = pos - double(i0);
            float a = clip.samples[std::min(i0, clip.samples.size() - 1)];
            float b = clip.samples[std::min(i0 + 1, clip.samples.size() - 1)];
            float v = std::clamp(float(a + (b - a) * f), -1.f, 1.f);
            for (int c = 0; c < channels_; ++c) {
                Uint8* dst = &out[(i * channels_ + c) * bytesPerSample];
                if (SDL_AUDIO_ISFLOAT(format_)) {
                    std::memcpy(dst, &v, sizeof v);
                } else if (bytesPerSample == 2) {
                    Sint16 s = Sint16(std::lround(v * 32767));
                    // Flipping the top bit turns signed into unsigned: silence goes from 0 to
                    // 0x8000.
                    if (!SDL_AUDIO_ISSIGNED(format_)) s = Sint16(Uint16(s) ^ 0x8000);
                    std::memcpy(dst, &s, sizeof s);
                } else if (bytesPerSample == 4) {
                    // Done in double because a float would round 2147483647 up to 2147483648,
                    // which overflows Sint32.
                    Sint32 s = Sint32(std::lround(double(v) * 2147483647.0));
                    std::memcpy(dst, &s, sizeof s);
                } else {
                    Sint8 s = Sint8(std::lround(v * 127));
                    dst[0] = SDL_AUDIO_ISSIGNED(format_) ? Uint8(s) : Uint8(s + 128);
                }
            }
        }
    }

    struct Entry {
        const float* samples = nullptr;
        size_t count = 0;
        std::vector<Uint8> bytes;
        Mix_Chunk* chunk = nullptr;
    };
    int rate_;
    Uint16 format_;
    int channels_;
    int lastVoice_ = 0;
    std::vector<int> voiceOfChannel_;
    std::unordered_map<const engine::AudioClip*, Entry> chunks_;
};

}  // namespace

std::unique_ptr<engine::AudioBackend> openAudioOutput() {
    auto silent = [](const std::string& why) -> std::unique_ptr<engine::AudioBackend> {
        engine::logWarning("audio: no output device (" + why + "); playing silently");
        return nullptr;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return silent(SDL_GetError());
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
        // Copied before the clean-up calls, which may replace the mixer's error text.
        std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent(why);
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (!Mix_QuerySpec(&rate, &format, &channels)) {
        std::string why = Mix_GetError();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return silent(why);
    }
    return std::make_unique<SdlMixerBackend>(rate, format, channels);
}

bool attachAudioOutput(engine::Engine& engine) {
    auto backend = openAudioOutput();
    if (!backend) return false;
    engine.service<engine::AudioMixer>().setBackend(std::move(backend));
    return true;
}

}  // namespace tarvolo::host
