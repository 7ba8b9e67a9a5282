// Icons (96 x 96) and the daily strip: bold shapes, dark outline, one highlight.
#include <cmath>
#include <functional>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

constexpr int kIcon = 96;

// Fills the current path with a glossy vertical gradient and a dark outline.
void fillShape(cairo_t* cr, Rgb base, double outline = 3) {
    // The range is fixed in user coordinates, not fitted to the shape, so parts of one icon are
    // shaded by their height on the canvas.
    verticalGradient(cr, 8, 88, lighten(base, 0.3), darken(base, 0.15));
    cairo_fill_preserve(cr);
    setRgb(cr, darken(base, 0.55));
    cairo_set_line_width(cr, outline);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Offers the icon at `path`, painted by `draw` on its own picture.
void icon(Pieces& pieces, std::string_view path, std::function<void(cairo_t*)> draw) {
    // The path is copied into a string because a view could outlive the text it points to. The
    // drawing function is moved in, so the stored painter owns all it needs.
    later(pieces, path, [path = std::string(path), draw = std::move(draw)](Sink& sink) {
        Picture p(kIcon, kIcon);
        draw(p.cr());
        add(sink, path, p);
    });
}

// Only builds the outline; the caller fills it.
void gear(cairo_t* cr, double cx, double cy, double r, int teeth) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < teeth * 4; ++i) {
        double a = i * M_PI * 2 / (teeth * 4);
        // Each tooth takes four points: two on the outer radius, then two at 0.78 of it. With 8
        // teeth that is 32 points, 11.25 degrees apart; r = 42 gives valleys at about 32.8.
        double rr = (i % 4 == 0 || i % 4 == 1) ? r : r * 0.78;
        double x = cx + rr * std::cos(a), y = cy + rr * std::sin(a);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// All sizes are fractions of s, so one drawing serves the full lock icon (s = 80) and the small
// one on the shield (s = 44).
void lockShape(cairo_t* cr, double cx, double cy, double s, Rgb body) {
    // Going from M_PI to 2 * M_PI traces the upper half, as y grows downwards. The shackle comes
    // first so that the body hides its feet: both ends sit on the body's top edge.
    cairo_arc(cr, cx, cy - s * 0.12, s * 0.24, M_PI, 2 * M_PI);
    cairo_set_line_width(cr, s * 0.1);
    setRgb(cr, hex(0x6A6F80));
    cairo_stroke(cr);
    roundedRect(cr, cx - s * 0.34, cy - s * 0.12, s * 0.68, s * 0.52, s * 0.08);
    fillShape(cr, body);
    cairo_arc(cr, cx, cy + s * 0.08, s * 0.07, 0, 2 * M_PI);
    setRgb(cr, darken(body, 0.6));
    cairo_fill(cr);
}

// Paints one day in either state: current gives a gold cell with a coin, otherwise a purple cell
// with a gift. Both share the box and label, so only the colour and the picture change.
void dayCell(Sink& sink, const std::string& path, int day, bool current) {
    Picture p(kIcon, kIcon);
    cairo_t* cr = p.cr();
    Rgb base = current ? hex(0xFFB627) : hex(0x7B6CD9);
    glossyBox(cr, 4, 4, 88, 88, 18, base, 3);
    TextStyle ts;
    ts.size = 16;
    ts.fill = {1, 1, 1};
    ts.outline = darken(base, 0.5);
    ts.outlineWidth = 2;
    // Days are counted from 0 in the code and from 1 on the label, so day 0 reads "DAY 1".
    text(cr, "DAY " + std::to_string(day + 1), 48, 22, ts);
    if (current) {
        coin(cr, 48, 58, 22);
    } else {
        // A gift waiting to be collected.
        roundedRect(cr, 30, 46, 36, 30, 4);
        fillShape(cr, hex(0xF0424F), 2);
        cairo_rectangle(cr, 44, 46, 8, 30);
        setRgb(cr, hex(0xFFD84A));
        cairo_fill(cr);
        // The gift's lid covers the ribbon's top, leaving it visible from about y = 50 down.
        roundedRect(cr, 27, 40, 42, 10, 3);
        fillShape(cr, hex(0xF0424F), 2);
    }
    add(sink, path, p);
}

}  // namespace

// Registers a painter for each icon, then two for each daily cell. Every icon painter works in 96
// x 96 coordinates and layers its shapes from back to front, so the order of the calls inside one
// decides what covers what.
void listIcons(Pieces& pieces) {
    icon(pieces, art::IconCoin, [](cairo_t* cr) { coin(cr, 48, 47, 40); });
    icon(pieces, art::IconToken, [](cairo_t* cr) {
        // This dark disc sits 3 lower than the face drawn over it and is 1 larger, so a crescent
        // shows below, down to y = 90, and gives the token its thickness.
        cairo_arc(cr, 48, 50, 40, 0, 2 * M_PI);
        setRgb(cr, hex(0x3A1C8C));
        cairo_fill(cr);
        cairo_arc(cr, 48, 47, 39, 0, 2 * M_PI);
        // The gradient is centred up and to the left of the face, so the light seems to come from
        // there.
        radialGradient(cr, 36, 32, 60, hex(0xD6C2FF), hex(0x6A36E0));
        cairo_fill(cr);
        cairo_arc(cr, 48, 47, 30, 0, 2 * M_PI);
        setRgb(cr, hex(0x4A22B0), 0.9);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
        // A cut gem in the middle.
        cairo_move_to(cr, 34, 40);
        cairo_line_to(cr, 40, 32);
        cairo_line_to(cr, 56, 32);
        cairo_line_to(cr, 62, 40);
        cairo_line_to(cr, 48, 62);
        cairo_close_path(cr);
        verticalGradient(cr, 32, 62, hex(0x9FF3FF), hex(0x2AA8E0));
        cairo_fill_preserve(cr);
        setRgb(cr, hex(0x1B5C8A));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // The facets are one line across the widest part and one continuous line from the top edge
        // down to the tip and back up.
        cairo_move_to(cr, 34, 40);
        cairo_line_to(cr, 62, 40);
        cairo_move_to(cr, 44, 32);
        cairo_line_to(cr, 42, 40);
        cairo_line_to(cr, 48, 62);
        cairo_line_to(cr, 54, 40);
        cairo_line_to(cr, 52, 32);
        setRgb(cr, {1, 1, 1}, 0.6);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        sparkle(cr, 28, 26, 9);
    });
    icon(pieces, art::IconSpin, [](cairo_t* cr) {
        Rgb colors[6] = {hex(0xF0424F), hex(0xFFB627), hex(0x3BBF4E),
                         hex(0x2F8CFF), hex(0x9B4DFF), hex(0xFF6FA5)};
        for (int i = 0; i < 6; ++i) {
            cairo_move_to(cr, 48, 50);
            // Subtracting a quarter turn starts the first wedge at the top; each covers 60 degrees
            // clockwise. The move to the centre beforehand makes cairo draw the straight side
            // leading to the arc.
            cairo_arc(cr, 48, 50, 36, i * M_PI / 3 - M_PI / 2, (i + 1) * M_PI / 3 - M_PI / 2);
            cairo_close_path(cr);
            setRgb(cr, colors[i]);
            cairo_fill(cr);
        }
        cairo_arc(cr, 48, 50, 36, 0, 2 * M_PI);
        setRgb(cr, hex(0xFFD84A));
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        // The gold ring is 6 wide on radius 36, so it ends at 39, where this thin line edges it.
        cairo_arc(cr, 48, 50, 39, 0, 2 * M_PI);
        setRgb(cr, hex(0x8A5200));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // The hub hides the point where the six wedges meet.
        glossyDisc(cr, 48, 50, 9, hex(0xFFD84A), 2);
        // The pointer is drawn last and its tip at y = 22 passes the ring, whose inner edge is at
        // y = 17, so it touches the coloured wedges.
        cairo_move_to(cr, 40, 4);
        cairo_line_to(cr, 56, 4);
        cairo_line_to(cr, 48, 22);
        cairo_close_path(cr);
        fillShape(cr, hex(0xF0424F), 2);
    });
    icon(pieces, art::IconPoints, [](cairo_t* cr) {
        // The star is left as the current path, and fillShape paints it.
        star(cr, 48, 50, 42, 34, 12);
        fillShape(cr, hex(0x2FB24A));
        TextStyle ts;
        ts.size = 40;
        ts.outline = hex(0x145A2A);
        ts.outlineWidth = 3;
        text(cr, "P", 48, 50, ts);
    });
    icon(pieces, art::IconCash, [](cairo_t* cr) {
        // Counts down so that the rearmost note is painted first. The note for i = 2 is centred at
        // (56, 38) and the front one, i = 0, at (48, 52).
        for (int i = 2; i >= 0; --i) {
            // Saving and restoring for each note keeps the shifts and turns from adding up.
            cairo_save(cr);
            cairo_translate(cr, 48 + i * 4, 52 - i * 7);
            cairo_rotate(cr, -0.12 + i * 0.06);
            roundedRect(cr, -38, -20, 76, 40, 5);
            fillShape(cr, hex(0x5BC46A), 2.5);
            cairo_arc(cr, 0, 0, 11, 0, 2 * M_PI);
            setRgb(cr, hex(0x2E8A3E));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
            TextStyle ts;
            ts.size = 16;
            ts.fill = hex(0x1E6A2C);
            text(cr, "$", 0, 0, ts);
            cairo_restore(cr);
        }
    });
    icon(pieces, art::IconVideo, [](cairo_t* cr) {
        roundedRect(cr, 8, 18, 80, 60, 16);
        fillShape(cr, hex(0xF0424F));
        // The triangle reaches further right than left of the middle, which puts its centre of
        // mass near x = 47 and makes it look centred.
        cairo_move_to(cr, 40, 34);
        cairo_line_to(cr, 62, 48);
        cairo_line_to(cr, 40, 62);
        cairo_close_path(cr);
        setRgb(cr, {1, 1, 1});
        cairo_fill(cr);
        // Uses the same box as the red shape above; change both together. Coming last, it also
        // passes over the triangle.
        shine(cr, 8, 18, 80, 60, 16, 0.3);
    });
    icon(pieces, art::IconSurvey, [](cairo_t* cr) {
        roundedRect(cr, 18, 12, 60, 76, 8);
        fillShape(cr, hex(0xF4EFE6), 3);
        // The clip overlaps the top edge of the paper, so it has to follow it.
        roundedRect(cr, 34, 6, 28, 14, 4);
        fillShape(cr, hex(0x8A6CF0), 2);
        for (int i = 0; i < 3; ++i) {
            // Rows sit at y = 36, 53 and 70. Each tick dips 5 below its row and ends 5 above it.
            double y = 36 + i * 17;
            cairo_move_to(cr, 26, y);
            cairo_line_to(cr, 31, y + 5);
            cairo_line_to(cr, 39, y - 5);
            setRgb(cr, hex(0x2FB24A));
            cairo_set_line_width(cr, 3.5);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
            cairo_move_to(cr, 46, y);
            cairo_line_to(cr, 68, y);
            setRgb(cr, hex(0x9A93B0));
            cairo_set_line_width(cr, 4);
            cairo_stroke(cr);
        }
    });
    icon(pieces, art::IconGift, [](cairo_t* cr) {
        roundedRect(cr, 16, 42, 64, 46, 6);
        fillShape(cr, hex(0xF0424F));
        roundedRect(cr, 10, 28, 76, 18, 5);
        fillShape(cr, hex(0xFF5C68));
        // Drawn after both box and lid, so the ribbon runs unbroken from y = 28 to 88.
        cairo_rectangle(cr, 42, 28, 12, 60);
        setRgb(cr, hex(0xFFD84A));
        cairo_fill(cr);
        for (int side : {-1, 1}) {
            cairo_move_to(cr, 48, 28);
            // The sign of side mirrors the loop around x = 48. Both loops start at the middle of
            // the lid's top and come back to it 16 away.
            cairo_curve_to(cr, 48 + side * 10, 6, 48 + side * 30, 10, 48 + side * 16, 28);
            cairo_close_path(cr);
            fillShape(cr, hex(0xFFD84A), 2.5);
        }
    });
    icon(pieces, art::IconStar, [](cairo_t* cr) {
        star(cr, 48, 52, 44, 20);
        fillShape(cr, hex(0xFFC21F), 3.5);
        star(cr, 48, 52, 26, 12);
        setRgb(cr, {1, 1, 1}, 0.35);
        cairo_fill(cr);
    });
    icon(pieces, art::IconStarGray, [](cairo_t* cr) {
        // Same centre and radii as the gold star, so swapping one icon for the other does not
        // shift the shape; keep the two in step.
        star(cr, 48, 52, 44, 20);
        fillShape(cr, hex(0xA3A7B5), 3.5);
    });
    icon(pieces, art::IconSettings, [](cairo_t* cr) {
        gear(cr, 48, 48, 42, 8);
        fillShape(cr, hex(0x8A93A8));
        // The hole is a dark disc painted over the gear, not a cut, so nothing behind the icon
        // shows through.
        cairo_arc(cr, 48, 48, 14, 0, 2 * M_PI);
        setRgb(cr, hex(0x3C4254));
        cairo_fill(cr);
    });
    icon(pieces, art::IconHistory, [](cairo_t* cr) {
        glossyDisc(cr, 48, 48, 40, hex(0x2F8CFF));
        cairo_arc(cr, 48, 48, 28, 0, 2 * M_PI);
        setRgb(cr, {1, 1, 1});
        cairo_fill(cr);
        cairo_move_to(cr, 48, 48);
        cairo_line_to(cr, 48, 30);
        // Returning to the centre makes the second hand a separate line from the same point.
        cairo_move_to(cr, 48, 48);
        cairo_line_to(cr, 62, 56);
        setRgb(cr, hex(0x1B3C7A));
        cairo_set_line_width(cr, 5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    icon(pieces, art::IconShare, [](cairo_t* cr) {
        glossyDisc(cr, 48, 48, 40, hex(0x3BBF4E));
        double pts[3][2] = {{32, 48}, {62, 32}, {62, 64}};
        // Starting at the upper right dot and passing through the left one lets a single line make
        // both links.
        cairo_move_to(cr, pts[1][0], pts[1][1]);
        cairo_line_to(cr, pts[0][0], pts[0][1]);
        cairo_line_to(cr, pts[2][0], pts[2][1]);
        setRgb(cr, {1, 1, 1});
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        for (auto& q : pts) {
            // Neither stroke nor fill resets the source, so the dots are still white; both clear
            // the path, so each circle starts fresh.
            cairo_arc(cr, q[0], q[1], 8, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    });
    icon(pieces, art::IconInfo, [](cairo_t* cr) {
        glossyDisc(cr, 48, 48, 40, hex(0x2F8CFF));
        TextStyle ts;
        ts.size = 52;
        ts.family = "DejaVu Serif";
        text(cr, "i", 48, 50, ts);
    });
    icon(pieces, art::IconTrophy, [](cairo_t* cr) {
        Rgb gold = hex(0xFFC21F);
        // The handles come before the cup, which then hides their inner halves and leaves only the
        // outer curves.
        for (int side : {-1, 1}) {
            cairo_arc(cr, 48 + side * 28, 30, 11, 0, 2 * M_PI);
            setRgb(cr, darken(gold, 0.4));
            cairo_set_line_width(cr, 6);
            cairo_stroke(cr);
        }
        cairo_move_to(cr, 22, 12);
        cairo_line_to(cr, 74, 12);
        cairo_curve_to(cr, 74, 46, 62, 58, 48, 58);
        cairo_curve_to(cr, 34, 58, 22, 46, 22, 12);
        cairo_close_path(cr);
        fillShape(cr, gold);
        // The stem starts 2 above the bottom of the cup at y = 58, so no gap shows, and the base
        // painted next meets its lower end.
        cairo_rectangle(cr, 43, 56, 10, 14);
        fillShape(cr, gold, 2);
        roundedRect(cr, 28, 70, 40, 16, 4);
        fillShape(cr, hex(0x9A5B2E));
        star(cr, 48, 32, 12, 5);
        setRgb(cr, {1, 1, 1}, 0.8);
        cairo_fill(cr);
    });
    icon(pieces, art::IconCrown, [](cairo_t* cr) {
        cairo_move_to(cr, 12, 74);
        cairo_line_to(cr, 8, 26);
        cairo_line_to(cr, 30, 46);
        cairo_line_to(cr, 48, 16);
        cairo_line_to(cr, 66, 46);
        cairo_line_to(cr, 88, 26);
        cairo_line_to(cr, 84, 74);
        cairo_close_path(cr);
        fillShape(cr, hex(0xFFC21F));
        // This strip covers the crown's lower edge at y = 74.
        roundedRect(cr, 12, 70, 72, 14, 4);
        fillShape(cr, hex(0xE59A00));
        Rgb gems[3] = {hex(0xF0424F), hex(0x2F8CFF), hex(0x3BBF4E)};
        for (int i = 0; i < 3; ++i) {
            // The gems stand at x = 28, 48 and 68, on the strip's middle line, 70 + 14 / 2 = 77.
            cairo_arc(cr, 28 + i * 20, 77, 4.5, 0, 2 * M_PI);
            setRgb(cr, gems[i]);
            cairo_fill(cr);
        }
        for (double x : {8.0, 48.0, 88.0}) {
            // Each ball sits 2 above its crown tip: the middle tip is at y = 16, the outer ones at
            // 26. Comparing doubles exactly is fine here, since x takes the literal values of the
            // list.
            cairo_arc(cr, x, x == 48 ? 14 : 24, 5, 0, 2 * M_PI);
            setRgb(cr, hex(0xFFF1A8));
            cairo_fill(cr);
        }
    });
    icon(pieces, art::IconLevel, [](cairo_t* cr) {
        cairo_move_to(cr, 48, 6);
        cairo_line_to(cr, 84, 18);
        // The two curves mirror each other around x = 48. The privacy icon repeats this shield
        // outline, so a change here needs the same change there.
        cairo_curve_to(cr, 84, 56, 70, 78, 48, 90);
        cairo_curve_to(cr, 26, 78, 12, 56, 12, 18);
        cairo_close_path(cr);
        fillShape(cr, hex(0x2F8CFF));
        star(cr, 48, 46, 22, 10);
        fillShape(cr, hex(0xFFC21F), 2);
    });
    // Shared by the sound and mute icons, which capture a copy. Capturing by reference would leave
    // their painters with a local that ends when this function returns.
    auto speaker = [](cairo_t* cr) {
        cairo_move_to(cr, 14, 38);
        cairo_line_to(cr, 30, 38);
        cairo_line_to(cr, 50, 20);
        cairo_line_to(cr, 50, 76);
        cairo_line_to(cr, 30, 58);
        cairo_line_to(cr, 14, 58);
        cairo_close_path(cr);
        fillShape(cr, hex(0x8A6CF0));
    };
    icon(pieces, art::IconSound, [=](cairo_t* cr) {
        speaker(cr);
        for (int i = 0; i < 2; ++i) {
            // Angle 0 points right, so each wave opens about 46 degrees above and below it. The
            // radii are 16 and 28.
            cairo_arc(cr, 50, 48, 16 + i * 12, -0.8, 0.8);
            setRgb(cr, hex(0x8A6CF0));
            cairo_set_line_width(cr, 5);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
    });
    icon(pieces, art::IconMute, [=](cairo_t* cr) {
        speaker(cr);
        // The cross takes the place of the waves, to the right of the speaker.
        cairo_move_to(cr, 62, 36);
        cairo_line_to(cr, 84, 60);
        cairo_move_to(cr, 84, 36);
        cairo_line_to(cr, 62, 60);
        setRgb(cr, hex(0xF0424F));
        cairo_set_line_width(cr, 6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    icon(pieces, art::IconLogout, [](cairo_t* cr) {
        roundedRect(cr, 14, 10, 44, 76, 6);
        fillShape(cr, hex(0x9A6B3E));
        cairo_arc(cr, 48, 50, 3.5, 0, 2 * M_PI);
        setRgb(cr, hex(0xFFD84A));
        cairo_fill(cr);
        // The arrow starts inside the door, which ends at x = 58, and leaves it to the right. The
        // shaft stops at 84, just short of the tip at 86, where the round join covers its end.
        cairo_move_to(cr, 52, 48);
        cairo_line_to(cr, 84, 48);
        cairo_move_to(cr, 72, 36);
        cairo_line_to(cr, 86, 48);
        cairo_line_to(cr, 72, 60);
        setRgb(cr, hex(0xF0424F));
        cairo_set_line_width(cr, 7);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
    icon(pieces, art::IconRate, [](cairo_t* cr) {
        heart(cr, 48, 50, 82);
        fillShape(cr, hex(0xFF4F7B));
        sparkle(cr, 30, 30, 10);
    });
    icon(pieces, art::IconPrivacy, [](cairo_t* cr) {
        cairo_move_to(cr, 48, 6);
        cairo_line_to(cr, 84, 18);
        cairo_curve_to(cr, 84, 56, 70, 78, 48, 90);
        cairo_curve_to(cr, 26, 78, 12, 56, 12, 18);
        cairo_close_path(cr);
        fillShape(cr, hex(0x3BBF4E));
        // The lock must follow the shield's fill, and at s = 44 its body is about 30 wide, well
        // inside the outline.
        lockShape(cr, 48, 50, 44, hex(0xFFC21F));
    });
    icon(pieces, art::IconCamera, [](cairo_t* cr) {
        // The viewfinder hump comes first; the camera body covers all but its top 8.
        roundedRect(cr, 30, 20, 36, 14, 4);
        fillShape(cr, hex(0x5A6378), 2);
        roundedRect(cr, 8, 28, 80, 56, 12);
        fillShape(cr, hex(0x6E7890));
        cairo_arc(cr, 48, 56, 20, 0, 2 * M_PI);
        setRgb(cr, hex(0x2A2F3C));
        cairo_fill(cr);
        // The glass is 7 smaller in radius than the dark disc, which leaves a ring around it. Its
        // gradient is centred up and to the left to look like a reflection.
        cairo_arc(cr, 48, 56, 13, 0, 2 * M_PI);
        radialGradient(cr, 44, 51, 16, hex(0x8FD8FF), hex(0x1A5A9A));
        cairo_fill(cr);
    });
    icon(pieces, art::IconWarning, [](cairo_t* cr) {
        cairo_move_to(cr, 48, 8);
        cairo_line_to(cr, 90, 84);
        cairo_line_to(cr, 6, 84);
        cairo_close_path(cr);
        fillShape(cr, hex(0xFFC21F));
        TextStyle ts;
        ts.size = 46;
        ts.fill = hex(0x3A2A00);
        // Placed below the middle of the canvas, where the triangle is wide enough to hold the
        // mark.
        text(cr, "!", 48, 58, ts);
    });
    icon(pieces, art::IconCheck, [](cairo_t* cr) {
        glossyDisc(cr, 48, 48, 40, hex(0x3BBF4E));
        cairo_move_to(cr, 28, 50);
        cairo_line_to(cr, 42, 64);
        cairo_line_to(cr, 68, 34);
        setRgb(cr, {1, 1, 1});
        cairo_set_line_width(cr, 9);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    });
    icon(pieces, art::IconLock, [](cairo_t* cr) { lockShape(cr, 48, 52, 80, hex(0xFFC21F)); });
    icon(pieces, art::IconUser, [](cairo_t* cr) {
        glossyDisc(cr, 48, 48, 40, hex(0x8A6CF0));
        cairo_save(cr);
        // The shoulders below are wider than the disc at their height, so this clip, 3 inside the
        // disc's radius, trims them to its curve and keeps the rim visible.
        cairo_arc(cr, 48, 48, 37, 0, 2 * M_PI);
        cairo_clip(cr);
        cairo_arc(cr, 48, 38, 14, 0, 2 * M_PI);
        setRgb(cr, {1, 1, 1}, 0.95);
        cairo_fill(cr);
        // Filling closes the half circle along its base, and the white set for the head is still
        // the source.
        cairo_arc(cr, 48, 84, 28, M_PI, 2 * M_PI);
        cairo_fill(cr);
        cairo_restore(cr);
    });
    // Each day gets two pictures under different paths, one waiting and one current. The day is
    // captured by value, so each painter keeps its own.
    for (int d = 0; d < art::kDailyDays; ++d) {
        later(pieces, art::dailyDay(d),
              [=](Sink& sink) { dayCell(sink, art::dailyDay(d), d, false); });
        later(pieces, art::dailyDayCount(d),
              [=](Sink& sink) { dayCell(sink, art::dailyDayCount(d), d, true); });
    }
}

}  // namespace tarvolo::host::artparts
