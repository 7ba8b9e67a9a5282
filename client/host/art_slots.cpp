// Slot symbols (128 x 128), their highlight frames, the slot screen pieces and caption animations.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

// Paints the slot game's symbols, animation frames, captions, lobby tiles and screen parts with
// cairo, and offers them by resource path. The two list functions only register closures; a
// closure runs later, paints into a Picture of its own and adds the result to the sink under the
// path it was offered for. Symbol painters sit in a map keyed by name and draw on a 128 px square,
// so the still, its highlight frames and the booster burst can share them. The small shape helpers
// work on cairo's current path and source, which makes the order of path, source, fill and stroke
// matter throughout.
constexpr int kS = 128;

// Fills and outlines the path the caller has just built, and uses it up. The gradient is fixed to
// y 10..118 of the symbol square, not to the shape, so a small shape gets only its slice: the
// bell's clapper at y 96..116 lies 80 to 98 percent of the way down and looks almost wholly in the
// bottom colour. The round line join stays set for the caller's later strokes.
void outlined(cairo_t* cr, Rgb top, Rgb bottom, Rgb line, double width = 3.5) {
    verticalGradient(cr, 10, 118, top, bottom);
    // Preserving the path lets the stroke follow the same edge. The stroke comes second because
    // half its width lies inside the shape and would be covered by the fill.
    cairo_fill_preserve(cr);
    setRgb(cr, line);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Draws a translucent white ellipse by scaling a unit circle to the two radii. Neither radius may
// be zero, since cairo rejects a scale that cannot be inverted and the context then ignores
// further drawing.
void glint(cairo_t* cr, double x, double y, double rx, double ry, double alpha = 0.6) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    setRgb(cr, {1, 1, 1}, alpha);
    cairo_fill(cr);
}

// Draws a leaf whose stalk end is at (x, y) and whose tip lies len away along the angle, in
// radians. With y pointing down, negative angles lift the tip: -0.3 points right and slightly up,
// -1.9 up and slightly left. Callers must have painted their own path first, because a pending one
// would be filled along with the leaf.
void leaf(cairo_t* cr, double x, double y, double len, double angle) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, len * 0.3, -len * 0.35, len * 0.8, -len * 0.3, len, 0);
    cairo_curve_to(cr, len * 0.8, len * 0.3, len * 0.3, len * 0.35, 0, 0);
    cairo_close_path(cr);
    // The source is set while the rotation is active, so the gradient turns with the leaf and runs
    // across its width, not down the picture.
    verticalGradient(cr, -len * 0.3, len * 0.3, hex(0x8BE05A), hex(0x2E8A2E));
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0x1A5A1A));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 2, 0);
    cairo_line_to(cr, len * 0.85, 0);
    setRgb(cr, hex(0x1A5A1A), 0.6);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Draws a shaded ball or oval with a dark edge and a glint. The gradient starts up and to the left
// of the centre, which puts the light in the same place on cherries, grapes, oranges and plums.
// For the left cherry (centre 42, 88, radii 24 and 23) the bright spot is at about (33.6, 78.8)
// and the darkest tone is reached 26.4 px from the fruit's centre.
void roundFruit(cairo_t* cr, double cx, double cy, double rx, double ry, Rgb base) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The scale must be gone before the stroke: with a radius of 24 still in force, a 3.5 px line
    // would be drawn 84 px wide.
    cairo_restore(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - rx * 0.35, cy - ry * 0.4, 2, cx, cy,
                                                     std::max(rx, ry) * 1.1);
    Rgb a = lighten(base, 0.45), b = base, c = darken(base, 0.3);
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 0.55, b.r, b.g, b.b);
    cairo_pattern_add_color_stop_rgb(g, 1, c.r, c.g, c.b);
    cairo_set_source(cr, g);
    cairo_fill_preserve(cr);
    // The context took its own reference in cairo_set_source, so dropping ours here frees nothing
    // still in use.
    cairo_pattern_destroy(g);
    setRgb(cr, darken(base, 0.6));
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
    glint(cr, cx - rx * 0.38, cy - ry * 0.42, rx * 0.22, ry * 0.14, 0.7);
}

// Writes gradient lettering centred at (cx, cy) with an outline of a tenth of the text size, but
// at least 2 px. Size 104 gets 10.4 px, while size 17 would get 1.7 and is raised to 2. The shadow
// offset stays 3 px whatever the size.
void badgeText(cairo_t* cr, std::string_view t, double cx, double cy, double size, Rgb fill,
               Rgb fillBottom, Rgb outline) {
    TextStyle ts;
    ts.size = size;
    ts.gradient = true;
    ts.fill = fill;
    ts.fillBottom = fillBottom;
    ts.outline = outline;
    ts.outlineWidth = std::max(2.0, size * 0.1);
    ts.shadow = 3;
    text(cr, t, cx, cy, ts);
}

using SymbolFn = std::function<void(cairo_t*)>;

// Builds the table from symbol name to painter. The names must match the symbol lists in art::,
// because listSlotSymbols looks them up with at(), which throws std::out_of_range for a missing
// one. The keys are views of string literals, so they stay valid after the function returns.
// Painters may leave line width, cap and source changed; code that draws on after one must save
// the state or set its own.
std::map<std::string_view, SymbolFn> symbolPainters() {
    std::map<std::string_view, SymbolFn> m;
    m["Cherry"] = [](cairo_t* cr) {
        // Both stems end at (84, 18), where the leaf also starts, and are stroked as one path with
        // round caps. The fruits come last so that they cover the stems' lower ends.
        cairo_move_to(cr, 44, 82);
        cairo_curve_to(cr, 50, 50, 66, 30, 84, 18);
        cairo_move_to(cr, 86, 76);
        cairo_curve_to(cr, 84, 50, 84, 34, 84, 18);
        setRgb(cr, hex(0x3A6A1A));
        cairo_set_line_width(cr, 5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        leaf(cr, 84, 18, 30, -0.3);
        roundFruit(cr, 42, 88, 24, 23, hex(0xE0203A));
        roundFruit(cr, 86, 82, 24, 23, hex(0xD01030));
    };
    m["Lemon"] = [](cairo_t* cr) {
        // The two curves mirror each other about y 66, with control points 38 px above and below
        // it. A curve reaches three quarters of that distance, so the lemon spans roughly y 37.5
        // to 94.5.
        cairo_move_to(cr, 14, 66);
        cairo_curve_to(cr, 20, 28, 108, 28, 114, 66);
        cairo_curve_to(cr, 108, 104, 20, 104, 14, 66);
        cairo_close_path(cr);
        outlined(cr, hex(0xFFF27A), hex(0xF2C200), hex(0x8A6A00));
        glint(cr, 44, 50, 14, 6);
        leaf(cr, 62, 34, 26, -1.9);
    };
    m["Orange"] = [](cairo_t* cr) {
        roundFruit(cr, 64, 70, 44, 42, hex(0xFF8A1A));
        for (int i = 0; i < 9; ++i) {
            // Scatters the pores without a random source: the radii run 12, 19, 26, 33, 16, 23,
            // 30, 13, 20 while the angle advances 0.7 rad. The largest, 33, keeps the dots within
            // the fruit's radii of 44 and 42.
            double a = i * 0.7, r = 12 + (i * 7) % 24;
            cairo_arc(cr, 64 + r * std::cos(a), 72 + r * std::sin(a), 1.6, 0, 2 * M_PI);
            setRgb(cr, hex(0xC05A00), 0.6);
            cairo_fill(cr);
        }
        leaf(cr, 64, 30, 30, -0.6);
        cairo_arc(cr, 64, 30, 4, 0, 2 * M_PI);
        setRgb(cr, hex(0x5A3A10));
        cairo_fill(cr);
    };
    m["Plum"] = [](cairo_t* cr) {
        roundFruit(cr, 64, 72, 38, 42, hex(0x8A2BB8));
        // The crease is a half-transparent curve bowing about 6 px to the left, stroked over the
        // finished fruit so that its shading still shows through.
        cairo_move_to(cr, 64, 34);
        cairo_curve_to(cr, 56, 60, 56, 90, 64, 112);
        setRgb(cr, hex(0x4A0A6A), 0.5);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        leaf(cr, 64, 32, 32, -0.9);
    };
    m["Grapes"] = [](cairo_t* cr) {
        // Rows of 3, 4, 3, 2 and 1 grapes, listed from the top. Neighbours are closer than the 24
        // px diameter, so they overlap and the lower rows lie over the upper ones; the order of
        // the points is therefore part of the look.
        static const double pts[][2] = {{46, 48}, {64, 46}, {82, 48}, {38, 66}, {56, 64},
                                        {74, 64}, {90, 66}, {48, 82}, {66, 82}, {82, 82},
                                        {56, 98}, {74, 98}, {64, 112}};
        for (auto& q : pts) roundFruit(cr, q[0], q[1], 12, 12, hex(0x7A3BD6));
        leaf(cr, 64, 34, 34, -2.6);
        leaf(cr, 64, 34, 30, -0.5);
    };
    m["Watermelon"] = [](cairo_t* cr) {
        cairo_move_to(cr, 10, 46);
        // Going backwards from pi to 0 passes through the bottom, giving the lower half disc.
        // Plain cairo_arc with these angles would go over the top.
        cairo_arc_negative(cr, 64, 46, 54, M_PI, 0);
        cairo_close_path(cr);
        verticalGradient(cr, 46, 100, hex(0x5BCF5A), hex(0x1E7A2A));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x0F4A18));
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
        // The pale layer and the flesh repeat the half disc with radii 46 and 41 over the rind's
        // 54, which leaves 8 px of green and 5 px of pale rind. The start points are 64 minus the
        // radius, to keep the cut edge straight.
        cairo_move_to(cr, 18, 46);
        cairo_arc_negative(cr, 64, 46, 46, M_PI, 0);
        cairo_close_path(cr);
        setRgb(cr, hex(0xF2FFE0));
        cairo_fill(cr);
        cairo_move_to(cr, 23, 46);
        cairo_arc_negative(cr, 64, 46, 41, M_PI, 0);
        cairo_close_path(cr);
        verticalGradient(cr, 46, 88, hex(0xFF5A6A), hex(0xE0203A));
        cairo_fill(cr);
        for (auto [x, y] :
             {std::pair{44.0, 58.0}, {64.0, 66.0}, {84.0, 58.0}, {54.0, 74.0}, {74.0, 74.0}}) {
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, 2.6, 4);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            setRgb(cr, hex(0x2A1010));
            cairo_fill(cr);
        }
    };
    m["Bell"] = [](cairo_t* cr) {
        cairo_move_to(cr, 64, 14);
        // The right side repeats the left mirrored about x 64 and in reverse order, for example 36
        // against 92 and 16 against 112. A point moved on one side needs its partner moved too.
        cairo_curve_to(cr, 36, 14, 32, 46, 32, 68);
        cairo_curve_to(cr, 32, 84, 18, 92, 16, 100);
        cairo_line_to(cr, 112, 100);
        cairo_curve_to(cr, 110, 92, 96, 84, 96, 68);
        cairo_curve_to(cr, 96, 46, 92, 14, 64, 14);
        cairo_close_path(cr);
        outlined(cr, hex(0xFFF1A8), hex(0xE59A00), hex(0x7A4300));
        // The clapper is painted after the body, so its upper part covers the rim at y 100.
        cairo_arc(cr, 64, 106, 10, 0, 2 * M_PI);
        outlined(cr, hex(0xFFD84A), hex(0xB36B05), hex(0x7A4300), 3);
        cairo_arc(cr, 64, 12, 6, 0, 2 * M_PI);
        setRgb(cr, hex(0xB36B05));
        cairo_fill(cr);
        glint(cr, 50, 44, 6, 16, 0.55);
    };
    m["Bar"] = [](cairo_t* cr) {
        roundedRect(cr, 10, 34, 108, 60, 12);
        outlined(cr, hex(0x3A3A4A), hex(0x101018), hex(0xFFC93D), 4);
        // The thin inner frame sits 6 px inside the plate on all four sides, and its radius drops
        // from 12 to 8 to keep the corners looking parallel.
        roundedRect(cr, 16, 40, 96, 48, 8);
        setRgb(cr, hex(0xFFC93D), 0.35);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        badgeText(cr, "BAR", 64, 64, 34, hex(0xFFFBE0), hex(0xFFC93D), hex(0x5A3A00));
    };
    m["Seven"] = [](cairo_t* cr) {
        badgeText(cr, "7", 64, 66, 104, hex(0xFF6B6B), hex(0xB0001E), hex(0xFFD84A));
        sparkle(cr, 94, 28, 10);
    };
    m["Diamond"] = [](cairo_t* cr) {
        cairo_move_to(cr, 30, 44);
        cairo_line_to(cr, 46, 22);
        cairo_line_to(cr, 82, 22);
        cairo_line_to(cr, 98, 44);
        cairo_line_to(cr, 64, 110);
        cairo_close_path(cr);
        outlined(cr, hex(0xB8F8FF), hex(0x2A8FE0), hex(0x0F3A6A));
        // The facet lines form one path and are stroked once. Separate strokes at this alpha would
        // show brighter spots where the lines meet.
        cairo_move_to(cr, 30, 44);
        cairo_line_to(cr, 98, 44);
        cairo_move_to(cr, 54, 22);
        cairo_line_to(cr, 48, 44);
        cairo_line_to(cr, 64, 110);
        cairo_line_to(cr, 80, 44);
        cairo_line_to(cr, 74, 22);
        cairo_move_to(cr, 48, 44);
        cairo_line_to(cr, 64, 22);
        cairo_line_to(cr, 80, 44);
        setRgb(cr, {1, 1, 1}, 0.55);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        sparkle(cr, 92, 24, 10);
    };
    m["Star"] = [](cairo_t* cr) {
        star(cr, 64, 68, 56, 24);
        outlined(cr, hex(0xFFF1A8), hex(0xF2A200), hex(0x7A4300), 4);
        // The smaller star shares the centre and nearly the same proportions (14/32 against
        // 24/56), so it reads as a lighter face inside the first. Eyes and smile go over it.
        star(cr, 64, 68, 32, 14);
        setRgb(cr, {1, 1, 1}, 0.3);
        cairo_fill(cr);
        for (int s : {-1, 1}) {
            cairo_arc(cr, 64 + s * 10, 66, 4, 0, 2 * M_PI);
            setRgb(cr, hex(0x5A3000));
            cairo_fill(cr);
        }
        cairo_arc(cr, 64, 74, 7, 0.15 * M_PI, 0.85 * M_PI);
        setRgb(cr, hex(0x5A3000));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    };
    m["Horseshoe"] = [](cairo_t* cr) {
        // Open at the bottom, thick iron with a golden face and nail holes.
        double a0 = M_PI * 0.78, a1 = M_PI * 2.22;
        // The arc runs clockwise from 140.4 to 399.6 degrees, leaving a gap of about 101 degrees
        // centred on the bottom.
        cairo_arc(cr, 64, 62, 38, a0, a1);
        // Square caps lengthen each end by half the line width: 15 px for the dark stroke and 11.5
        // for the gold one. That leaves the same 3.5 px rim at the tips as along the sides, which
        // butt caps would not.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_width(cr, 30);
        setRgb(cr, hex(0x6A3A00));
        cairo_stroke(cr);
        cairo_arc(cr, 64, 62, 38, a0, a1);
        cairo_set_line_width(cr, 23);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 20, 0, 110);
        cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.93, 0.6);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.85, 0.5, 0.0);
        cairo_set_source(cr, g);
        cairo_stroke(cr);
        cairo_pattern_destroy(g);
        cairo_arc(cr, 64, 62, 32, M_PI * 1.1, M_PI * 1.6);
        setRgb(cr, {1, 1, 1}, 0.5);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        for (int i = 0; i < 8; ++i) {
            // Eight holes make seven gaps, hence the division by 7. The first and last sit 0.15
            // rad in from the ends, and the step is about 0.6 rad. Taking off 2.5 and 3.5 centres
            // the 5 x 7 box on the iron's middle line.
            double a = a0 + 0.15 + i * (a1 - a0 - 0.3) / 7;
            roundedRect(cr, 64 + 38 * std::cos(a) - 2.5, 62 + 38 * std::sin(a) - 3.5, 5, 7, 2);
            setRgb(cr, hex(0x6A3A00));
            cairo_fill(cr);
        }
        sparkle(cr, 96, 26, 11);
    };
    m["Wild"] = [](cairo_t* cr) {
        star(cr, 64, 64, 62, 48, 14);
        outlined(cr, hex(0xD08CFF), hex(0x6A1FC8), hex(0x2A0A5A), 3);
        // The disc's radius of 40 stays within the star's inner radius of 48, so a purple band
        // remains around it. Its gradient is centred up and to the left of the disc for a lit
        // look.
        cairo_arc(cr, 64, 64, 40, 0, 2 * M_PI);
        radialGradient(cr, 54, 50, 50, hex(0xFFE27A), hex(0xFF7A1A));
        cairo_fill(cr);
        badgeText(cr, "WILD", 64, 66, 30, hex(0xFFFFFF), hex(0xFFE27A), hex(0x6A1FC8));
    };
    m["Scatter"] = [](cairo_t* cr) {
        // The twelve rays are gathered into one path, so a single fill with a fading source
        // colours them together. Each is 0.24 rad wide on a spacing of about 0.52, leaving gaps a
        // little wider than the rays.
        for (int i = 0; i < 12; ++i) {
            double a = i * M_PI / 6;
            cairo_move_to(cr, 64, 58);
            cairo_line_to(cr, 64 + 62 * std::cos(a - 0.12), 58 + 62 * std::sin(a - 0.12));
            cairo_line_to(cr, 64 + 62 * std::cos(a + 0.12), 58 + 62 * std::sin(a + 0.12));
            cairo_close_path(cr);
        }
        radialGradient(cr, 64, 58, 62, hex(0xFFF4B0), hex(0xFF6FA5), 0.9, 0);
        cairo_fill(cr);
        cairo_move_to(cr, 64, 20);
        cairo_line_to(cr, 96, 52);
        cairo_line_to(cr, 64, 92);
        cairo_line_to(cr, 32, 52);
        cairo_close_path(cr);
        outlined(cr, hex(0xFFB0D8), hex(0xD01A7A), hex(0x5A0A30));
        glint(cr, 54, 42, 8, 5);
        roundedRect(cr, 10, 92, 108, 28, 14);
        outlined(cr, hex(0xFF6FA5), hex(0xB0105A), hex(0x5A0A30), 2.5);
        badgeText(cr, "SCATTER", 64, 106, 17, hex(0xFFFFFF), hex(0xFFE27A), hex(0x5A0A30));
    };
    m["Bonus"] = [](cairo_t* cr) {
        roundedRect(cr, 20, 46, 88, 56, 8);
        outlined(cr, hex(0xC27A3A), hex(0x7A3A10), hex(0x3A1A00));
        // The lid begins at y 50, 4 px below the chest's top edge at 46, and is painted second so
        // that it hides the joint.
        cairo_move_to(cr, 20, 50);
        cairo_curve_to(cr, 20, 20, 108, 20, 108, 50);
        cairo_close_path(cr);
        outlined(cr, hex(0xD88A4A), hex(0x8A4A1A), hex(0x3A1A00));
        // The strap starts at y 26, inside the outline of the lid, whose curve peaks at 27.5. It
        // must follow both chest parts, and the lock must follow it.
        cairo_rectangle(cr, 56, 26, 16, 76);
        setRgb(cr, hex(0xFFC21F));
        cairo_fill(cr);
        roundedRect(cr, 54, 50, 20, 18, 4);
        outlined(cr, hex(0xFFF1A8), hex(0xD98A00), hex(0x5A3000), 2);
        roundedRect(cr, 8, 94, 112, 28, 14);
        outlined(cr, hex(0x5BD96F), hex(0x1E8A30), hex(0x0F4A18), 2.5);
        badgeText(cr, "BONUS", 64, 108, 19, hex(0xFFFFFF), hex(0xFFE27A), hex(0x0F4A18));
    };
    m["Booster"] = [](cairo_t* cr) {
        // The burst frames in listSlotSymbols shrink this same painting, so a change here shows up
        // there as well.
        cairo_arc(cr, 64, 62, 54, 0, 2 * M_PI);
        radialGradient(cr, 50, 46, 70, hex(0x7AD8FF), hex(0x1A4AB8));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x0A1A5A));
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 72, 14);
        cairo_line_to(cr, 40, 68);
        cairo_line_to(cr, 62, 68);
        cairo_line_to(cr, 52, 110);
        cairo_line_to(cr, 90, 52);
        cairo_line_to(cr, 68, 52);
        cairo_close_path(cr);
        outlined(cr, hex(0xFFF7A0), hex(0xFFB000), hex(0x6A3A00), 3);
        badgeText(cr, "x2", 98, 98, 28, hex(0xFFFFFF), hex(0xFFE27A), hex(0xB0101E));
    };
    return m;
}

// The still symbol drawn once, for the highlight frames to reuse.
void highlightFrames(Sink& sink, std::string_view name, cairo_surface_t* still) {
    for (int k = 0; k < art::kHighlightFrames; ++k) {
        // Dividing by the frame count keeps t below 1, so frame 0 follows the last frame without a
        // repeated picture. The motions are chosen to close over one loop: the rays turn pi/4,
        // exactly their spacing, and the pulse and sparkles use whole turns. A new motion should
        // also end where it began.
        double t = double(k) / art::kHighlightFrames;
        Picture p(kS, kS);
        cairo_t* cr = p.cr();
        // Turning rays and a pulsing glow behind the symbol.
        cairo_save(cr);
        cairo_translate(cr, 64, 64);
        cairo_rotate(cr, t * M_PI / 4);
        for (int i = 0; i < 8; ++i) {
            double a = i * M_PI / 4;
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, 90 * std::cos(a - 0.16), 90 * std::sin(a - 0.16));
            cairo_line_to(cr, 90 * std::cos(a + 0.16), 90 * std::sin(a + 0.16));
            cairo_close_path(cr);
        }
        // The centre is (0, 0) because the origin was moved to the middle of the picture. The rays
        // are 90 px long but fade out at 70, so their ends do not show.
        radialGradient(cr, 0, 0, 70, hex(0xFFF4B0), hex(0xFFC21F), 0.75, 0);
        cairo_fill(cr);
        cairo_restore(cr);
        // Runs between 0.91 and 1.09, which takes the glow's radius from about 40 to 48 px and the
        // symbol along with it.
        double pulse = 1 + 0.09 * std::sin(t * 2 * M_PI);
        cairo_arc(cr, 64, 64, 44 * pulse, 0, 2 * M_PI);
        radialGradient(cr, 64, 64, 50 * pulse, hex(0xFFFFFF), hex(0xFFE27A), 0.5, 0);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_translate(cr, 64, 64);
        cairo_scale(cr, pulse, pulse);
        // Moving back by 64 after the scale keeps the centre fixed. At the peak, 1.09, what lies
        // more than about 58.7 px from the centre horizontally or vertically falls outside the
        // picture.
        cairo_translate(cr, -64, -64);
        // The still is borrowed: the caller owns it and must keep it alive and unchanged until the
        // loop ends.
        cairo_set_source_surface(cr, still, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        for (int s = 0; s < 3; ++s) {
            // Offsets of 2.1 rad put the three sparkles about a third of a turn apart. The sines
            // below use whole multiples of the angle, so radius (38 to 54) and size (4 to 10) also
            // return to their start.
            double a = t * 2 * M_PI + s * 2.1;
            double r = 46 + 8 * std::sin(a * 2);
            sparkle(cr, 64 + r * std::cos(a), 64 + r * std::sin(a), 7 + 3 * std::sin(a * 3), 0.95);
        }
        // This must build the same string as the path list in listSlotSymbols, or a frame would be
        // offered under one path and delivered under another.
        add(sink, art::highlightFolder(name) + "/" + std::to_string(k), p);
    }
}

// Offers the caption's frames, each its own piece.
void caption(Pieces& pieces, std::string_view folderName, std::string_view wordsText, Rgb fill,
             Rgb fillBottom, Rgb line) {
    // The views are copied into strings because the closures capture these by value and run after
    // the caller's arguments may be gone.
    const std::string folder(folderName), words(wordsText);
    for (int k = 0; k < art::kCaptionFrames; ++k)
        later(pieces, folder + "/" + std::to_string(k), [=](Sink& sink) {
            // Here t reaches both 0 and 1, since the caption plays from a start to an end instead
            // of looping. The division needs kCaptionFrames to be at least 2.
            double t = double(k) / (art::kCaptionFrames - 1);
            // Pops in with an overshoot, then a shine sweeps across.
            double scale = t < 0.4 ? 0.3 + 0.9 * std::sin(t / 0.4 * M_PI / 2) * 1.05
                                   : 1.0 + 0.06 * std::sin((t - 0.4) * 3 * M_PI);
            Picture p(400, 140);
            cairo_t* cr = p.cr();
            cairo_save(cr);
            cairo_translate(cr, 200, 70);
            // The factor starts at 0.3, passes 0.97 at t = 0.2 and nears 1.245 just before t =
            // 0.4. From then on it stays within 6 percent of 1. The translations around it keep
            // the caption growing from its centre at (200, 70).
            cairo_scale(cr, scale, scale);
            cairo_translate(cr, -200, -70);
            for (int i = 0; i < 10; ++i) {
                // The rays turn by 1 rad over the animation. Their path stays pending through the
                // next block, which sets only the source they are filled with.
                double a = i * M_PI / 5 + t;
                cairo_move_to(cr, 200, 70);
                cairo_line_to(cr, 200 + 260 * std::cos(a - 0.1), 70 + 120 * std::sin(a - 0.1));
                cairo_line_to(cr, 200 + 260 * std::cos(a + 0.1), 70 + 120 * std::sin(a + 0.1));
                cairo_close_path(cr);
            }
            {
                // An elliptical glow: a radial pattern squeezed by its own matrix.
                Rgb in = lighten(fill, 0.3);
                cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0, 0, 0, 80);
                cairo_pattern_add_color_stop_rgba(g, 0, in.r, in.g, in.b, 0.6);
                cairo_pattern_add_color_stop_rgba(g, 1, fillBottom.r, fillBottom.g, fillBottom.b,
                                                  0);
                cairo_matrix_t m;
                // A pattern matrix maps picture points to pattern points. The translation applies
                // first, then x shrinks by 2.4: (392, 70) becomes (192, 0) and then (80, 0), the
                // transparent rim. The glow is therefore an ellipse 192 px by 80 px in radius.
                cairo_matrix_init_scale(&m, 1 / 2.4, 1);
                cairo_matrix_translate(&m, -200, -70);
                cairo_pattern_set_matrix(g, &m);
                cairo_set_source(cr, g);
                cairo_pattern_destroy(g);
            }
            cairo_fill(cr);
            TextStyle ts;
            ts.size = 62;
            ts.gradient = true;
            ts.fill = fill;
            ts.fillBottom = fillBottom;
            ts.outline = line;
            ts.outlineWidth = 5;
            ts.shadow = 5;
            text(cr, words, 200, 70, ts);
            cairo_restore(cr);
            // The shine waits until the pop is over. Its centre moves from x 40 at t = 0.4 through
            // 200 at t = 0.7 to 360 at t = 1, fading out 40 px to either side.
            if (t >= 0.4) {
                double x = 40 + (t - 0.4) / 0.6 * 320;
                cairo_save(cr);
                cairo_rectangle(cr, 0, 0, 400, 140);
                cairo_pattern_t* g = cairo_pattern_create_linear(x - 40, 0, x + 40, 0);
                cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
                cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.45);
                cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
                cairo_set_source(cr, g);
                // Only over what is already drawn.
                cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
                cairo_fill(cr);
                cairo_pattern_destroy(g);
                // Restoring brings back the normal operator; without it the sparkle would be cut
                // off wherever the picture is still empty.
                cairo_restore(cr);
                sparkle(cr, 60 + t * 280, 30 + 80 * std::fmod(t * 3, 1.0), 10);
            }
            add(sink, folder + "/" + std::to_string(k), p);
        });
}

// Paints a 300 x 200 card with a large upper line and a smaller lower one. The text outline is a
// darkened form of the base colour, so one colour argument sets the whole scheme.
void announceCard(Sink& sink, std::string_view path, std::string_view line1, std::string_view line2,
                  Rgb base) {
    Picture p(300, 200);
    cairo_t* cr = p.cr();
    glossyBox(cr, 6, 6, 288, 188, 26, base, 4);
    roundedRect(cr, 18, 18, 264, 164, 18);
    setRgb(cr, hex(0xFFE27A), 0.8);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    badgeText(cr, line1, 150, 80, 46, hex(0xFFFFFF), hex(0xFFE27A), darken(base, 0.6));
    badgeText(cr, line2, 150, 136, 30, hex(0xFFFFFF), hex(0xFFE27A), darken(base, 0.6));
    add(sink, path, p);
}

}  // namespace

void listSlotSymbols(Pieces& pieces) {
    // The painters are built once and shared. Each closure holds a reference, so the map lives as
    // long as a piece that needs it, and const keeps one drawing from changing it for the next.
    auto painters = std::make_shared<const std::map<std::string_view, SymbolFn>>(symbolPainters());
    // A still and its highlight frames are one piece: the frames paint the still's picture.
    auto symbol = [&](std::string_view name) {
        // The still comes first, followed by the frames in order. The closure below must add a
        // sprite for each path listed here.
        std::vector<std::string> paths = {art::symbolPath(name)};
        for (int k = 0; k < art::kHighlightFrames; ++k)
            paths.push_back(art::highlightFolder(name) + "/" + std::to_string(k));
        // The closure keeps the name as a view, so its characters must outlive the pieces. The
        // names passed in come from the art:: symbol lists.
        later(pieces, std::move(paths), [painters, name](Sink& sink) {
            Picture p(kS, kS);
            painters->at(name)(p.cr());
            add(sink, art::symbolPath(name), p);
            // Finishes pending drawing on the still before it becomes the source for the frames.
            // The Picture stays in scope until highlightFrames returns.
            cairo_surface_flush(p.surface());
            highlightFrames(sink, name, p.surface());
        });
    };
    for (auto name : art::kSlotNormalSymbols) symbol(name);
    for (auto name : art::kSlotSpecialSymbols) symbol(name);
    for (int k = 0; k < art::kBoosterFrames; ++k)
        later(pieces, std::string(art::SlotBoosterFolder) + "/" + std::to_string(k),
              [painters, k](Sink& sink) {
                  double t = double(k) / art::kBoosterFrames;
                  Picture p(128, 128);
                  cairo_t* cr = p.cr();
                  // The burst fades out over its last frames and its last frame is
                  // empty: the effect, which rests on its last frame, leaves nothing
                  // over the symbol below.
                  const int last = art::kBoosterFrames - 1;
                  // With three steps of fading, the frame three before the last is still solid,
                  // the next two have alpha 2/3 and 1/3, and the last has 0.
                  const double alpha = std::min(1.0, double(last - k) / 3.0);
                  // Ring and symbol are painted into a group so that the fade applies to the
                  // finished picture. Fading them one by one would let overlapping parts show
                  // through each other.
                  cairo_push_group(cr);
                  // The ring starts at twelve o'clock as a full circle and loses length from its
                  // far end: at t = 0.5 it runs clockwise down to six o'clock.
                  cairo_arc(cr, 64, 64, 60, -M_PI / 2, -M_PI / 2 + 2 * M_PI * (1 - t));
                  setRgb(cr, hex(0x7AD8FF));
                  cairo_set_line_width(cr, 7);
                  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                  cairo_stroke(cr);
                  cairo_save(cr);
                  cairo_translate(cr, 64, 64);
                  // The factor moves between 0.72 and 0.88. At its largest the symbol's outlined
                  // disc reaches about 49 px from its centre, inside the ring's inner edge at
                  // 56.5.
                  double s = 0.8 + 0.08 * std::sin(t * 2 * M_PI);
                  cairo_scale(cr, s, s);
                  cairo_translate(cr, -64, -64);
                  painters->at("Booster")(cr);
                  cairo_restore(cr);
                  cairo_pop_group_to_source(cr);
                  cairo_paint_with_alpha(cr, alpha);
                  add(sink, std::string(art::SlotBoosterFolder) + "/" + std::to_string(k), p);
              });
}

// A lobby tile, 440 x 196: a plaque across the top for the game's name, a window of three
// reel cells on the left and room on the right for the PLAY pill; the scene puts the name,
// the game's own symbols and the pill (the shared green button) on it.
void lobbyTile(Sink& sink, std::string_view path, Rgb base) {
    Picture p(440, 196);
    cairo_t* cr = p.cr();
    roundedRect(cr, 6, 10, 428, 182, 26);
    softShadow(cr, 3, 5, 0.25);
    // Drops whatever path is left from the shadow, which would otherwise be filled and outlined
    // together with the tile.
    cairo_new_path(cr);
    roundedRect(cr, 4, 4, 432, 186, 26);
    verticalGradient(cr, 4, 190, lighten(base, 0.25), darken(base, 0.35));
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0xFFC93D));
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    // The name's plaque.
    roundedRect(cr, 70, 14, 300, 42, 14);
    verticalGradient(cr, 14, 56, darken(base, 0.6), darken(base, 0.45), 0.9);
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0xFFC93D), 0.8);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The reel window and its three cells.
    roundedRect(cr, 18, 66, 214, 114, 16);
    setRgb(cr, darken(base, 0.7));
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0xFFC93D), 0.9);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
        // The cells cover x 28..88, 96..156 and 164..224, with 8 px between them, inside a window
        // that spans 18..232. Widening a cell means changing the step of 68 as well.
        roundedRect(cr, 28 + i * 68, 74, 60, 98, 9);
        verticalGradient(cr, 74, 172, hex(0xFFFFFF), hex(0xDCD6F0));
        cairo_fill(cr);
    }
    sparkle(cr, 396, 74, 7, 0.8);
    sparkle(cr, 262, 170, 5, 0.6);
    // The shine goes on last so that it lies over plaque and window alike, and is kept faint at
    // 0.14.
    shine(cr, 4, 4, 432, 186, 26, 0.14);
    add(sink, path, p);
}

void listSlotScreen(Pieces& pieces) {
    // "Game" is the fruit machine, "Game2" the sevens, "Game3" the lucky charms.
    const Rgb tileBases[3] = {hex(0x1F8A5A), hex(0xB0245A), hex(0x2A4AB8)};
    // Colours pair with tiles by position. The base colour is copied into the closure because
    // tileBases is local and gone when the tile is drawn.
    for (int i = 0; i < 3; ++i)
        later(pieces, art::kGameTiles[size_t(i)], [i, base = tileBases[i]](Sink& sink) {
            lobbyTile(sink, art::kGameTiles[size_t(i)], base);
        });
    later(pieces, art::SlotFrame, [=](Sink& sink) {
        Picture p(470, 300);
        cairo_t* cr = p.cr();
        roundedRect(cr, 4, 4, 462, 292, 24);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 470, 300);
        cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.93, 0.6);
        cairo_pattern_add_color_stop_rgb(g, 0.5, 0.9, 0.6, 0.1);
        cairo_pattern_add_color_stop_rgb(g, 1, 1.0, 0.85, 0.4);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        // The dark panel starts 12 px inside the gold. The window cut out below begins 4 px
        // further in, so just a thin dark lining of it survives.
        roundedRect(cr, 16, 16, 438, 268, 14);
        setRgb(cr, hex(0x1A0F3A));
        cairo_fill(cr);
        roundedRect(cr, 4, 4, 462, 292, 24);
        setRgb(cr, hex(0x7A4300));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        for (int k = 0; k < 14; ++k) {
            double x = 24 + k * 32;
            glossyDisc(cr, x, 10, 3.5, hex(0xFFF1C0), 1);
            glossyDisc(cr, x, 290, 3.5, hex(0xFFF1C0), 1);
        }
        // Clear window so reels can show through.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        // Erases what was painted inside x 20..450, y 20..280. The clear operator stays in force
        // afterwards, so new decoration has to be drawn before this step.
        roundedRect(cr, 20, 20, 430, 260, 12);
        cairo_fill(cr);
        // The outer corners end at 4 + 24 = 28 px, so a border of 30 keeps their curve out of the
        // stretched part.
        add(sink, art::SlotFrame, p, 30);
    });
    later(pieces, art::SlotReelBack, [=](Sink& sink) {
        Picture p(88, 280);
        cairo_t* cr = p.cr();
        roundedRect(cr, 2, 2, 84, 276, 10);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, 280);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.72, 0.7, 0.8);
        // The ends are shaded and the middle is flat: the light colour holds from y 56 to 224, the
        // stops at 0.2 and 0.8 of 280 px, suggesting a drum curving away.
        cairo_pattern_add_color_stop_rgb(g, 0.2, 0.98, 0.97, 1.0);
        cairo_pattern_add_color_stop_rgb(g, 0.8, 0.98, 0.97, 1.0);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.72, 0.7, 0.8);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        add(sink, art::SlotReelBack, p, 12);
    });
    later(pieces, art::SlotLineMarker, [=](Sink& sink) {
        Picture p(36, 36);
        glossyDisc(p.cr(), 18, 18, 16, hex(0xFF6FA5), 2);
        add(sink, art::SlotLineMarker, p);
    });
    later(pieces, art::SlotWinFrame, [=](Sink& sink) {
        Picture p(136, 136);
        cairo_t* cr = p.cr();
        // Six faint outlines, each 1 px further out than the next but 2 px wide, overlap into a
        // soft glow. The outermost is a 128 px box at (4, 4) with radius 22.
        for (int i = 6; i >= 1; --i) {
            roundedRect(cr, 10 - i, 10 - i, 116 + 2 * i, 116 + 2 * i, 16 + i);
            setRgb(cr, hex(0xFFE27A), 0.08);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        roundedRect(cr, 8, 8, 120, 120, 16);
        verticalGradient(cr, 8, 128, hex(0xFFF6C8), hex(0xFFB000));
        // The gradient colours a stroke, not a fill, so the middle remains transparent and what
        // lies beneath stays visible.
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        for (auto [x, y] : {std::pair{10.0, 10.0}, {126.0, 10.0}, {10.0, 126.0}, {126.0, 126.0}})
            sparkle(cr, x, y, 9);
        // A border of 28 takes in the rounded corners (8 + 16 = 24) and the corner sparkles (10 +
        // 9 = 19), so stretching the sprite leaves their shape alone.
        add(sink, art::SlotWinFrame, p, 28);
    });
    later(pieces, art::SlotFairy, [=](Sink& sink) {
        // A cheerful little fairy: body, wings, wand.
        Picture p(128, 128);
        cairo_t* cr = p.cr();
        // The sign mirrors both the position and the tilt of the wings. They are painted first so
        // that dress and head lie over them.
        for (int s : {-1, 1}) {
            cairo_save(cr);
            cairo_translate(cr, 64 + s * 16, 56);
            cairo_rotate(cr, s * 0.5);
            cairo_scale(cr, 18, 30);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
            radialGradient(cr, 64 + s * 16, 50, 34, hex(0xE8FBFF), hex(0x8AD8FF), 0.9, 0.5);
            cairo_fill_preserve(cr);
            setRgb(cr, hex(0x3A8ACF), 0.8);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, 50, 104);
        cairo_line_to(cr, 64, 60);
        cairo_line_to(cr, 78, 104);
        cairo_close_path(cr);
        outlined(cr, hex(0xFF9AD0), hex(0xD0307A), hex(0x6A0A3A), 2.5);
        // The head reaches down to y 61 and covers the tip of the dress at 60, which joins the two
        // without a neck.
        cairo_arc(cr, 64, 46, 15, 0, 2 * M_PI);
        setRgb(cr, hex(0xFFD8B5));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x8A4B22));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_arc(cr, 64, 40, 15, M_PI, 2 * M_PI);
        setRgb(cr, hex(0xFFC93D));
        cairo_fill(cr);
        for (int s : {-1, 1}) {
            cairo_arc(cr, 64 + s * 5, 47, 2, 0, 2 * M_PI);
            setRgb(cr, hex(0x2A1A12));
            cairo_fill(cr);
        }
        cairo_move_to(cr, 78, 74);
        cairo_line_to(cr, 100, 40);
        setRgb(cr, hex(0xB36B05));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The star is centred just past the end of the wand at (100, 40) and hides it.
        star(cr, 102, 36, 11, 5);
        outlined(cr, hex(0xFFF1A8), hex(0xFFC21F), hex(0x7A4300), 1.5);
        sparkle(cr, 114, 22, 8);
        sparkle(cr, 90, 20, 5);
        add(sink, art::SlotFairy, p);
    });
    later(pieces, art::SlotCoin, [=](Sink& sink) {
        Picture p(48, 48);
        coin(p.cr(), 24, 23, 20);
        add(sink, art::SlotCoin, p);
    });
    later(pieces, art::SlotSparkle, [=](Sink& sink) {
        Picture p(32, 32);
        sparkle(p.cr(), 16, 16, 15);
        add(sink, art::SlotSparkle, p);
    });
    later(pieces, art::SlotFire, [=](Sink& sink) {
        Picture p(120, 120);
        cairo_t* cr = p.cr();
        for (int i = 0; i < 9; ++i) {
            // The middle tongue, i = 4, points straight up and the others lean 0.34 rad more per
            // step, up to 1.36 rad either way. Lengths fall by 5 px per step, from 56 to 36.
            double a = -M_PI / 2 + (i - 4) * 0.34;
            double len = 56 - std::abs(i - 4) * 5;
            // A tongue's base spans 0.3 rad to either side, more than half the 0.34 spacing, so
            // neighbours merge into one flame. The tips extend 6 px beyond len: the middle one
            // reaches 62 px, the gradient's radius.
            cairo_move_to(cr, 60 + 30 * std::cos(a + 0.3), 64 + 30 * std::sin(a + 0.3));
            cairo_curve_to(cr, 60 + len * std::cos(a + 0.1), 64 + len * std::sin(a + 0.1),
                           60 + len * std::cos(a), 64 + len * std::sin(a),
                           60 + (len + 6) * std::cos(a), 64 + (len + 6) * std::sin(a));
            cairo_curve_to(cr, 60 + len * std::cos(a - 0.1), 64 + len * std::sin(a - 0.1),
                           60 + 30 * std::cos(a - 0.3), 64 + 30 * std::sin(a - 0.3),
                           60 + 30 * std::cos(a - 0.3), 64 + 30 * std::sin(a - 0.3));
            cairo_close_path(cr);
        }
        radialGradient(cr, 60, 64, 62, hex(0xFFF4B0), hex(0xFF3A10), 1, 0.85);
        cairo_fill(cr);
        cairo_arc(cr, 60, 64, 34, 0, 2 * M_PI);
        // Cutting a circle of radius 34 hides the tongue bases at 30 and leaves the centre open.
        // Even the shortest tips, 42 px out, still show 8 px. Nothing further can be painted after
        // this without resetting the operator.
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_fill(cr);
        add(sink, art::SlotFire, p);
    });
    later(pieces, art::SlotJackpotPlate, [=](Sink& sink) {
        Picture p(360, 90);
        cairo_t* cr = p.cr();
        glossyBox(cr, 4, 4, 352, 82, 30, hex(0xB0101E), 4);
        // This dark field is left blank, with the label to its left and the coin to its right.
        roundedRect(cr, 80, 22, 200, 46, 20);
        setRgb(cr, hex(0x1A0608), 0.85);
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xFFC93D));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        badgeText(cr, "JACKPOT", 44, 45, 14, hex(0xFFFFFF), hex(0xFFE27A), hex(0x5A0010));
        coin(cr, 318, 45, 22);
        add(sink, art::SlotJackpotPlate, p, 36);
    });
    later(pieces, art::SlotFreeSpinsCard, [](Sink& sink) {
        announceCard(sink, art::SlotFreeSpinsCard, "FREE", "SPINS!", hex(0x2FAE5A));
    });
    later(pieces, art::SlotMoreSpinsCard, [](Sink& sink) {
        announceCard(sink, art::SlotMoreSpinsCard, "+ MORE", "SPINS!", hex(0x2F8CFF));
    });
    later(pieces, art::SlotRandomCard, [=](Sink& sink) {
        Picture p(160, 200);
        cairo_t* cr = p.cr();
        glossyBox(cr, 6, 6, 148, 188, 20, hex(0x9B4DFF), 4);
        roundedRect(cr, 18, 18, 124, 164, 14);
        setRgb(cr, hex(0x1A0F3A), 0.85);
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xFFE27A));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        add(sink, art::SlotRandomCard, p, 30);
    });
    // Words and colours are tied to the folders by index, so reordering kCaptionFolders means
    // reordering these calls too.
    caption(pieces, art::kCaptionFolders[0], "BIG WIN", hex(0xFFFBE0), hex(0xFFB000),
            hex(0x7A2E00));
    caption(pieces, art::kCaptionFolders[1], "HUGE WIN", hex(0xE8FFF0), hex(0x3BD96F),
            hex(0x0F4A18));
    caption(pieces, art::kCaptionFolders[2], "MEGA WIN", hex(0xFFE8F6), hex(0xFF4FA5),
            hex(0x5A0A30));
    caption(pieces, art::kCaptionFolders[3], "FREE SPINS", hex(0xE8F6FF), hex(0x3DA5FF),
            hex(0x0F2A6A));
    caption(pieces, art::kCaptionFolders[4], "JACKPOT", hex(0xFFFFFF), hex(0xFFC21F),
            hex(0xB0101E));
    // The count of free spins won, on the corner of their announcement card.
    later(pieces, "Slots/CountBadge", [=](Sink& sink) {
        Picture p(96, 96);
        cairo_t* cr = p.cr();
        cairo_arc(cr, 48, 50, 44, 0, 2 * M_PI);
        setRgb(cr, {0, 0, 0}, 0.3);
        cairo_fill(cr);
        // The gold disc sits 3 px above the shadow's centre, and the red one over it leaves a gold
        // ring about 8 px wide. The middle stays empty for the number.
        glossyDisc(cr, 48, 47, 42, hex(0xFFC21F), 2);
        glossyDisc(cr, 48, 47, 34, hex(0xC8232F), 2);
        add(sink, "Slots/CountBadge", p);
    });
    // Three BONUS symbols: the caption in the moment before the prize wheel opens.
    caption(pieces, "Slots/Captions/Bonus", "BONUS!", hex(0xF0FFE8), hex(0x3BBF4E), hex(0x0F4A18));
}

}  // namespace tarvolo::host::artparts
