#pragma once
// Drawing helpers of the procedural art (host-internal; includes Cairo).
// Every art file draws with these so the game keeps one look: soft vertical
// gradients, dark outlines, a white shine on the upper half, round corners.
#include <cairo.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/media/texture.h"
#include "host/art_parts.h"

namespace tarvolo::host::paint {

struct Rgb {
    double r = 1, g = 1, b = 1;
};
// 0xRRGGBB.
constexpr Rgb hex(uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
inline Rgb lighten(Rgb c, double t) { return mix(c, {1, 1, 1}, t); }
inline Rgb darken(Rgb c, double t) { return mix(c, {0, 0, 0}, t); }

void setRgb(cairo_t* cr, Rgb c, double alpha = 1);

// A square-pixel picture being drawn, then turned into a sprite.
class Picture {
  public:
    Picture(int width, int height);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }
    int width() const { return w_; }
    int height() const { return h_; }
    // The picture as a sprite (centre pivot, 100 px per unit, optional nine-slice border).
    engine::SpritePtr sprite(const std::string& name, float border = 0) const;

  private:
    int w_, h_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Adds the picture as a sprite at `path` (named after the path's last part).
void add(Sink& sink, std::string_view path, const Picture& p, float border = 0);

// ---- paths
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points = 5,
          double rotation = 0);
void heart(cairo_t* cr, double cx, double cy, double size);
void diamondSuit(cairo_t* cr, double cx, double cy, double size);
void spade(cairo_t* cr, double cx, double cy, double size);
void club(cairo_t* cr, double cx, double cy, double size);
// A suit by index: Diamonds 0, Hearts 1, Spade 2, Clubs 3.
void suit(cairo_t* cr, int index, double cx, double cy, double size);

// ---- fills
// A vertical gradient from top to bottom colour over y0..y1 as the source.
void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1);
// A radial gradient (inner colour at the centre) as the source.
void radialGradient(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer,
                    double alphaInner = 1, double alphaOuter = 1);
// A soft shadow under the current path (several widening translucent strokes).
void softShadow(cairo_t* cr, double dy, double spread, double alpha);
// The glossy highlight over the upper part of a rounded box.
void shine(cairo_t* cr, double x, double y, double w, double h, double r, double alpha = 0.45);
// A rounded, gradient, outlined, shiny box: buttons, tiles, badges.
void glossyBox(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base,
               double outline = 3);
// A round glossy disc.
void glossyDisc(cairo_t* cr, double cx, double cy, double r, Rgb base, double outline = 3);
// A golden coin with a rim and an emblem (star when emblem is empty).
void coin(cairo_t* cr, double cx, double cy, double r, std::string_view emblem = "");
// Little four-point sparkles.
void sparkle(cairo_t* cr, double cx, double cy, double r, double alpha = 1);

// ---- text
struct TextStyle {
    double size = 24;
    bool bold = true;
    Rgb fill{1, 1, 1};
    Rgb outline{0, 0, 0};
    double outlineWidth = 0;  // 0: none
    // Optional top → bottom gradient of the fill.
    bool gradient = false;
    Rgb fillBottom{1, 1, 1};
    std::string family = "DejaVu Sans";
    double shadow = 0;  // drop shadow offset in pixels
    bool condensed = false;
};
// Draws `text` centred at (cx, cy).
void text(cairo_t* cr, std::string_view text, double cx, double cy, const TextStyle& style);

// A deterministic random source for scattered decorations.
class Dice {
  public:
    explicit Dice(uint32_t seed) : s_(seed ? seed : 1) {}
    double next() {
        s_ = s_ * 1664525u + 1013904223u;
        return double(s_ >> 8) / double(1u << 24);
    }
    double range(double a, double b) { return a + (b - a) * next(); }

  private:
    uint32_t s_;
};

}  // namespace tarvolo::host::paint
