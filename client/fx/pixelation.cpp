#include "fx/pixelation.h"

#include <cmath>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"

namespace tarvolo::fx {

int roundHalfEven(double value) {
    double fl = std::floor(value);
    double diff = value - fl;
    if (diff > 0.5) return int(fl) + 1;
    if (diff < 0.5) return int(fl);
    return (std::fmod(fl, 2.0) == 0) ? int(fl) : int(fl) + 1;
}

void Pixelation::start() { UpdateLayout(); }

void Pixelation::lateUpdate() {
    if (transform().rect().width != laidOutSize_.x || transform().rect().height != laidOutSize_.y)
        UpdateLayout();
}

void Pixelation::UpdateLayout() {
    engine::Rect r = transform().rect();
    laidOutSize_ = {r.width, r.height};
    engine::Camera* camera = cam.get();
    if (!camera) {
        engine::logWarning("Pixelation '" + gameObject().name() + "': no camera to render");
        return;
    }
    camera->targetTexture.reset();
    const int width = roundHalfEven(r.width);
    const int height = roundHalfEven(r.height);
    if (width < 1 || height < 1) return;
    // A tiny scale must still leave a texture of at least one pixel.
    const int texWidth = std::max(1, roundHalfEven(width * double(scale)));
    const int texHeight = std::max(1, roundHalfEven(height * double(scale)));
    auto texture = std::make_shared<engine::RenderTexture>(texWidth, texHeight, 24);
    texture->pointFilter = true;
    texture->name = gameObject().name() + " pixels";
    camera->targetTexture = texture;
    if (auto* raw = gameObject().getComponent<engine::RawImage>()) raw->texture = texture;
    // The hardware storage of a fresh target is created on first use; nothing to release here.
}

}  // namespace tarvolo::fx
