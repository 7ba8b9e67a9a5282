// Buttons, panels and widgets: rounded, glossy, with a darker lip below.
#include <cmath>
#include <functional>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

// The caption button every screen shares: a deep face with a gentle top-to-bottom fall, a
// darker lip, and the gloss kept to a thin band along the top edge, so the white caption in
// the middle always sits on the deep colour (contrast above 4.5:1 at any size).
void pillButton(Pieces& pieces, std::string_view path, Rgb base) {
    // The closure holds its own std::string copy of path, so the name stays valid however long the
    // closure is kept. Base is copied too, through the [=] capture.
    later(pieces, path, [=, path = std::string(path)](Sink& sink) {
        Picture p(240, 80);
        cairo_t* cr = p.cr();
        const double x = 3.5, y = 3.5, w = 233, h = 73, r = 30;
        // The lip goes down first and the face covers most of it. The lip runs from 8.5 to 76.5
        // and the face from 3.5 to 70.5, so 6 units of the darker shape are left below the face,
        // less half the outline width.
        roundedRect(cr, x, y + 5, w, h - 5, r);
        setRgb(cr, darken(base, 0.5));
        cairo_fill(cr);
        roundedRect(cr, x, y, w, h - 6, r);
        verticalGradient(cr, y, y + h - 6, lighten(base, 0.08), darken(base, 0.1));
        // Preserving the path lets the same outline be stroked afterwards. A plain fill would
        // clear it and the stroke would draw nothing.
        cairo_fill_preserve(cr);
        setRgb(cr, darken(base, 0.55));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // The 28-high box is not the height of the gloss. shine() insets it by 2 and paints 48% of
        // the rest, (28 - 4) * 0.48 = 11.5, so the band runs from 7.5 to about 19 in an 80-high
        // picture.
        shine(cr, x + 6, y + 2, w - 12, 28, 14, 0.34);
        // The border of 34 takes in the 3.5 margin plus the radius of 30, so the curved corners
        // fall wholly inside it.
        add(sink, path, p, 34);
    });
}

// Paints a drop shadow, a glossy disc and then the caller's mark on top. The mark receives the
// centre and r = size / 2 - 3, which is slightly more than the disc's own radius: at size 180 it
// gets 87 while the disc has 85. It is called from inside the closure, so a mark must capture what
// it uses by value.
void roundButton(Pieces& pieces, std::string_view path, int size, Rgb base,
                 std::function<void(cairo_t*, double, double, double)> mark) {
    later(pieces, path, [=, path = std::string(path), mark = std::move(mark)](Sink& sink) {
        Picture p(size, size);
        double c = size / 2.0, r = size / 2.0 - 3;
        // The shadow sits 3 lower than the disc but still fits the canvas: at size 180 its bottom
        // edge is 90 + 3 + 86 = 179.
        cairo_arc(p.cr(), c, c + 3, r - 1, 0, 2 * M_PI);
        setRgb(p.cr(), {0, 0, 0}, 0.25);
        cairo_fill(p.cr());
        // The outline grows with the button but has a floor of 2: size 180 gives 4.5, while size
        // 72 would give 1.8 and is raised to 2.
        glossyDisc(p.cr(), c, c, r - 2, base, std::max(2.0, size / 40.0));
        // Calling an empty std::function throws, so a button registered with nullptr has to skip
        // this step and stays a plain disc.
        if (mark) mark(p.cr(), c, c, r);
        add(sink, path, p);
    });
}

// Strokes the path the caller has just built, twice: a faint dark pass 4 units wider, then the
// white one, which leaves a rim of 2 on each side. The second stroke clears the path, so the
// caller can begin a new shape at once. The round caps and joins stay set on the context.
void whiteMark(cairo_t* cr, double width) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, width + 4);
    setRgb(cr, {0, 0, 0}, 0.25);
    cairo_stroke_preserve(cr);
    cairo_set_line_width(cr, width);
    setRgb(cr, {1, 1, 1});
    cairo_stroke(cr);
}

// Draws a rounded card in four layers: shadow, face, edge and a thin white inner line. Alpha
// scales the shadow, face and inner line together, so a translucent panel does not keep a
// full-strength shadow or highlight.
void panel(Pieces& pieces, std::string_view path, int w, int h, Rgb top, Rgb bottom, double alpha,
           Rgb edge, float border) {
    later(pieces, path, [=, path = std::string(path)](Sink& sink) {
        Picture p(w, h);
        cairo_t* cr = p.cr();
        roundedRect(cr, 6, 8, w - 12, h - 12, 26);
        softShadow(cr, 2, 5, 0.18 * alpha);
        // softShadow() leaves the path in place and roundedRect() appends to it. Without this
        // reset the face would be filled and outlined together with the shadow's rectangle.
        cairo_new_path(cr);
        roundedRect(cr, 4, 4, w - 8, h - 10, 26);
        // The gradient ends at h - 6 because the face starts at 4 and is h - 10 high, so both end
        // colours land on its edges.
        verticalGradient(cr, 4, h - 6, top, bottom, alpha);
        cairo_fill_preserve(cr);
        // The edge is a little more solid than the face, capped at 1: an alpha of 0.86 would give
        // 1.06 and becomes 1.
        setRgb(cr, edge, std::min(1.0, alpha + 0.2));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // This line lies 5 inside the face on every side and its radius is 5 smaller, 21 against
        // 26, which keeps the two sets of corners concentric.
        roundedRect(cr, 9, 9, w - 18, h - 20, 21);
        setRgb(cr, {1, 1, 1}, 0.35 * alpha);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        add(sink, path, p, border);
    });
}

// Deep enough that a white title reads on it at any size (contrast above 4.5:1).
constexpr Rgb kRibbonColor = hex(0xB8145A);

// Draws the two tails first and the band last, so the band hides their inner ends. The rectangle
// given is the band alone: the tails reach about 0.5 * h beyond it on each side and 0.25 * h below
// it, and the canvas must have room for that.
void ribbon(cairo_t* cr, double x, double y, double w, double h, Rgb base) {
    // Notched tails behind the band.
    double f = h * 0.9;
    // One pass for each tail, with the x values mirrored about the band. Inner lies under the
    // band, outer is the far corner, and notch is pulled back towards the band to cut the V.
    for (int side : {-1, 1}) {
        double inner = side < 0 ? x + f * 0.6 : x + w - f * 0.6;
        double outer = side < 0 ? x - f * 0.55 : x + w + f * 0.55;
        double notch = side < 0 ? x - f * 0.15 : x + w + f * 0.15;
        cairo_move_to(cr, inner, y + h * 0.3);
        cairo_line_to(cr, outer, y + h * 0.3);
        cairo_line_to(cr, notch, y + h * 0.78);
        cairo_line_to(cr, outer, y + h * 1.25);
        cairo_line_to(cr, inner, y + h * 1.25);
        cairo_close_path(cr);
        setRgb(cr, darken(base, 0.3));
        cairo_fill_preserve(cr);
        setRgb(cr, darken(base, 0.55));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // The last stroke cleared the tail's path, so the band starts as a separate shape and paints
    // over the inner ends of both tails.
    roundedRect(cr, x, y, w, h, h * 0.25);
    verticalGradient(cr, y, y + h, lighten(base, 0.1), darken(base, 0.12));
    cairo_fill_preserve(cr);
    setRgb(cr, darken(base, 0.5));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    shine(cr, x, y, w, h, h * 0.25, 0.12);
}

}  // namespace

// Registers one closure for each image through later(). Each closure creates its own Picture,
// paints it and finishes with add() under the same name it was registered with, so the two names
// must be changed together. The closures share no drawing state, and a new image can be added
// without touching the others.
void listInterface(Pieces& pieces) {
    // Saturated but deep: a white caption of any size reads on each (contrast above 4.5:1).
    pillButton(pieces, art::ButtonGreen, hex(0x17753A));
    pillButton(pieces, art::ButtonBlue, hex(0x1552BC));
    pillButton(pieces, art::ButtonOrange, hex(0xA83E00));
    pillButton(pieces, art::ButtonRed, hex(0xC8232F));
    pillButton(pieces, art::ButtonPurple, hex(0x7A35D8));
    pillButton(pieces, art::ButtonGray, hex(0x555B6A));

    // The style is copied into the closures that use it, so it may go out of scope when this
    // function returns. Fill is the top colour of the lettering and fillBottom the lower one,
    // because gradient is set.
    TextStyle spinText;
    spinText.size = 40;
    spinText.outline = hex(0x7A2E00);
    spinText.outlineWidth = 3;
    spinText.gradient = true;
    spinText.fill = hex(0xFFFDE8);
    spinText.fillBottom = hex(0xFFD84A);
    roundButton(pieces, art::ButtonSpin, 180, hex(0xFF7A1A),
                [=](cairo_t* cr, double cx, double cy, double r) {
                    cairo_arc(cr, cx, cy, r * 0.78, 0, 2 * M_PI);
                    setRgb(cr, hex(0xFFE27A), 0.8);
                    cairo_set_line_width(cr, 3);
                    cairo_stroke(cr);
                    text(cr, "SPIN", cx, cy, spinText);
                });
    roundButton(pieces, art::ButtonAutoSpin, 180, hex(0x2FAE5A),
                [=](cairo_t* cr, double cx, double cy, double r) {
                    // Two arcs face each other, each starting 0.3 past a multiple of pi and
                    // spanning pi - 0.6, so a gap of 0.6 radians is left at both ends for the
                    // arrowheads. The centre is raised by 6 to make room for the caption.
                    for (int k = 0; k < 2; ++k) {
                        double a0 = k * M_PI + 0.3, a1 = a0 + M_PI - 0.6;
                        cairo_arc(cr, cx, cy - 6, r * 0.45, a0, a1);
                        // Stroking here also clears the path, so the arrowhead is filled as a
                        // triangle of its own, and the next arc is not joined to this one by a
                        // line.
                        whiteMark(cr, 9);
                        // This is the end point of the arc. For the first arc a1 is 0.3 + pi -
                        // 0.6, about 2.84 radians, which is on the left side of the ring.
                        double ax = cx + r * 0.45 * std::cos(a1),
                               ay = cy - 6 + r * 0.45 * std::sin(a1);
                        // The unit tangent in the direction the arc travels. The arrow's tip lies
                        // 14 along it, and its base corners lie 12 to either side along the
                        // perpendicular (-ty, tx), so the head follows the curve at any angle.
                        double tx = -std::sin(a1), ty = std::cos(a1);
                        cairo_move_to(cr, ax + tx * 14, ay + ty * 14);
                        cairo_line_to(cr, ax - ty * 12, ay + tx * 12);
                        cairo_line_to(cr, ax + ty * 12, ay - tx * 12);
                        cairo_close_path(cr);
                        setRgb(cr, {1, 1, 1});
                        cairo_fill(cr);
                    }
                    // The captured style is const inside the closure, so the smaller size and the
                    // green outline are set on a local copy.
                    TextStyle ts = spinText;
                    ts.size = 24;
                    ts.outline = hex(0x145A2A);
                    text(cr, "AUTO", cx, cy + r * 0.62, ts);
                });
    roundButton(pieces, art::ButtonStop, 180, hex(0xE23A3A),
                [=](cairo_t* cr, double cx, double cy, double r) {
                    // A square of side 0.6 * r centred on the button, about 52 units wide for r =
                    // 87.
                    roundedRect(cr, cx - r * 0.3, cy - r * 0.3, r * 0.6, r * 0.6, 10);
                    setRgb(cr, {1, 1, 1});
                    cairo_fill(cr);
                });
    roundButton(pieces, art::ButtonGetSpins, 180, hex(0x23A04E),
                [](cairo_t* cr, double cx, double cy, double r) {
                    // This mark is a ring with no caption or symbol inside it.
                    cairo_arc(cr, cx, cy, r * 0.8, 0, 2 * M_PI);
                    setRgb(cr, hex(0xC8FFB0), 0.7);
                    cairo_set_line_width(cr, 3);
                    cairo_stroke(cr);
                });
    // With no mark given, the result is the bare disc and its shadow.
    roundButton(pieces, art::ButtonRound, 96, hex(0x2F8CFF), nullptr);
    roundButton(pieces, art::ButtonClose, 72, hex(0xF0424F),
                [](cairo_t* cr, double cx, double cy, double r) {
                    double d = r * 0.34;
                    // Both strokes go into one path before whiteMark() runs. Marked one at a time,
                    // the dark rim of the second would cross the white of the first.
                    cairo_move_to(cr, cx - d, cy - d);
                    cairo_line_to(cr, cx + d, cy + d);
                    cairo_move_to(cr, cx + d, cy - d);
                    cairo_line_to(cr, cx - d, cy + d);
                    whiteMark(cr, 7);
                });
    roundButton(pieces, art::ButtonBack, 72, hex(0x2F8CFF),
                [](cairo_t* cr, double cx, double cy, double r) {
                    double d = r * 0.34;
                    // The arrowhead's point is at cx - 0.8 * d and the shaft starts just inside it
                    // at cx - 0.7 * d, so the round caps merge into one shape.
                    cairo_move_to(cr, cx + d * 0.2, cy - d);
                    cairo_line_to(cr, cx - d * 0.8, cy);
                    cairo_line_to(cr, cx + d * 0.2, cy + d);
                    cairo_move_to(cr, cx - d * 0.7, cy);
                    cairo_line_to(cr, cx + d, cy);
                    whiteMark(cr, 7);
                });
    roundButton(pieces, art::ButtonMenu, 72, hex(0x8A4DFF),
                [](cairo_t* cr, double cx, double cy, double r) {
                    double d = r * 0.36;
                    // The bars lie at -0.7 * d, 0 and 0.7 * d from the centre. At size 72, r is 33
                    // and d about 11.9, so they are 8.3 apart and the 6-wide white strokes leave a
                    // gap of about 2.3.
                    for (int i = -1; i <= 1; ++i) {
                        cairo_move_to(cr, cx - d, cy + i * d * 0.7);
                        cairo_line_to(cr, cx + d, cy + i * d * 0.7);
                    }
                    whiteMark(cr, 6);
                });
    roundButton(pieces, art::ButtonPlus, 72, hex(0x3BBF4E),
                [](cairo_t* cr, double cx, double cy, double r) {
                    double d = r * 0.38;
                    // The two bars share one path, so the dark rim is laid under the whole plus
                    // before any white is painted.
                    cairo_move_to(cr, cx - d, cy);
                    cairo_line_to(cr, cx + d, cy);
                    cairo_move_to(cr, cx, cy - d);
                    cairo_line_to(cr, cx, cy + d);
                    whiteMark(cr, 8);
                });
    roundButton(pieces, art::ButtonMinus, 72, hex(0xFF9A1F),
                [](cairo_t* cr, double cx, double cy, double r) {
                    double d = r * 0.38;
                    cairo_move_to(cr, cx - d, cy);
                    cairo_line_to(cr, cx + d, cy);
                    whiteMark(cr, 8);
                });
    later(pieces, art::ButtonGoogle, [=](Sink& sink) {
        Picture p(320, 80);
        cairo_t* cr = p.cr();
        roundedRect(cr, 4, 6, 312, 70, 34);
        softShadow(cr, 1, 3, 0.2);
        // The shadow's rectangle is still the current path and must be dropped before the face is
        // added.
        cairo_new_path(cr);
        roundedRect(cr, 3, 3, 314, 70, 34);
        verticalGradient(cr, 3, 73, {1, 1, 1}, hex(0xE8ECF5));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xC5CCDA));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // A four-colour ring mark.
        Rgb quarter[4] = {hex(0x4285F4), hex(0x34A853), hex(0xFBBC05), hex(0xEA4335)};
        // Each pass strokes a quarter turn that starts 45 degrees before an axis. Angles grow
        // clockwise on screen, so the colours fall on the right, bottom, left and top in array
        // order. Stroking inside the loop gives each quarter its own colour and clears the path
        // for the next.
        for (int i = 0; i < 4; ++i) {
            cairo_arc(cr, 44, 38, 18, i * M_PI / 2 - M_PI / 4, (i + 1) * M_PI / 2 - M_PI / 4);
            setRgb(cr, quarter[i]);
            cairo_set_line_width(cr, 8);
            cairo_stroke(cr);
        }
        // The bar starts at the ring's centre and runs right, centred on y = 38 like the ring. It
        // uses the colour of the right-hand quarter, so the two read as one stroke.
        cairo_rectangle(cr, 44, 34, 20, 8);
        setRgb(cr, quarter[0]);
        cairo_fill(cr);
        add(sink, art::ButtonGoogle, p, 36);
    });

    panel(pieces, art::Panel, 400, 300, hex(0xFFFFFF), hex(0xEEE8FF), 1, hex(0xB9A6E8), 34);
    // The same shape as the light panel with a face alpha of 0.86, so what lies behind shows
    // through a little.
    panel(pieces, art::PanelDark, 400, 300, hex(0x2B2458), hex(0x1A1538), 0.86, hex(0x6B5BD6), 34);
    later(pieces, art::Dialog, [=](Sink& sink) {
        Picture p(420, 520);
        cairo_t* cr = p.cr();
        roundedRect(cr, 8, 40, 404, 470, 30);
        softShadow(cr, 4, 8, 0.22);
        cairo_new_path(cr);
        // The card is 408 by 474 starting at y = 34, which leaves free space above it in the
        // picture. Its gradient ends at 34 + 474 = 508.
        roundedRect(cr, 6, 34, 408, 474, 30);
        verticalGradient(cr, 34, 508, hex(0xFFFFFF), hex(0xF1ECFF));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x8C6CF0));
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        roundedRect(cr, 16, 44, 388, 454, 22);
        setRgb(cr, hex(0xD8CCFF));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The ribbon goes last so that it covers whatever part of the card and its outlines it
        // crosses.
        ribbon(cr, art::kDialogRibbonX, art::kDialogRibbonY, art::kDialogRibbonW,
               art::kDialogRibbonH, kRibbonColor);
        add(sink, art::Dialog, p, 70);
    });
    later(pieces, art::DialogRibbon, [=](Sink& sink) {
        Picture p(360, 80);
        // The band is inset to leave room for its tails. With h = 56 they reach 27.7 to each side,
        // so the tips lie at about 2.3 and 357.7 of 360, and their lower edge is at 8 + 70 = 78 of
        // 80.
        ribbon(p.cr(), 30, 8, 300, 56, kRibbonColor);
        add(sink, art::DialogRibbon, p);
    });
    later(pieces, art::Header, [=](Sink& sink) {
        Picture p(480, 96);
        cairo_t* cr = p.cr();
        // Deep enough that gold and white labels of any size read on it (above 4.5:1).
        cairo_rectangle(cr, 0, 0, 480, 88);
        verticalGradient(cr, 0, 88, hex(0x4C20BC), hex(0x321586));
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 88, 480, 8);
        verticalGradient(cr, 88, 96, {0, 0, 0}, {0, 0, 0}, 0.25);
        cairo_fill(cr);
        // The gold line is painted after the face and covers its last 4 rows, 84 to 88.
        cairo_rectangle(cr, 0, 84, 480, 4);
        setRgb(cr, hex(0xFFC93D));
        cairo_fill(cr);
        // A faint sheen along the top edge only, above where labels sit.
        cairo_rectangle(cr, 0, 0, 480, 16);
        verticalGradient(cr, 0, 16, {1, 1, 1}, {1, 1, 1}, 0.12);
        cairo_fill(cr);
        add(sink, art::Header, p, 20);
    });
    later(pieces, art::Footer, [=](Sink& sink) {
        Picture p(480, 120);
        cairo_t* cr = p.cr();
        cairo_rectangle(cr, 0, 8, 480, 112);
        verticalGradient(cr, 8, 120, hex(0x4B22B8), hex(0x2C1478));
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 0, 480, 8);
        verticalGradient(cr, 0, 8, {0, 0, 0}, {0, 0, 0}, 0.0);
        cairo_fill(cr);
        // Here the gold line runs along the top of the bar, the opposite edge from the header's.
        cairo_rectangle(cr, 0, 8, 480, 4);
        setRgb(cr, hex(0xFFC93D));
        cairo_fill(cr);
        add(sink, art::Footer, p, 20);
    });
    later(pieces, art::Counter, [=](Sink& sink) {
        Picture p(200, 56);
        cairo_t* cr = p.cr();
        // Opaque and deep, so its gold caption and white figure read whatever lies behind.
        roundedRect(cr, 2, 2, 196, 52, 26);
        verticalGradient(cr, 2, 54, hex(0x150E36), hex(0x281D5C));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xFFC93D));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        roundedRect(cr, 10, 5, 180, 6, 3);
        setRgb(cr, {1, 1, 1}, 0.08);
        cairo_fill(cr);
        add(sink, art::Counter, p, 27);
    });
    later(pieces, art::InputField, [=](Sink& sink) {
        Picture p(360, 64);
        cairo_t* cr = p.cr();
        roundedRect(cr, 2, 2, 356, 60, 14);
        setRgb(cr, {1, 1, 1});
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xA995F0));
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // A soft inner shadow under the top edge: the field reads as sunk into the card.
        cairo_save(cr);
        // The clip is the field's outline moved in by 1.5, half the stroke width, with the radius
        // reduced by the same amount. The shading therefore stays off the coloured border.
        roundedRect(cr, 3.5, 3.5, 353, 57, 12.5);
        cairo_clip(cr);
        cairo_rectangle(cr, 0, 0, 360, 12);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 3, 0, 12);
        cairo_pattern_add_color_stop_rgba(g, 0, 0.24, 0.16, 0.47, 0.22);
        cairo_pattern_add_color_stop_rgba(g, 1, 0.24, 0.16, 0.47, 0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        // The context keeps its own reference to the pattern, so ours can be dropped once the fill
        // is done.
        cairo_pattern_destroy(g);
        // Restoring removes the clip set above.
        cairo_restore(cr);
        add(sink, art::InputField, p, 18);
    });
    later(pieces, art::ProgressBack, [=](Sink& sink) {
        Picture p(300, 28);
        cairo_t* cr = p.cr();
        // The track and the fill below use the same rectangle, radius and border, so the two
        // images line up when one is laid over the other. Change them together.
        roundedRect(cr, 1, 1, 298, 26, 13);
        setRgb(cr, hex(0x140E30), 0.8);
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x5C4BB8));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        add(sink, art::ProgressBack, p, 14);
    });
    later(pieces, art::ProgressFill, [=](Sink& sink) {
        Picture p(300, 28);
        cairo_t* cr = p.cr();
        roundedRect(cr, 1, 1, 298, 26, 13);
        verticalGradient(cr, 1, 27, hex(0x9BF56A), hex(0x2FB24A));
        cairo_fill(cr);
        // Candy stripes.
        cairo_save(cr);
        roundedRect(cr, 1, 1, 298, 26, 13);
        cairo_clip(cr);
        // Each stripe is 12 wide, repeats every 24 and leans 14 to the right on the way up.
        // Starting at -30 lets a slanted stripe enter from beyond the left edge, and the clip
        // trims whatever passes the rounded ends. All stripes form one path and are filled once.
        for (int x = -30; x < 320; x += 24) {
            cairo_move_to(cr, x, 28);
            cairo_line_to(cr, x + 12, 28);
            cairo_line_to(cr, x + 26, 0);
            cairo_line_to(cr, x + 14, 0);
            cairo_close_path(cr);
        }
        setRgb(cr, {1, 1, 1}, 0.18);
        cairo_fill(cr);
        // The clip is dropped before the highlight is drawn, and the highlight keeps inside the
        // bar by its own coordinates.
        cairo_restore(cr);
        roundedRect(cr, 5, 3, 290, 8, 4);
        setRgb(cr, {1, 1, 1}, 0.4);
        cairo_fill(cr);
        add(sink, art::ProgressFill, p, 14);
    });
    // One closure body serves both states. It captures on by value, since the loop variable is
    // gone after each pass.
    for (bool on : {true, false})
        later(pieces, on ? art::ToggleOn : art::ToggleOff, [=](Sink& sink) {
            Picture p(96, 52);
            cairo_t* cr = p.cr();
            roundedRect(cr, 2, 2, 92, 48, 24);
            verticalGradient(cr, 2, 50, on ? hex(0x2FB24A) : hex(0x8A8FA0),
                             on ? hex(0x5BD96F) : hex(0xB5BAC8));
            cairo_fill_preserve(cr);
            setRgb(cr, on ? hex(0x1E7A30) : hex(0x6A6F80));
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            // The knob sits at the centre of one of the round ends: 2 + 24 = 26 when off and 94 -
            // 24 = 70 when on. Its radius of 20 leaves 4 units of track around it.
            glossyDisc(cr, on ? 70 : 26, 26, 20, hex(0xF4F4F8), 2);
            add(sink, on ? art::ToggleOn : art::ToggleOff, p);
        });
    later(pieces, art::Checkmark, [=](Sink& sink) {
        Picture p(48, 48);
        cairo_move_to(p.cr(), 10, 25);
        cairo_line_to(p.cr(), 20, 35);
        cairo_line_to(p.cr(), 39, 13);
        // Round caps extend 4 beyond the end points, half the line width, so the mark covers
        // roughly 6 to 43 across the 48-wide picture.
        cairo_set_line_cap(p.cr(), CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(p.cr(), CAIRO_LINE_JOIN_ROUND);
        cairo_set_line_width(p.cr(), 8);
        setRgb(p.cr(), hex(0x2FB24A));
        cairo_stroke(p.cr());
        add(sink, art::Checkmark, p);
    });
    later(pieces, art::ScrollHandle, [=](Sink& sink) {
        Picture p(12, 80);
        roundedRect(p.cr(), 1, 1, 10, 78, 5);
        setRgb(p.cr(), {1, 1, 1}, 0.7);
        cairo_fill(p.cr());
        add(sink, art::ScrollHandle, p, 5);
    });
    later(pieces, art::ListRow, [=](Sink& sink) {
        Picture p(440, 80);
        cairo_t* cr = p.cr();
        // The shadow is a plain rectangle 3 units lower than the face: it ends at 77 and the face
        // at 74. Its border of 18 is the margin of 2 plus the radius of 16.
        roundedRect(cr, 3, 5, 434, 72, 16);
        setRgb(cr, {0, 0, 0}, 0.18);
        cairo_fill(cr);
        roundedRect(cr, 2, 2, 436, 72, 16);
        verticalGradient(cr, 2, 74, hex(0xFFFFFF), hex(0xEFEAFE));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0xCFC3F5));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        add(sink, art::ListRow, p, 18);
    });
    later(pieces, art::Divider, [=](Sink& sink) {
        Picture p(400, 4);
        // The fade runs sideways with three stops, clear at both ends and strongest in the middle,
        // which the two-stop vertical helper cannot express.
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 400, 0);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0);
        cairo_pattern_add_color_stop_rgba(g, 0.5, 1, 1, 1, 0.6);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0);
        cairo_set_source(p.cr(), g);
        cairo_paint(p.cr());
        cairo_pattern_destroy(g);
        add(sink, art::Divider, p);
    });
    later(pieces, art::Overlay, [=](Sink& sink) {
        // Every pixel is the same, so a tiny picture is enough and stretching it changes nothing.
        Picture p(8, 8);
        cairo_set_source_rgba(p.cr(), 0, 0, 0, 0.6);
        cairo_paint(p.cr());
        add(sink, art::Overlay, p);
    });
    later(pieces, art::HandIndicator, [=](Sink& sink) {
        // A hand pointing up-left, thumb out, three fingers curled, tapping with ripples.
        Picture p(96, 96);
        cairo_t* cr = p.cr();
        // The ripples are drawn before the hand is moved and turned, so their centre is in plain
        // picture coordinates. The fingertip, about (-0.5, -48) in the hand's own space, lands
        // near (28.5, 18.7), just beside the ripple centre at (20, 16).
        for (int i = 0; i < 2; ++i) {
            cairo_arc(cr, 20, 16, 9 + i * 7, 0, 2 * M_PI);
            setRgb(cr, {1, 1, 1}, 0.7 - i * 0.3);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        }
        cairo_save(cr);
        // Translate before rotate makes the hand turn about (56, 58). In the other order the
        // offset itself would be rotated and the hand would land elsewhere.
        cairo_translate(cr, 56, 58);
        cairo_rotate(cr, -0.6);
        Rgb skin = hex(0xFFD2A6), line = hex(0x8A4B22);
        // Fills a rounded part and outlines it, so a later part hides the outlines beneath it. The
        // order of the calls matters: the palm covers the roots of the index finger and thumb, and
        // the curled fingers lie on the palm.
        auto shape = [&](double x, double y, double w, double h, double r) {
            roundedRect(cr, x, y, w, h, r);
            setRgb(cr, skin);
            cairo_fill_preserve(cr);
            setRgb(cr, line);
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        };
        shape(-8, -48, 15, 46, 7.5);                                      // index finger
        shape(-24, -12, 20, 11, 5.5);                                     // thumb, out to the side
        shape(-10, -8, 34, 36, 12);                                       // palm
        for (int k = 0; k < 3; ++k) shape(12, -4 + k * 10, 16, 11, 5.5);  // curled fingers
        roundedRect(cr, -5, -44, 8, 9, 3);
        setRgb(cr, {1, 1, 1}, 0.6);
        cairo_fill(cr);
        roundedRect(cr, -6, 26, 28, 14, 4);
        setRgb(cr, hex(0x2F8CFF));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x1A4A9A));
        // The cuff's outline takes its width of 2.5 from the last shape() call, since the context
        // keeps the line width between strokes.
        cairo_stroke(cr);
        cairo_restore(cr);
        add(sink, art::HandIndicator, p);
    });
    later(pieces, art::WaitSpinner, [=](Sink& sink) {
        Picture p(96, 96);
        cairo_t* cr = p.cr();
        // Twelve dots stand 30 degrees apart. Along the circle they shrink from 7 to 3.15 while
        // their alpha rises from 0.25 to about 0.93, which suggests rotation even in a still
        // picture.
        for (int i = 0; i < 12; ++i) {
            double a = i * M_PI / 6;
            cairo_arc(cr, 48 + 32 * std::cos(a), 48 + 32 * std::sin(a), 7 - i * 0.35, 0, 2 * M_PI);
            setRgb(cr, hex(0xFFC93D), 0.25 + i * 0.062);
            cairo_fill(cr);
        }
        add(sink, art::WaitSpinner, p);
    });
    later(pieces, art::SideMenu, [=](Sink& sink) {
        Picture p(360, 800);
        cairo_t* cr = p.cr();
        cairo_rectangle(cr, 0, 0, 352, 800);
        verticalGradient(cr, 0, 800, hex(0x3A1F8F), hex(0x1C0F4A));
        cairo_fill(cr);
        cairo_rectangle(cr, 352, 0, 8, 800);
        // A sideways fade from 0.35 to nothing over the last 8 units, so the menu casts a shadow
        // to its right. The body ends at 352, where the fade is darkest.
        cairo_pattern_t* g = cairo_pattern_create_linear(352, 0, 360, 0);
        cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.35);
        cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        // Painted last, over the final 4 units of the body, so the gold line meets the start of
        // the shadow.
        cairo_rectangle(cr, 348, 0, 4, 800);
        setRgb(cr, hex(0xFFC93D));
        cairo_fill(cr);
        add(sink, art::SideMenu, p, 24);
    });
    later(pieces, art::Badge, [=](Sink& sink) {
        Picture p(32, 32);
        // A radius of 14 in a 32-wide picture leaves room for the disc's lower lip, which reaches
        // 14 * 1.06 - 1, about 13.8, below the centre.
        glossyDisc(p.cr(), 16, 16, 14, hex(0xF0424F), 2);
        add(sink, art::Badge, p);
    });
}

}  // namespace tarvolo::host::artparts
