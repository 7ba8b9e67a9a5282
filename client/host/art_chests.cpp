// Treasure chests, 160 x 160: closed, and the opening sequences with a prize or empty.
#include <cmath>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

constexpr int kC = 160;
const Rgb kWood = hex(0xB5652A), kWoodDark = hex(0x6A3210), kGold = hex(0xFFC21F),
          kGoldDark = hex(0x8A5200);

// The path is kept after the fill so the same rectangle can be outlined. The gradient spans y to y
// + h, so a band shades fully whatever its height.
void band(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    verticalGradient(cr, y, y + h, lighten(kGold, 0.35), darken(kGold, 0.15));
    cairo_fill_preserve(cr);
    setRgb(cr, kGoldDark);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// The body from the rim down (rim at y = 78).
void body(cairo_t* cr, bool open, bool treasure, double glow) {
    // Shadow on the ground.
    cairo_save(cr);
    // The scaled unit circle becomes an ellipse 124 wide and 18 high. Cairo keeps the path when
    // the matrix is restored, so the fill below still uses the ellipse.
    cairo_translate(cr, 80, 146);
    cairo_scale(cr, 62, 9);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setRgb(cr, {0, 0, 0}, 0.25);
    cairo_fill(cr);
    // The inside goes down before the front wall, which later covers it from y = 78. Only the
    // strip from 66 to 78 stays in view.
    if (open) {
        // The inside, seen over the front wall.
        roundedRect(cr, 22, 66, 116, 24, 6);
        setRgb(cr, hex(0x2A1206));
        cairo_fill(cr);
        if (treasure) {
            cairo_save(cr);
            roundedRect(cr, 22, 60, 116, 30, 6);
            cairo_clip(cr);
            for (int i = 0; i < 11; ++i) {
                // The remainder sets three heights, 78, 73 and 68, and the sine shifts each by up
                // to 3 so the pile looks uneven. For i = 4 the coin lands at x = 70, y about 71.5.
                double x = 32 + i * 9.5, y = 78 - (i % 3) * 5 - std::sin(i * 1.7) * 3;
                coin(cr, x, y, 9);
            }
            // Drops the coin clip; otherwise the glow and the front wall would be cut to the
            // chest's mouth.
            cairo_restore(cr);
        }
        if (glow > 0) {
            // The glow may spill down to y = 90 because the wall painted afterwards hides whatever
            // lies below the rim.
            cairo_rectangle(cr, 0, 0, kC, 90);
            cairo_pattern_t* g = cairo_pattern_create_radial(80, 76, 4, 80, 60, 80);
            Rgb c = treasure ? hex(0xFFE27A) : hex(0xC8C8D8);
            cairo_pattern_add_color_stop_rgba(g, 0, c.r, c.g, c.b, 0.85 * glow);
            cairo_pattern_add_color_stop_rgba(g, 1, c.r, c.g, c.b, 0);
            cairo_set_source(cr, g);
            cairo_fill(cr);
            // The context holds its own reference to the pattern, so this releases ours; without
            // it each glowing frame would leak one.
            cairo_pattern_destroy(g);
        }
    }
    roundedRect(cr, 16, 78, 128, 64, 8);
    verticalGradient(cr, 78, 142, lighten(kWood, 0.15), darken(kWood, 0.25));
    cairo_fill_preserve(cr);
    setRgb(cr, kWoodDark);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // Seams at y = 99 and 120 split the front into three planks.
    for (int i = 1; i < 3; ++i) {
        cairo_move_to(cr, 18, 78 + i * 21);
        cairo_line_to(cr, 142, 78 + i * 21);
    }
    setRgb(cr, kWoodDark, 0.45);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    band(cr, 28, 78, 12, 64);
    band(cr, 120, 78, 12, 64);
    // Painted after the uprights so that the rim covers their top ends.
    band(cr, 16, 76, 128, 8);
    if (!open) {
        // The lock.
        roundedRect(cr, 68, 80, 24, 28, 5);
        verticalGradient(cr, 80, 108, lighten(kGold, 0.4), darken(kGold, 0.2));
        cairo_fill_preserve(cr);
        setRgb(cr, kGoldDark);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_arc(cr, 80, 91, 3.5, 0, 2 * M_PI);
        // Starts a new subpath, so no line joins the end of the circle to the slot of the keyhole.
        cairo_move_to(cr, 80, 92);
        cairo_line_to(cr, 80, 100);
        setRgb(cr, hex(0x3A2000));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
}

// The lid hinged at the back of the rim; openness 0 (shut) .. 1 (thrown back).
void lid(cairo_t* cr, double openness) {
    // Full openness is about 112 degrees. The cosine changes sign at openness of about 0.81, where
    // the drawing switches from the outside of the lid to its inside.
    double angle = openness * M_PI * 0.62;
    double h = 44 * std::cos(angle);  // apparent height above the rim; negative shows the inside
    double hinge = 78 - 10 * std::sin(angle);
    cairo_save(cr);
    if (h >= 0) {
        cairo_move_to(cr, 16, hinge);
        // With both control points at 1.2 h, the curve peaks at 0.9 h: a shut lid (h = 44) rises
        // 39.6 above the hinge.
        cairo_curve_to(cr, 16, hinge - h * 1.2, 144, hinge - h * 1.2, 144, hinge);
        cairo_line_to(cr, 144, hinge + 4);
        cairo_line_to(cr, 16, hinge + 4);
        cairo_close_path(cr);
        verticalGradient(cr, hinge - h, hinge, lighten(kWood, 0.3), darken(kWood, 0.05));
        cairo_fill_preserve(cr);
        setRgb(cr, kWoodDark);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // Near edge-on there is no room for the bands, so they stop at openness of about 0.74.
        if (h > 6) {
            band(cr, 28, hinge - h * 0.88, 12, h * 0.88 + 4);
            band(cr, 120, hinge - h * 0.88, 12, h * 0.88 + 4);
        }
    } else {
        // From here the sine sets the height, not h. At openness 1 the hinge is near 68.7 and the
        // top near 18.5.
        double top = hinge - 54 * std::sin(angle);
        cairo_move_to(cr, 20, hinge);
        cairo_line_to(cr, 140, hinge);
        cairo_line_to(cr, 146, top);
        cairo_curve_to(cr, 120, top - 10, 40, top - 10, 14, top);
        cairo_close_path(cr);
        verticalGradient(cr, top, hinge, darken(kWood, 0.35), darken(kWood, 0.55));
        cairo_fill_preserve(cr);
        setRgb(cr, kWoodDark);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        band(cr, 14, top - 4, 132, 7);
    }
    cairo_restore(cr);
}

// Paints one frame from back to front: rays, lid, body, then sparkles or dust. t is the progress
// of the sequence from 0 to 1 and moves only those last effects; openness drives the lid and glow.
void chest(Sink& sink, const std::string& path, double openness, bool treasure, double t) {
    Picture p(kC, kC);
    cairo_t* cr = p.cr();
    bool open = openness > 0.05;
    // Full glow comes before the lid is fully back, at openness of about 0.71; 0.4 gives 0.56.
    double glow = open ? std::min(1.0, openness * 1.4) : 0;
    if (open && treasure) {
        // Light rays rising from the coins.
        for (int i = 0; i < 7; ++i) {
            // Y grows downwards, so -M_PI / 2 points up. Seven rays fan out 0.28 radians apart,
            // each 0.14 wide, leaving equal gaps.
            double a = -M_PI / 2 + (i - 3) * 0.28;
            cairo_move_to(cr, 80, 78);
            cairo_line_to(cr, 80 + 110 * std::cos(a - 0.07), 78 + 110 * std::sin(a - 0.07));
            cairo_line_to(cr, 80 + 110 * std::cos(a + 0.07), 78 + 110 * std::sin(a + 0.07));
            cairo_close_path(cr);
        }
        radialGradient(cr, 80, 78, 100, hex(0xFFF4B0), hex(0xFFC21F), 0.7 * glow, 0);
        cairo_fill(cr);
    }
    // The lid must come before the body, whose inside and front wall overlap its lower edge.
    lid(cr, openness);
    body(cr, open, treasure, glow);
    if (open && treasure) {
        for (int s = 0; s < 4; ++s) {
            // One turn over the sequence, with the four sparkles offset by 1.6 radians. The factor
            // 1.3 on the vertical keeps them off a plain ellipse.
            double a = t * 2 * M_PI + s * 1.6;
            sparkle(cr, 80 + 52 * std::cos(a), 50 + 22 * std::sin(a * 1.3), 6 + 3 * std::sin(a * 2),
                    glow);
        }
    }
    if (open && !treasure) {
        // A puff of dust drifting up.
        for (int i = 0; i < 6; ++i) {
            // Odd puffs start 8 higher. Over the sequence each rises 40 and grows by 8, while its
            // opacity falls from 0.5 to 0.15.
            double x = 50 + i * 12, y = 70 - t * 40 - (i % 2) * 8;
            double r = 7 + t * 8 + (i % 3) * 2;
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            setRgb(cr, hex(0xD8D0C8), 0.5 * (1 - t * 0.7));
            cairo_fill(cr);
        }
    }
    add(sink, path, p);
}

}  // namespace

void listChests(Pieces& pieces) {
    later(pieces, art::ChestClosed,
          [=](Sink& sink) { chest(sink, std::string(art::ChestClosed), 0, false, 0); });
    for (int k = 0; k < art::kChestFrames; ++k) {
        // Dividing by one less than the count makes the last frame reach exactly 1, so
        // kChestFrames must be at least 2.
        double t = double(k) / (art::kChestFrames - 1);
        // The lid is fully open at t = 0.625; the remaining frames move only the sparkles or dust.
        double openness = std::min(1.0, t * 1.6);
        // Capturing by value gives each painter its own k, openness and t, independent of the
        // loop.
        later(pieces, art::chestHave(k),
              [=](Sink& sink) { chest(sink, art::chestHave(k), openness, true, t); });
        later(pieces, art::chestEmpty(k),
              [=](Sink& sink) { chest(sink, art::chestEmpty(k), openness, false, t); });
    }
    later(pieces, art::ChestEmptyMark, [=](Sink& sink) {
        Picture p(64, 64);
        cairo_t* cr = p.cr();
        glossyDisc(cr, 32, 32, 28, hex(0x8A8FA0), 2.5);
        cairo_move_to(cr, 21, 21);
        cairo_line_to(cr, 43, 43);
        cairo_move_to(cr, 43, 21);
        cairo_line_to(cr, 21, 43);
        setRgb(cr, {1, 1, 1});
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        add(sink, art::ChestEmptyMark, p);
    });
}

}  // namespace tarvolo::host::artparts
