#pragma once
// Pixel data: textures (RGBA8, row-major, top row first), sprites cut from
// them, and render targets that cameras draw into.
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/transform.h"

namespace engine {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    static Color white() { return {1, 1, 1, 1}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color rgba8(int r, int g, int b, int a = 255) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
    bool operator==(const Color&) const = default;
};

class Texture2D {
public:
    Texture2D() = default;
    Texture2D(int width, int height) : width_(width), height_(height), pixels_(size_t(width) * height * 4, 0) {}
    // Polymorphic so a renderer can tell a render target from a plain texture.
    virtual ~Texture2D() = default;
    Texture2D(const Texture2D&) = default;
    Texture2D& operator=(const Texture2D&) = default;
    Texture2D(Texture2D&&) = default;
    Texture2D& operator=(Texture2D&&) = default;
    int width() const { return width_; }
    int height() const { return height_; }
    bool isReadable() const { return readable_; }
    void setReadable(bool r) { readable_ = r; }
    // RGBA8, straight (not premultiplied) alpha, top row first.
    std::vector<uint8_t>& pixels() { return pixels_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    Color getPixel(int x, int y) const;
    void setPixel(int x, int y, Color c);
    std::string name;
    // Bumped whenever pixels change, so renderers can refresh cached surfaces.
    uint64_t revision = 0;

private:
    int width_ = 0, height_ = 0;
    bool readable_ = true;
    std::vector<uint8_t> pixels_;
};

// A region of a texture with a pivot (0..1 of the region) and pixels per world unit.
// The region is in texture pixels with its origin at the top-left, like the pixels.
class Sprite {
public:
    Sprite() = default;
    Sprite(std::shared_ptr<Texture2D> texture, Rect region, glm::vec2 pivot = {0.5f, 0.5f}, float pixelsPerUnit = 100)
        : texture_(std::move(texture)), region_(region), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {}
    // Whole-texture sprite.
    static std::shared_ptr<Sprite> fromTexture(std::shared_ptr<Texture2D> texture, float pixelsPerUnit = 100);

    const std::shared_ptr<Texture2D>& texture() const { return texture_; }
    Rect rect() const { return region_; }
    glm::vec2 pivot() const { return pivot_; }
    float pixelsPerUnit() const { return pixelsPerUnit_; }
    // Size in world units (pixels / pixelsPerUnit).
    glm::vec2 bounds() const { return {region_.width / pixelsPerUnit_, region_.height / pixelsPerUnit_}; }
    std::string name;
    // Nine-slice insets in pixels (left, bottom, right, top): a Sliced image keeps
    // these margins unscaled and stretches the middle, so rounded corners stay round.
    glm::vec4 border{0, 0, 0, 0};

private:
    std::shared_ptr<Texture2D> texture_;
    Rect region_;
    glm::vec2 pivot_{0.5f, 0.5f};
    float pixelsPerUnit_ = 100;
};

using SpritePtr = std::shared_ptr<Sprite>;
using TexturePtr = std::shared_ptr<Texture2D>;

// A texture a camera renders into (read back as pixels).
class RenderTexture : public Texture2D {
public:
    RenderTexture(int width, int height, int depth = 24) : Texture2D(width, height), depth_(depth) {}
    int depth() const { return depth_; }
    // Point (nearest) sampling when shown scaled up, for the pixelated look.
    bool pointFilter = false;

private:
    int depth_;
};

}  // namespace engine
