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
#include <vector>

#include "engine/media/texture.h"

namespace engine {
class Selectable;
class Text;
}  // namespace engine

namespace tarvolo::host {

class Renderer {
  public:
    // An image of width x height pixels showing the 480 x 800 canvas (scaled when different).
    explicit Renderer(int width = 480, int height = 800);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // How texts are drawn: as the player sees them, or as the layout check reads a frame.
    enum class TextPass {
        Normal,
        // Shadows and outlines only: the pixels behind every text's glyphs.
        EffectsOnly,
        // Glyphs opaque in each text's probe colour, without smoothing: where a text shows;
        // their core (the pixels they cover whole) in its core probe colour.
        Probe,
    };
    // Draws one frame of the current engine (a dark screen when there is none).
    void render(TextPass pass = TextPass::Normal);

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

    // Device pixels from the top-left.
    struct PixelBox {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        double width() const { return x1 - x0; }
        double height() const { return y1 - y0; }
    };
    // A text the last frame drew.
    struct TextRecord {
        const engine::Text* text = nullptr;  // valid until the tree changes
        uint32_t probe = 0;                  // 0xRRGGBB of its glyphs in the Probe pass
        uint32_t coreProbe = 0;              // and of their core (pixels covered whole)
        PixelBox rect;                       // its rectangle
        PixelBox ink;                        // its glyphs as laid out (after best fit)
        PixelBox maskClip;    // the masks around it (not scroll views that scroll); the image
        PixelBox scrollClip;  // the views of the scroll views around it that scroll; the image
        bool inScrollView = false;  // inside a scroll view that can scroll
        double fontPx = 0;          // the font size drawn
        bool inDisabled = false;    // inside a control drawn with the disabled look
    };
    const std::vector<TextRecord>& lastTexts() const;
    // A control the last frame drew with the disabled look, and how many graphics it covered.
    struct DisabledRecord {
        const engine::Selectable* control = nullptr;
        int graphics = 0;
    };
    const std::vector<DisabledRecord>& lastDisabled() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvolo::host
