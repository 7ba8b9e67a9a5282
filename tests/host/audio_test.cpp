// Sound: generated clips exist with sensible lengths, and a missing audio
// device means silence after one warning, never a crash.
#include "engine/media/audio.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/media/resources.h"
#include "host/art.h"
#include "host/art_catalog.h"
#include "host/audio_output.h"

using namespace engine;
namespace art = tarvolo::host::art;

// Looks each clip up by path after registerSounds has filled the Resources service, then checks
// its length against the inclusive bounds in the table and the loudest of its raw samples. No
// audio device is opened, so this holds on machines without sound.
TEST(Sounds, EveryGeneratedClipIsRegisteredAudibleAndInRange) {
    Engine engine;
    auto& res = engine.service<Resources>();
    tarvolo::host::registerSounds(res);
    struct Case {
        std::string_view path;
        double minLength, maxLength;
    } cases[] = {{art::SoundTick, 0.01, 0.1},        {art::SoundSpinLoop, 0.9, 1.1},
                 {art::SoundCoin, 0.2, 0.6},         {art::SoundWinJingle, 0.8, 2.0},
                 {art::SoundBigWin, 2.01, 4.0},      {art::SoundCardFlip, 0.05, 0.3},
                 {art::SoundChestOpen, 0.4, 1.2},    {art::SoundAlert, 0.3, 1.0},
                 {art::SoundButtonClick, 0.02, 0.2}, {art::SoundReelStop, 0.05, 0.3},
                 {art::SoundJackpot, 2.0, 4.0},      {art::SoundWheelMusic, 2.0, 8.0}};
    for (auto& c : cases) {
        AudioClipPtr clip = res.clip(c.path);
        // Stops the test here because the checks below dereference the clip.
        ASSERT_TRUE(clip) << c.path;
        EXPECT_GE(clip->length(), c.minLength) << c.path;
        EXPECT_LE(clip->length(), c.maxLength) << c.path;
        float peak = 0;
        // The sign is dropped, so a clip whose furthest swing is -0.8 has a peak of 0.8. A clip
        // without samples keeps 0 and fails the lower bound.
        for (float s : clip->samples) peak = std::max(peak, std::abs(s));
        EXPECT_GT(peak, 0.1f) << c.path;
        EXPECT_LE(peak, 1.0f) << c.path;
    }
}

TEST(AudioOutput, NoDeviceMeansSilenceWithOneWarning) {
    // Has to come before the attach, since SDL reads this variable when it starts its audio; the
    // final 1 replaces a value already in the environment.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Engine engine;
    // Starts capturing before the attach, so that the warning logged there is counted.
    LogCapture log;
    EXPECT_FALSE(tarvolo::host::attachAudioOutput(engine));
    EXPECT_EQ(engine.service<AudioMixer>().backend(), nullptr);
    int warnings = 0;
    for (auto& l : log.lines())
        warnings +=
            l.level == LogLevel::Warning && l.text.find("playing silently") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    // The game goes on: sources play, the engine records what sounded.
    engine.scenes().registerScene(0, "S", [](Scene&) {});
    engine.scenes().loadScene(0);
    engine.step();
    auto& src = GameObject::create("Speaker").addComponent<AudioSource>();
    src.clip = std::make_shared<AudioClip>();
    src.clip->name = "beep";
    // The clip must end within the 0.2 s advanced below: at 44100 samples a second, 4410 samples
    // last 0.1 s.
    src.clip->samples.assign(4410, 0.5f);
    src.play();
    EXPECT_TRUE(src.isPlaying());
    engine.advance(0.2);
    EXPECT_FALSE(src.isPlaying());
    // The play is recorded although the mixer has no backend.
    ASSERT_EQ(engine.service<AudioMixer>().history().size(), 1u);
    unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioOutput, TheDummyDeviceTakesPlaysAndStops) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto backend = tarvolo::host::openAudioOutput();
    // Cleared before the skip, which returns from the test at once and would otherwise leave the
    // variable set for later tests.
    unsetenv("SDL_AUDIODRIVER");
    if (!backend) GTEST_SKIP() << "SDL has no dummy audio driver here";
    AudioClip clip;
    clip.samples.assign(44100, 0.25f);
    int voice = backend->play(clip, 0.5f, true);
    EXPECT_GE(voice, 0);
    backend->setVolume(voice, 1);
    backend->stop(voice);
    // Stopping a voice must leave the device able to start another.
    EXPECT_GE(backend->play(clip, 1, false), 0);
}
