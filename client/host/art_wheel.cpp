// The prize wheel: faces with n segments, rim, hub, pointer, pins and lights.
#include <cmath>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

// Deep jewel tones: a white label (and the gold of a top prize) reads on every one of them.
const Rgb kSegmentColors[] = {hex(0xD32F2F), hex(0x1565C0), hex(0x2E7D32), hex(0x7B1FA2),
                              hex(0xE65100), hex(0x00838F), hex(0xC2185B), hex(0x283593)};
// Must equal the number of entries in kSegmentColors: face() takes segment indices modulo this
// value and reads the array without another check.
constexpr int kPalette = 8;

// Fills one pie slice from angle a0 to a1. cairo_arc joins the current point, the centre, to the
// start of the arc with a straight line, and closing the path draws the other side. The shade runs
// from darker near the centre, through the base colour at 70% of the way, to lighter at the rim.
// The fill consumes the path, so the next slice starts clean.
void wedge(cairo_t* cr, double cx, double cy, double r, double a0, double a1, Rgb base) {
    cairo_move_to(cr, cx, cy);
    cairo_arc(cr, cx, cy, r, a0, a1);
    cairo_close_path(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(cx, cy, r * 0.1, cx, cy, r);
    Rgb in = darken(base, 0.18), mid = base, out = lighten(base, 0.22);
    cairo_pattern_add_color_stop_rgb(g, 0, in.r, in.g, in.b);
    cairo_pattern_add_color_stop_rgb(g, 0.7, mid.r, mid.g, mid.b);
    cairo_pattern_add_color_stop_rgb(g, 1, out.r, out.g, out.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// Paints a whole wheel face in layers: slices, separators over their joints, then the sheen and
// ring on top. n must be at least 1, since the step divides by it.
void face(Sink& sink, int n) {
    const int size = 440;
    Picture p(size, size);
    cairo_t* cr = p.cr();
    double c = size / 2.0, r = size / 2.0 - 1;
    double step = 2 * M_PI / n;
    for (int i = 0; i < n; ++i) {
        // Neighbours differ because the index moves on by one each time. With n = 9, segment 8
        // would wrap to colour 0 like segment 0, so it takes 3, which also differs from the 7 used
        // by segment 7.
        int ci = i % kPalette;
        // The last segment must differ from the first, its neighbour across the seam.
        if (i == n - 1 && n > 1 && ci == 0) ci = 3;
        // Segment 0 is centred at the top, and the rest follow clockwise because y grows
        // downwards. With n = 8 the step is 45°, so segment 0 spans -112.5° to -67.5° and segment
        // 2 is centred at the right.
        double mid = -M_PI / 2 + i * step;
        wedge(cr, c, c, r, mid - step / 2, mid + step / 2, kSegmentColors[ci]);
    }
    // Separators.
    for (int i = 0; i < n; ++i) {
        // The half step puts each line on the edge between segments i and i + 1. All the lines
        // collect in one path and are stroked together after the loop.
        double a = -M_PI / 2 + (i + 0.5) * step;
        cairo_move_to(cr, c + 30 * std::cos(a), c + 30 * std::sin(a));
        cairo_line_to(cr, c + r * std::cos(a), c + r * std::sin(a));
    }
    setRgb(cr, {1, 1, 1}, 0.85);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // A light sheen over the upper half and a soft inner ring.
    cairo_arc(cr, c, c, r, 0, 2 * M_PI);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.14);
    cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.12);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_arc(cr, c, c, r * 0.55, 0, 2 * M_PI);
    setRgb(cr, {1, 1, 1}, 0.18);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    add(sink, art::wheelFace(n), p);
}

}  // namespace

// Registers each wheel piece as a name with a lambda that paints it. The lambdas capture by value,
// so the loop variables n and on keep the value of their own iteration.
void listWheel(Pieces& pieces) {
    for (int n = art::kWheelMinSegments; n <= art::kWheelMaxSegments; ++n)
        later(pieces, art::wheelFace(n), [=](Sink& sink) { face(sink, n); });
    later(pieces, art::WheelSegment, [=](Sink& sink) {
        // A 45° wedge, tip at the bottom centre (pivot 0.5, 0 in y-up sprite terms).
        Picture p(176, 220);
        // Half the opening angle, 22.5° to each side of straight up. At radius 218 the wedge
        // reaches about 83 pixels either side of x = 88, which leaves room for the outline in the
        // 176 wide picture.
        double a = M_PI / 8;
        cairo_t* cr = p.cr();
        cairo_move_to(cr, 88, 220);
        cairo_arc(cr, 88, 220, 218, -M_PI / 2 - a, -M_PI / 2 + a);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_radial(88, 220, 20, 88, 220, 218);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.85, 0.85, 0.88);
        cairo_pattern_add_color_stop_rgb(g, 1, 1, 1, 1);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        cairo_pattern_destroy(g);
        setRgb(cr, {1, 1, 1});
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The sprite is rebuilt in place with the same texture and rectangle but its own pivot.
        // The assignment replaces the whole object, so the name is set after it.
        auto s = p.sprite("Segment");
        *s = engine::Sprite(s->texture(), s->rect(), {0.5f, 0.0f}, 100);
        s->name = "Segment";
        sink.emplace_back(std::string(art::WheelSegment), s);
    });
    later(pieces, art::WheelRim, [=](Sink& sink) {
        Picture p(480, 480);
        cairo_t* cr = p.cr();
        double c = 240;
        // The inner arc runs the opposite way to the outer one, so under cairo's default winding
        // rule the middle stays a hole. Shifted down by 4, the shadow shows inside the top of the
        // rim: it reaches y = 30 where the gold band ends at y = 24.
        cairo_arc(cr, c, c + 4, 238, 0, 2 * M_PI);
        cairo_arc_negative(cr, c, c + 4, 214, 2 * M_PI, 0);
        setRgb(cr, {0, 0, 0}, 0.3);
        cairo_fill(cr);
        cairo_arc(cr, c, c, 238, 0, 2 * M_PI);
        cairo_arc_negative(cr, c, c, 216, 2 * M_PI, 0);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 480, 480);
        cairo_pattern_add_color_stop_rgb(g, 0, 1.0, 0.95, 0.66);
        cairo_pattern_add_color_stop_rgb(g, 0.45, 0.95, 0.66, 0.12);
        cairo_pattern_add_color_stop_rgb(g, 0.55, 1.0, 0.85, 0.35);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.62, 0.36, 0.02);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        for (double rr : {238.0, 216.0}) {
            cairo_arc(cr, c, c, rr, 0, 2 * M_PI);
            setRgb(cr, hex(0x7A4300));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
        cairo_arc(cr, c, c, 227, 0, 2 * M_PI);
        setRgb(cr, {1, 1, 1}, 0.25);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // 24 studs, 15° apart, on radius 227, midway between the band's edges at 216 and 238.
        for (int k = 0; k < 24; ++k) {
            double a = k * M_PI / 12;
            glossyDisc(cr, c + 227 * std::cos(a), c + 227 * std::sin(a), 4.5, hex(0xFFF1C0), 1);
        }
        add(sink, art::WheelRim, p);
    });
    later(pieces, art::WheelHub, [=](Sink& sink) {
        Picture p(96, 96);
        cairo_t* cr = p.cr();
        // The shadow sits 3 pixels lower than the disc, so only a crescent shows below it; its
        // lowest point, 95, still fits the 96 pixel picture.
        cairo_arc(cr, 48, 51, 44, 0, 2 * M_PI);
        setRgb(cr, {0, 0, 0}, 0.3);
        cairo_fill(cr);
        glossyDisc(cr, 48, 48, 44, hex(0xFFC21F), 3);
        star(cr, 48, 49, 24, 10);
        setRgb(cr, hex(0xFFF6D0));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xB36B05));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        add(sink, art::WheelHub, p);
    });
    later(pieces, art::WheelPointer, [=](Sink& sink) {
        Picture p(64, 88);
        cairo_t* cr = p.cr();
        // Builds the teardrop outline, tip down, moved by dy. It is called once for the shadow and
        // again for the body because cairo_fill clears the path. The arc from M_PI to 2 * M_PI
        // passes over the top of the head.
        auto path = [&](double dy) {
            cairo_move_to(cr, 32, 84 + dy);
            cairo_curve_to(cr, 22, 60 + dy, 4, 40 + dy, 4, 28 + dy);
            cairo_arc(cr, 32, 28 + dy, 28, M_PI, 2 * M_PI);
            cairo_curve_to(cr, 60, 40 + dy, 42, 60 + dy, 32, 84 + dy);
            cairo_close_path(cr);
        };
        path(2);
        setRgb(cr, {0, 0, 0}, 0.3);
        cairo_fill(cr);
        path(0);
        verticalGradient(cr, 0, 84, hex(0xFF6B6B), hex(0xB0101E));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x5A0010));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        glossyDisc(cr, 32, 28, 11, hex(0xFFD84A), 2);
        add(sink, art::WheelPointer, p);
    });
    later(pieces, art::WheelPin, [=](Sink& sink) {
        Picture p(18, 18);
        glossyDisc(p.cr(), 9, 9, 8, hex(0xF4F4F8), 1.5);
        add(sink, art::WheelPin, p);
    });
    for (bool on : {false, true})
        later(pieces, on ? art::WheelLightOn : art::WheelLightOff, [=](Sink& sink) {
            Picture p(28, 28);
            cairo_t* cr = p.cr();
            // Only the lit lamp gets a halo, but both states share the same canvas size and lamp
            // position, so swapping one for the other does not move the lamp.
            if (on) {
                cairo_arc(cr, 14, 14, 14, 0, 2 * M_PI);
                radialGradient(cr, 14, 14, 14, hex(0xFFF7C0), hex(0xFFD84A), 0.9, 0);
                cairo_fill(cr);
            }
            cairo_arc(cr, 14, 14, 8, 0, 2 * M_PI);
            radialGradient(cr, 12, 11, 10, on ? Rgb{1, 1, 1} : hex(0xB59A6A),
                           on ? hex(0xFFE45A) : hex(0x6A4A1A));
            cairo_fill_preserve(cr);
            setRgb(cr, on ? hex(0xE0A000) : hex(0x4A3210));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            add(sink, on ? art::WheelLightOn : art::WheelLightOff, p);
        });
    later(pieces, art::WheelStand, [=](Sink& sink) {
        Picture p(300, 120);
        cairo_t* cr = p.cr();
        cairo_move_to(cr, 110, 0);
        cairo_line_to(cr, 190, 0);
        cairo_line_to(cr, 230, 90);
        cairo_line_to(cr, 70, 90);
        cairo_close_path(cr);
        verticalGradient(cr, 0, 90, hex(0xFFD84A), hex(0xB36B05));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x7A4300));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The base is painted after the post and covers its lower end, from y = 84 to 90. Its
        // outline reuses the line width of 3 set for the post.
        roundedRect(cr, 20, 84, 260, 32, 14);
        verticalGradient(cr, 84, 116, hex(0x8A4DFF), hex(0x4B22B8));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x2A1070));
        cairo_stroke(cr);
        shine(cr, 20, 84, 260, 32, 14, 0.3);
        add(sink, art::WheelStand, p);
    });
    later(pieces, art::WheelGlow, [=](Sink& sink) {
        Picture p(520, 520);
        // The disc touches the picture's edges, and the glow fades to nothing at that radius, so
        // no hard border shows.
        cairo_arc(p.cr(), 260, 260, 260, 0, 2 * M_PI);
        radialGradient(p.cr(), 260, 260, 260, hex(0xFFE27A), hex(0xFF8AD8), 0.55, 0);
        cairo_fill(p.cr());
        add(sink, art::WheelGlow, p);
    });
}

}  // namespace tarvolo::host::artparts
