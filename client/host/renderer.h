#pragma once
// The one renderer of the game: draws the current engine's scene (the active
// scene and the persistent objects) into a 480 x 800 image with Cairo and
// Pango. The window shows that image and the headless runner saves it, so a
// screenshot is pixel for pixel what the window showed.
//
// Draw order: the screen camera's background, then the world (sprite, line and
// particle renderers on non-UI objects, seen through Camera::main(), and
// camera-mode canvases) by sorting order, then overlay canvases by sorting
// order. Inside a canvas graphics draw in tree order (later siblings on top).
// Renderers on UI objects draw inline in canvas pixels (a particle burst on a
// button). Sprites, tinted sprites and laid-out texts are cached between frames.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/media/texture.h"

namespace tarvolo::host {

class Renderer {
  public:
    // An image of width x height pixels showing the 480 x 800 canvas (scaled when different).
    explicit Renderer(int width = 480, int height = 800);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Draws one frame of the current engine (a dark screen when there is none).
    void render();

    int width() const;
    int height() const;
    // The last frame: premultiplied 0xAARRGGBB words, rows top first, stride() bytes apart.
    const uint8_t* data() const;
    int stride() const;
    // The pixel at (x, y) from the top-left of the last frame (alpha is always 1).
    engine::Color pixel(int x, int y) const;
    // Writes the last frame as a PNG file; false (and a logged error) on failure.
    bool writePng(const std::string& path) const;
    // The last frame as an RGBA texture (top row first).
    std::shared_ptr<engine::Texture2D> toTexture() const;

    struct Stats {
        int graphics = 0;     // images, raw images and texts drawn
        int textLayouts = 0;  // texts laid out anew this frame (cache misses)
        int worldItems = 0;   // sprite, line and particle renderers drawn
        int skipped = 0;      // graphics outside the screen or their clip
    };
    const Stats& lastStats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvolo::host
