// Backgrounds (480 x 800), lobby tiles and avatars.
#include <cmath>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

// Lists the drawings for the full-screen backgrounds, the avatars and the avatar frame, and holds
// the code that paints them. Listing draws nothing: listScenery hands later() a closure per
// resource path, and that closure paints a fresh Picture and adds it to the sink when run. The
// closures outlive the call to listScenery, so they hold their index or palette by value. A
// background's look comes from its palette, its Dice seed and its glow height; an avatar's follows
// from its index alone.
struct Palette {
    Rgb top, bottom, glow, accent;
};

// A night-sky gradient with soft light rays from behind the centre, bokeh dots and sparkles.
void backdrop(Sink& sink, std::string_view path, const Palette& pal, uint32_t seed,
              double glowY = 0.36) {
    Picture p(480, 800);
    cairo_t* cr = p.cr();
    cairo_rectangle(cr, 0, 0, 480, 800);
    verticalGradient(cr, 0, 800, pal.top, pal.bottom);
    cairo_fill(cr);
    double gy = 800 * glowY;
    // Rays.
    cairo_save(cr);
    for (int i = 0; i < 16; ++i) {
        // Sixteen wedges start every 22.5 degrees and are 11.25 degrees wide, so half the circle
        // stays clear. They reach 900 px, past the farthest corner (646 px away when the glow sits
        // at y 200).
        double a0 = i * M_PI / 8, a1 = a0 + M_PI / 16;
        cairo_move_to(cr, 240, gy);
        cairo_line_to(cr, 240 + 900 * std::cos(a0), gy + 900 * std::sin(a0));
        cairo_line_to(cr, 240 + 900 * std::cos(a1), gy + 900 * std::sin(a1));
        cairo_close_path(cr);
    }
    radialGradient(cr, 240, gy, 520, pal.glow, pal.glow, 0.16, 0);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_rectangle(cr, 0, 0, 480, 800);
    radialGradient(cr, 240, gy, 330, pal.glow, pal.glow, 0.42, 0);
    cairo_fill(cr);
    Dice dice(seed);
    for (int i = 0; i < 26; ++i) {
        // The draws run in the order x, y, radius from one seeded sequence, so adding or dropping
        // a draw here moves the later dots and sparkles too.
        double x = dice.range(0, 480), y = dice.range(0, 800), r = dice.range(6, 34);
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        radialGradient(cr, x, y, r, i % 3 ? pal.accent : pal.glow, pal.accent, 0.18, 0);
        cairo_fill(cr);
    }
    for (int i = 0; i < 40; ++i) {
        double x = dice.range(0, 480), y = dice.range(0, 800);
        sparkle(cr, x, y, dice.range(2, 7), dice.range(0.3, 0.9));
    }
    // Vignette.
    cairo_rectangle(cr, 0, 0, 480, 800);
    // Clear within 260 px of the centre, so the middles of the side edges (240 px away) keep their
    // colour; a corner is 466 px away and gets about 0.26 black.
    cairo_pattern_t* v = cairo_pattern_create_radial(240, 400, 260, 240, 400, 620);
    cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.45);
    cairo_set_source(cr, v);
    cairo_fill(cr);
    cairo_pattern_destroy(v);
    add(sink, path, p);
}

void avatarFace(Sink& sink, int i) {
    static const Rgb backs[] = {hex(0x2F8CFF), hex(0xFF6FA5), hex(0x3BBF4E), hex(0xFFB627),
                                hex(0x9B4DFF), hex(0x27C4C4), hex(0xF0424F), hex(0x6C7BFF),
                                hex(0xFF8A3D), hex(0x47B86C), hex(0xC24DD6), hex(0x3DA5FF)};
    static const Rgb skins[] = {hex(0xFFD8B5), hex(0xF1C27D), hex(0xE0AC69),
                                hex(0xC68642), hex(0x8D5524), hex(0xFFE0C4)};
    static const Rgb hairs[] = {hex(0x2B1B10), hex(0x6B3E1F), hex(0xE8C15A),
                                hex(0xB5442A), hex(0x1A1A2A), hex(0x8A8A9A)};
    Picture p(128, 128);
    cairo_t* cr = p.cr();
    // The factors 5 and 7 share no divisor with 6, so six avatars in a row get six different skins
    // and hair colours. Avatar 2 takes skin 10 % 6 = 4 and hair 15 % 6 = 3. The index must not be
    // negative.
    Rgb back = backs[i % 12], skin = skins[(i * 5) % 6], hair = hairs[(i * 7 + 1) % 6];
    cairo_arc(cr, 64, 64, 62, 0, 2 * M_PI);
    radialGradient(cr, 48, 40, 90, lighten(back, 0.35), darken(back, 0.2));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_arc(cr, 64, 64, 60, 0, 2 * M_PI);
    cairo_clip(cr);
    // Shoulders in a shirt.
    cairo_arc(cr, 64, 138, 50, M_PI, 2 * M_PI);
    setRgb(cr, darken(backs[(i + 5) % 12], 0.1));
    cairo_fill(cr);
    // Neck and face.
    cairo_rectangle(cr, 54, 80, 20, 16);
    setRgb(cr, darken(skin, 0.1));
    cairo_fill(cr);
    bool longHair = i % 3 == 1;
    // Long hair goes down before the face, which then covers its middle and leaves about 7 px
    // showing on either side.
    if (longHair) {
        roundedRect(cr, 30, 34, 68, 70, 30);
        setRgb(cr, hair);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 64, 60);
    // The scale is undone before the fill, yet the oval stays: cairo stores path points already
    // transformed, and restore does not touch the path.
    cairo_scale(cr, 1, 1.12);
    cairo_arc(cr, 0, 0, 27, 0, 2 * M_PI);
    cairo_restore(cr);
    setRgb(cr, skin);
    cairo_fill(cr);
    // Hair on top.
    cairo_save(cr);
    cairo_translate(cr, 64, 52);
    cairo_scale(cr, 1.1, 0.8);
    cairo_arc(cr, 0, 0, 27, M_PI * 1.02, M_PI * 1.98);
    cairo_restore(cr);
    cairo_close_path(cr);
    setRgb(cr, hair);
    cairo_fill(cr);
    if (i % 4 == 2) {
        // A cap.
        cairo_arc(cr, 64, 46, 28, M_PI, 2 * M_PI);
        setRgb(cr, backs[(i + 3) % 12]);
        cairo_fill(cr);
        roundedRect(cr, 56, 40, 46, 8, 4);
        cairo_fill(cr);
    }
    // Eyes, cheeks and a smile.
    for (int s : {-1, 1}) {
        cairo_arc(cr, 64 + s * 10, 62, 3.6, 0, 2 * M_PI);
        setRgb(cr, hex(0x2A1A12));
        cairo_fill(cr);
        cairo_arc(cr, 64 + s * 9, 61, 1.2, 0, 2 * M_PI);
        setRgb(cr, {1, 1, 1});
        cairo_fill(cr);
        cairo_arc(cr, 64 + s * 17, 72, 5, 0, 2 * M_PI);
        setRgb(cr, hex(0xFF7A8A), 0.35);
        cairo_fill(cr);
    }
    // Cairo's y axis points down, so angles from 0.2 to 0.8 pi pass through the bottom of the
    // circle and give a smile.
    cairo_arc(cr, 64, 70, 10, 0.2 * M_PI, 0.8 * M_PI);
    setRgb(cr, hex(0x8A2A2A));
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    if (i % 5 == 3) {
        for (int s : {-1, 1}) {
            cairo_arc(cr, 64 + s * 10, 62, 8, 0, 2 * M_PI);
            setRgb(cr, hex(0x2A2A3A));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
        // The bridge spans the gap between the lenses, which end at 54 + 8 = 62 and begin at 74 -
        // 8 = 66.
        cairo_move_to(cr, 62, 62);
        cairo_line_to(cr, 66, 62);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
    // The 3 px rim spans radii 59.5 to 62.5, hiding both the clip edge at 60 and the disc edge at
    // 62.
    cairo_arc(cr, 64, 64, 61, 0, 2 * M_PI);
    setRgb(cr, {1, 1, 1}, 0.9);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    add(sink, art::avatar(i), p);
}

}  // namespace

void listScenery(Pieces& pieces) {
    later(pieces, art::BackgroundSignIn, [=](Sink& sink) {
        backdrop(sink, art::BackgroundSignIn,
                 {hex(0x3B1C9E), hex(0x12083A), hex(0xFF8AD8), hex(0x8AB4FF)}, 11, 0.3);
    });
    later(pieces, art::BackgroundMain, [=](Sink& sink) {
        backdrop(sink, art::BackgroundMain,
                 {hex(0x4A1FB8), hex(0x170A45), hex(0xFFC24D), hex(0xB58CFF)}, 12);
    });
    later(pieces, art::BackgroundLobby, [=](Sink& sink) {
        backdrop(sink, art::BackgroundLobby,
                 {hex(0x1D3C9E), hex(0x0A1440), hex(0x66E0FF), hex(0x8AB4FF)}, 13, 0.25);
    });
    // If kSlotBackgrounds grows without a new row here, the added palettes take the Rgb default
    // and come out white.
    const Palette slotPalettes[art::kSlotBackgrounds] = {
        {hex(0x7A1E5A), hex(0x22071C), hex(0xFFB03D), hex(0xFF6FA5)},
        {hex(0x0F5A5A), hex(0x04201F), hex(0x7CFFC8), hex(0x3DD6FF)},
        {hex(0x5A2A0F), hex(0x1F0C04), hex(0xFFD36B), hex(0xFF8A3D)},
        {hex(0x1F2A7A), hex(0x070B2A), hex(0x9AB8FF), hex(0xC48CFF)},
        {hex(0x2A6A1F), hex(0x0A2205), hex(0xE8FF7C), hex(0x7CFF8A)},
        {hex(0x6A0F1F), hex(0x220408), hex(0xFF7C6B), hex(0xFFD36B)},
    };
    for (int i = 0; i < art::kSlotBackgrounds; ++i)
        later(pieces, art::slotBackground(i), [i, pal = slotPalettes[i]](Sink& sink) {
            backdrop(sink, art::slotBackground(i), pal, 21 + i, 0.42);
        });
    for (int i = 0; i < art::kAvatarCount; ++i)
        later(pieces, art::avatar(i), [=](Sink& sink) { avatarFace(sink, i); });
    later(pieces, art::AvatarFrame, [=](Sink& sink) {
        Picture p(144, 144);
        cairo_t* cr = p.cr();
        cairo_arc(cr, 72, 72, 66, 0, 2 * M_PI);
        // Running the inner circle backwards cancels the outer one's winding, so the fill leaves a
        // hole inside an 8 px ring.
        cairo_arc_negative(cr, 72, 72, 58, 2 * M_PI, 0);
        verticalGradient(cr, 6, 138, hex(0xFFF1A8), hex(0xD98A00));
        cairo_fill(cr);
        cairo_arc(cr, 72, 72, 66, 0, 2 * M_PI);
        setRgb(cr, hex(0x8A5200));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        for (int k = 0; k < 8; ++k) {
            double a = k * M_PI / 4;
            sparkle(cr, 72 + 62 * std::cos(a), 72 + 62 * std::sin(a), 6);
        }
        add(sink, art::AvatarFrame, p);
    });
}

}  // namespace tarvolo::host::artparts
