#pragma once
// Sound output through SDL2_mixer. Each clip becomes a mixer chunk once (its
// samples converted to the device format); voices are mixer channels. Without
// an audio device (CI, SDL_AUDIODRIVER=dummy fails, no sound card) the game
// plays silently after one warning: the engine keeps recording what sounded.
#include <memory>

#include "engine/media/audio.h"

namespace engine {
class Engine;
}

namespace tarvolo::host {

// An SDL2_mixer backend, or null (with one logged warning) when no device opens.
std::unique_ptr<engine::AudioBackend> openAudioOutput();
// Opens the output and hands it to the engine's mixer; false when playing silently.
bool attachAudioOutput(engine::Engine& engine);

}  // namespace tarvolo::host
