/*
 * Overwrites the camera's own size or field of view, so running it twice would compound the
 * correction.
 */
#include "fx/reset_aspect.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/media/renderers.h"

namespace tarvolo::fx {

void ResetAspect::awake() {
    auto* camera = gameObject().getComponent<engine::Camera>();
    if (!camera) return;
    if (projection == 1) {
        // The camera renders the screen itself, so its pixel size is the screen's.
        const float screenWidth = float(camera->pixelWidth());
        const float screenHeight = float(camera->pixelHeight());
        camera->orthographicSize =
            (2.0f * camera->orthographicSize * 800.0f / 480.0f) * screenHeight / screenWidth * 0.5f;
        return;
    }
    // The tangent needs half the angle in radians. An aspect of 1.4 changes nothing; 60 degrees at
    // aspect 0.7 becomes about 98.
    const float halfFov = camera->fieldOfView * 0.017453292f * 0.5f;
    camera->fieldOfView = 2.0f * std::atan(std::tan(halfFov) / (camera->aspect / 1.4f)) * 57.29578f;
}

}  // namespace tarvolo::fx
