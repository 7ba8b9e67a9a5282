/*
 * Shared by the chest, coin, flight and card code to play a clip; the camera position is read at
 * the moment of the call.
 */
#include "slots/features/feature_sound.h"

#include "engine/core/game_object.h"
#include "engine/media/renderers.h"

namespace tarvolo::slots {

void playAtMainCamera(const engine::AudioClipPtr& clip) {
    if (!clip) return;
    glm::vec3 at{0, 0, 0};
    if (auto* cam = engine::Camera::main()) at = cam->transform().position();
    engine::AudioSource::playClipAtPoint(clip, at, 1);
}

}  // namespace tarvolo::slots
