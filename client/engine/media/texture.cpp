#include "engine/media/texture.h"

#include <algorithm>
#include <cmath>

namespace engine {

Color Texture2D::getPixel(int x, int y) const {
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

void Texture2D::setPixel(int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
    auto to8 = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    p[0] = to8(c.r);
    p[1] = to8(c.g);
    p[2] = to8(c.b);
    p[3] = to8(c.a);
    ++revision;
}

std::shared_ptr<Sprite> Sprite::fromTexture(std::shared_ptr<Texture2D> texture, float pixelsPerUnit) {
    Rect r{0, 0, float(texture->width()), float(texture->height())};
    auto s = std::make_shared<Sprite>(texture, r, glm::vec2{0.5f, 0.5f}, pixelsPerUnit);
    s->name = texture->name;
    return s;
}

}  // namespace engine
