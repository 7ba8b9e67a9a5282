// The game's sound clips, synthesised in code: short, bright and friendly, so the
// project ships no recorded assets. Every clip is mono float at 44.1 kHz and
// deterministic (each synth seeds its own noise), so a clip's length is known to the
// tests and clips can be made in any order. Each clip is made on its first request,
// once per process: the first screens need only a handful and start-up stays quick.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/media/resources.h"
#include "host/art.h"
#include "host/art_catalog.h"

namespace tarvolo::host {

namespace {

// Rate shared by sample counts, phase steps and the finished clips, so changing it keeps pitch and
// length in seconds.
constexpr int kRate = 44100;
constexpr double kTau = 6.283185307179586;

enum class Wave { Sine, Triangle, Square, Saw };

// Phase counts cycles, not radians, and is wrapped to 0..1 here, so callers may let it grow. Not
// all shapes start at zero: at p = 0 the triangle is at 1 and the saw at -1.
double wave(Wave w, double phase) {
    double p = phase - std::floor(phase);
    switch (w) {
        case Wave::Sine:
            return std::sin(kTau * p);
        case Wave::Triangle:
            return 4 * std::abs(p - 0.5) - 1;
        case Wave::Square:
            return p < 0.5 ? 0.6 : -0.6;  // softer than full scale
        case Wave::Saw:
            return 2 * p - 1;
    }
    return 0;
}

// Equal temperament around note 69 at 440 Hz: twelve steps up double the frequency, so note 81
// gives 880 Hz.
double midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Mixing buffer for one clip. tone() and noise() add into the same samples, so sounds may overlap
// in time and be laid down in any order of start. clip() comes last: it moves the buffer out,
// leaving nothing to mix into.
class Synth {
  public:
    explicit Synth(double seconds) : samples_(size_t(seconds * kRate), 0.f) {}

    // A note with a quick attack and an exponential decay; freqEnd glides the pitch.
    void tone(double at, double dur, double freq, double gain, Wave w = Wave::Sine,
              double decay = 6, double freqEnd = 0, double vibrato = 0) {
        size_t start = size_t(at * kRate), n = size_t(dur * kRate);
        double phase = 0;
        // A note that runs past the clip's end is cut there and loses its closing fade, so a
        // recipe's length should cover start plus duration.
        for (size_t i = 0; i < n && start + i < samples_.size(); ++i) {
            double t = double(i) / kRate;
            double f = freqEnd > 0 ? freq + (freqEnd - freq) * (t / dur) : freq;
            if (vibrato > 0) f *= 1 + 0.012 * std::sin(kTau * vibrato * t);
            // Summing the phase sample by sample keeps the waveform continuous while glide and
            // vibrato change f. Computing f * t instead would make a glide overshoot its end
            // pitch.
            phase += f / kRate;
            // The 4 ms rise and 10 ms fall avoid clicks from shapes that start or stop away from
            // zero. Decay is per second: 6 leaves about 5% of the level after half a second.
            double env =
                std::min(1.0, t / 0.004) * std::exp(-decay * t) * std::min(1.0, (dur - t) / 0.01);
            samples_[start + i] += float(gain * env * wave(w, phase));
        }
    }

    // Filtered noise: `tone` from 0 (dull) to 1 (hiss); envelope shaped by decay and a fade-in.
    void noise(double at, double dur, double gain, double brightness, double decay = 10,
               double fadeIn = 0.002) {
        size_t start = size_t(at * kRate), n = size_t(dur * kRate);
        double lp = 0;
        double k = std::clamp(brightness, 0.01, 1.0);
        for (size_t i = 0; i < n && start + i < samples_.size(); ++i) {
            double t = double(i) / kRate;
            // Relies on unsigned wrap-around. The state carries on from one noise() call to the
            // next, so two bursts in a clip differ, and adding a burst changes the samples of
            // those after it.
            seed_ = seed_ * 1664525u + 1013904223u;
            // The upper 24 bits, scaled to -1 up to just under 1. The low bits of such a generator
            // repeat soonest, so they are dropped.
            double white = double(seed_ >> 8) / double(1u << 23) - 1.0;
            // One-pole low-pass: k = 1 passes the white noise unchanged, while k = 0.1 moves only
            // a tenth of the way each sample, which dulls the sound and also makes it quieter.
            lp += k * (white - lp);
            double env = std::min(1.0, t / std::max(0.0005, fadeIn)) * std::exp(-decay * t) *
                         std::min(1.0, (dur - t) / 0.005);
            samples_[start + i] += float(gain * env * lp);
        }
    }

    std::shared_ptr<engine::AudioClip> clip(std::string name) {
        // Keep the loudest peak a little under full scale.
        float peak = 0;
        for (float s : samples_) peak = std::max(peak, std::abs(s));
        // Scales down only: a mix peaking at 1.8 is halved, while a soft one keeps the level its
        // gains gave it. A silent clip has peak 0 and never reaches the division.
        if (peak > 0.9f)
            for (float& s : samples_) s *= 0.9f / peak;
        auto c = std::make_shared<engine::AudioClip>();
        c->name = std::move(name);
        c->sampleRate = kRate;
        c->samples = std::move(samples_);
        return c;
    }

  private:
    std::vector<float> samples_;
    uint32_t seed_ = 12345;
};

// One clip: its path, its length in seconds and what it plays.
struct Recipe {
    std::string_view path;
    double seconds;
    // A plain function pointer suffices because the recipe lambdas capture nothing.
    void (*play)(Synth&);
};

// Starts a note every step seconds, each with a sine an octave above at a quarter of the gain that
// dies away faster. With dur longer than step the notes overlap: four notes at step 0.11 and dur
// 0.35 end at 0.33 + 0.35 = 0.68 s.
void arpeggio(Synth& s, double at, std::initializer_list<int> notes, double step, double dur,
              double gain, Wave w) {
    int i = 0;
    for (int n : notes) {
        s.tone(at + i * step, dur, midi(n), gain, w, 4);
        s.tone(at + i * step, dur, midi(n + 12), gain * 0.25, Wave::Sine, 6);
        ++i;
    }
}

// Built once, on first use, and constant afterwards. A recipe's index also picks its slot in the
// clip cache, so the two must stay in step.
const std::vector<Recipe>& recipes() {
    static const std::vector<Recipe> list = {
        {art::SoundTick, 0.04,
         [](Synth& s) {
             s.noise(0, 0.03, 0.5, 0.9, 120);
             s.tone(0, 0.03, 2200, 0.35, Wave::Sine, 90);
         }},
        // One second that loops seamlessly: twelve soft ticks over a whirr.
        {art::SoundSpinLoop, 1.0,
         [](Synth& s) {
             for (int i = 0; i < 12; ++i) {
                 s.noise(i / 12.0, 0.02, 0.25, 0.8, 140);
                 s.tone(i / 12.0, 0.02, 1800, 0.15, Wave::Sine, 120);
             }
             // 110 Hz fits exactly 110 cycles into the second and decay 0 holds the level, while
             // tone()'s own fades bring both ends near zero, so the repeat has no jump.
             s.tone(0, 1.0, 110, 0.06, Wave::Triangle, 0);
         }},
        {art::SoundWheelMusic, 4.0,
         [](Synth& s) {
             int melody[] = {72, 76, 79, 81, 79, 76, 74, 72, 67, 69, 72, 76, 74, 72, 69, 67};
             for (int i = 0; i < 16; ++i)
                 s.tone(i * 0.25, 0.5, midi(melody[i]), 0.18, Wave::Triangle, 5);
             // The bass alternates notes 48 and 53, one under each four melody notes.
             for (int i = 0; i < 4; ++i)
                 s.tone(i * 1.0, 1.0, midi(48 + (i % 2 ? 5 : 0)), 0.12, Wave::Sine, 1.5);
         }},
        {art::SoundCoin, 0.45,
         [](Synth& s) {
             s.tone(0, 0.1, 988, 0.4, Wave::Square, 12);
             // Enters before the first note has ended and stops at 0.07 + 0.38 = 0.45 s, the
             // clip's full length.
             s.tone(0.07, 0.38, 1319, 0.4, Wave::Square, 7);
         }},
        {art::SoundCoins, 1.3,
         [](Synth& s) {
             double times[] = {0, 0.09, 0.16, 0.27, 0.33, 0.45, 0.52, 0.64, 0.73, 0.85};
             int i = 0;
             for (double t : times) {
                 // Pitches cycle through 1319, 1539 and 1759 Hz, so neighbouring hits differ.
                 s.tone(t, 0.3, 1319 + (i % 3) * 220, 0.22, Wave::Square, 9);
                 ++i;
             }
         }},
        {art::SoundWinJingle, 1.3,
         [](Synth& s) {
             arpeggio(s, 0, {72, 76, 79, 84}, 0.11, 0.35, 0.3, Wave::Triangle);
             for (int n : {72, 76, 79, 84}) s.tone(0.48, 0.8, midi(n), 0.16, Wave::Triangle, 3);
         }},
        // Over two seconds long: the win presentation plays it only for the first line.
        {art::SoundBigWin, 2.6,
         [](Synth& s) {
             arpeggio(s, 0, {67, 72, 76, 79, 84, 88}, 0.12, 0.4, 0.26, Wave::Square);
             // The chord enters at 0.8 s, while the run's last note still rings until 1.0 s, and
             // ends at 2.6 s with the clip. The 0 before the vibrato rate means no glide.
             for (int n : {72, 76, 79, 84})
                 s.tone(0.8, 1.8, midi(n), 0.14, Wave::Triangle, 1.5, 0, 5);
             s.noise(0.8, 1.6, 0.05, 0.9, 2);
         }},
        {art::SoundJackpot, 3.0,
         [](Synth& s) {
             arpeggio(s, 0, {60, 64, 67, 72, 76, 79, 84}, 0.1, 0.4, 0.24, Wave::Square);
             for (int n : {60, 67, 72, 76, 84})
                 s.tone(0.75, 2.2, midi(n), 0.13, Wave::Triangle, 1.2, 0, 6);
             // The remainder scatters the pitches between 2000 and 3500 Hz without a random
             // source: 2000, 2370, 2740, 3110, 3480, then back to 2350.
             for (int i = 0; i < 14; ++i)
                 s.tone(0.8 + i * 0.15, 0.2, 2000 + (i * 370) % 1500, 0.08, Wave::Sine, 14);
         }},
        {art::SoundCardFlip, 0.18,
         [](Synth& s) {
             s.noise(0, 0.16, 0.6, 0.5, 18, 0.05);
             s.noise(0.08, 0.08, 0.35, 0.95, 40);
         }},
        {art::SoundChestOpen, 0.9,
         [](Synth& s) {
             s.tone(0, 0.32, 160, 0.22, Wave::Saw, 2, 120, 17);
             s.noise(0, 0.3, 0.12, 0.3, 4);
             for (int i = 0; i < 5; ++i)
                 s.tone(0.3 + i * 0.09, 0.4, midi(84 + i * 3), 0.2, Wave::Sine, 8);
         }},
        {art::SoundChestEmpty, 0.8,
         [](Synth& s) {
             s.tone(0, 0.3, 160, 0.22, Wave::Saw, 2, 120, 17);
             // Takes over as the opening slide fades, and falls from 330 to 180 Hz where the other
             // chest clip climbs.
             s.tone(0.3, 0.45, 330, 0.3, Wave::Triangle, 4, 180);
             s.noise(0.3, 0.4, 0.1, 0.2, 5, 0.05);
         }},
        {art::SoundAlert, 0.65,
         [](Synth& s) {
             for (int i = 0; i < 2; ++i) {
                 s.tone(i * 0.3, 0.14, 880, 0.3, Wave::Square, 3);
                 s.tone(i * 0.3 + 0.14, 0.14, 660, 0.3, Wave::Square, 3);
             }
         }},
        {art::SoundButtonClick, 0.06,
         [](Synth& s) { s.tone(0, 0.05, 1300, 0.45, Wave::Sine, 50, 500); }},
        {art::SoundReelStop, 0.16,
         [](Synth& s) {
             s.tone(0, 0.15, 110, 0.6, Wave::Sine, 25, 60);
             s.noise(0, 0.03, 0.4, 0.7, 90);
         }},
        {art::SoundScatter, 0.9,
         [](Synth& s) {
             for (int i = 0; i < 8; ++i)
                 s.tone(i * 0.07, 0.4, midi(79 + i * 2), 0.18, Wave::Sine, 6, 0, 8);
         }},
        {art::SoundBonus, 1.5,
         [](Synth& s) {
             arpeggio(s, 0, {67, 71, 74, 79}, 0.14, 0.4, 0.28, Wave::Square);
             for (int n : {67, 71, 74, 79}) s.tone(0.6, 0.9, midi(n), 0.15, Wave::Triangle, 2.5);
         }},
        {art::SoundBooster, 0.85,
         [](Synth& s) {
             // Both glides are linear in Hz and the second has twice the start and end of the
             // first, so they stay an octave apart throughout.
             s.tone(0, 0.8, 200, 0.3, Wave::Saw, 1.5, 1600);
             s.tone(0, 0.8, 400, 0.15, Wave::Square, 1.5, 3200);
         }},
        {art::SoundWild, 1.0,
         [](Synth& s) {
             for (int i = 0; i < 12; ++i)
                 s.tone(i * 0.06, 0.3, 1200 + i * 180, 0.14, Wave::Sine, 10);
             s.noise(0, 0.9, 0.06, 0.95, 3, 0.2);
         }},
        {art::SoundRandomTick, 0.07,
         [](Synth& s) { s.tone(0, 0.06, 1500, 0.35, Wave::Square, 40); }},
        {art::SoundConvert, 0.36,
         [](Synth& s) {
             s.tone(0, 0.35, 220, 0.35, Wave::Triangle, 5, 880);
             s.noise(0, 0.3, 0.1, 0.6, 8, 0.08);
         }},
        {art::SoundLevelUp, 1.1,
         [](Synth& s) {
             arpeggio(s, 0, {60, 64, 67, 72, 76}, 0.1, 0.45, 0.26, Wave::Triangle);
         }},
        {art::SoundLose, 1.1,
         [](Synth& s) {
             // Glides down to note 62, exactly where the next tone begins, so the two join into
             // one falling line.
             s.tone(0, 0.35, midi(64), 0.3, Wave::Triangle, 3, midi(62));
             s.tone(0.35, 0.7, midi(62), 0.3, Wave::Triangle, 2.5, midi(57), 6);
         }},
    };
    return list;
}

// Made clips, one slot per recipe, shared by every engine in the process.
struct CachedClip {
    // A once_flag can be neither copied nor moved, so the vector holding these slots must be
    // created at its final size and never grown.
    std::once_flag once;
    engine::AudioClipPtr clip;
};

// The index must be below recipes().size(), as it is not checked. The slot keeps its clip for the
// life of the process, so later calls return the same one.
engine::AudioClipPtr cachedClip(size_t index) {
    static std::vector<CachedClip> cache(recipes().size());
    CachedClip& slot = cache[index];
    // Concurrent first callers wait here until the clip is made. If making it throws, the flag
    // stays unset and the next call tries again.
    std::call_once(slot.once, [&] {
        const Recipe& r = recipes()[index];
        Synth s(r.seconds);
        r.play(s);
        slot.clip = s.clip(std::string(r.path));
    });
    return slot.clip;
}

}  // namespace

void registerSounds(engine::Resources& resources) {
    // Nothing is synthesised here. The index is captured by value because the lambda outlives the
    // loop.
    for (size_t i = 0; i < recipes().size(); ++i)
        resources.addLazyClip(std::string(recipes()[i].path), [i] { return cachedClip(i); });
}

}  // namespace tarvolo::host
