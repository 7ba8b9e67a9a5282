#pragma once
// The feature panels' sounds play once where the main camera is, at full volume.
#include "engine/media/audio.h"

namespace tarvolo::slots {

// Plays `clip` once at the main camera's position (the origin without a camera); null plays
// nothing.
void playAtMainCamera(const engine::AudioClipPtr& clip);

}  // namespace tarvolo::slots
