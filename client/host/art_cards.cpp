// Playing cards, 120 x 168: classic pip layouts, corner indices, royal badges and one back.
#include <cmath>
#include <vector>

#include "host/art_catalog.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host::artparts {

using namespace paint;

namespace {

constexpr int kW = 120, kH = 168;

// The indices follow art::kCardSuits, where Diamonds and Hearts come first; reordering that array
// would change the colours.
bool isRed(int suitIndex) { return suitIndex == 0 || suitIndex == 1; }
Rgb suitColor(int suitIndex) { return isRed(suitIndex) ? hex(0xD8192E) : hex(0x1C1C2A); }

struct Pip {
    double x, y;
};

// Pip centres (fractions of the inner area) for ranks 2..10.
std::vector<Pip> pipsFor(int rank) {
    // Three columns and the outer rows, mirrored about 0.5 so the layout looks balanced when the
    // card is turned.
    const double L = 0.28, C = 0.5, R = 0.72, T = 0.16, B = 0.84;
    std::vector<Pip> v;
    auto four = [&] { v.insert(v.end(), {{L, T}, {R, T}, {L, B}, {R, B}}); };
    switch (rank) {
        case 2:
            v = {{C, T}, {C, B}};
            break;
        case 3:
            v = {{C, T}, {C, 0.5}, {C, B}};
            break;
        case 4:
            four();
            break;
        case 5:
            four();
            v.push_back({C, 0.5});
            break;
        case 6:
            four();
            v.insert(v.end(), {{L, 0.5}, {R, 0.5}});
            break;
        case 7:
            four();
            // The extra pip sits about halfway between the top row (0.16) and the middle row
            // (0.5).
            v.insert(v.end(), {{L, 0.5}, {R, 0.5}, {C, 0.33}});
            break;
        case 8:
            four();
            v.insert(v.end(), {{L, 0.5}, {R, 0.5}, {C, 0.33}, {C, 0.67}});
            break;
        case 9:
            for (double y : {T, 0.39, 0.61, B}) v.insert(v.end(), {{L, y}, {R, y}});
            v.push_back({C, 0.5});
            break;
        case 10:
            for (double y : {T, 0.39, 0.61, B}) v.insert(v.end(), {{L, y}, {R, y}});
            // Each centre pip lies midway between two rows: 0.275 between 0.16 and 0.39, 0.725
            // between 0.61 and 0.84.
            v.insert(v.end(), {{C, 0.275}, {C, 0.725}});
            break;
        default:
            // Other ranks get an empty list; face() handles the ace and the court cards without
            // calling this.
            break;
    }
    return v;
}

void cardBase(cairo_t* cr) {
    // The shadow goes first, slightly right of and below the card, so only a thin edge of it stays
    // visible.
    roundedRect(cr, 2, 3, kW - 4, kH - 4, 10);
    setRgb(cr, {0, 0, 0}, 0.25);
    cairo_fill(cr);
    roundedRect(cr, 1.5, 1.5, kW - 4, kH - 4, 10);
    verticalGradient(cr, 0, kH, {1, 1, 1}, hex(0xF2EEE6));
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0xB8B0A0));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void drawSuit(cairo_t* cr, int s, double cx, double cy, double size, bool flipped) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Turning about the pip's own centre keeps its position. The gradient is set after the turn,
    // so its lighter end follows the symbol's top.
    if (flipped) cairo_rotate(cr, M_PI);
    suit(cr, s, 0, 0, size);
    Rgb c = suitColor(s);
    verticalGradient(cr, -size / 2, size / 2, lighten(c, 0.15), c);
    cairo_fill(cr);
    cairo_restore(cr);
}

void corner(cairo_t* cr, std::string_view rank, int s, bool flipped) {
    cairo_save(cr);
    if (flipped) {
        // Moving the origin to the far corner and turning by half a circle maps (x, y) to (120 -
        // x, 168 - y). The rank drawn at (15, 17) lands at (105, 151), so both corners share the
        // code below.
        cairo_translate(cr, kW, kH);
        cairo_rotate(cr, M_PI);
    }
    TextStyle ts;
    // The only two-character rank is set smaller and condensed to fit the narrow corner.
    ts.size = rank == "10" ? 19 : 21;
    ts.fill = suitColor(s);
    ts.condensed = rank == "10";
    text(cr, rank, 15, 17, ts);
    drawSuit(cr, s, 15, 37, 14, false);
    cairo_restore(cr);
}

void royal(cairo_t* cr, std::string_view rank, int s) {
    Rgb c = suitColor(s);
    Rgb frame = isRed(s) ? hex(0xF7D9DD) : hex(0xDCDDF0);
    roundedRect(cr, 26, 24, kW - 52, kH - 48, 8);
    verticalGradient(cr, 24, kH - 24, lighten(frame, 0.4), frame);
    cairo_fill_preserve(cr);
    setRgb(cr, c);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The gold line runs 4 pixels inside the coloured frame on all sides.
    roundedRect(cr, 30, 28, kW - 60, kH - 56, 6);
    setRgb(cr, hex(0xD4A017));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The badge: a golden medallion with the letter, a crown above, the suit below.
    double cx = kW / 2.0, cy = kH / 2.0;
    glossyDisc(cr, cx, cy, 24, isRed(s) ? hex(0xE0354A) : hex(0x3A3F66), 2);
    TextStyle ts;
    ts.size = 30;
    ts.family = "DejaVu Serif";
    ts.gradient = true;
    ts.fill = hex(0xFFF6C8);
    ts.fillBottom = hex(0xFFC21F);
    ts.outline = hex(0x6A3A00);
    ts.outlineWidth = 1.5;
    text(cr, rank, cx, cy + 1, ts);
    // Crown points: three for K, two for Q, a feathered cap for J.
    int points = rank == "K" ? 3 : rank == "Q" ? 2 : 1;
    double w = 30, top = cy - 46, base = cy - 28;
    cairo_move_to(cr, cx - w / 2, base);
    // Odd steps rise to the top and even ones drop to 6 pixels above the base, which leaves a
    // solid band. For K there are seven vertices 5 pixels apart, from x = 45 to 75, with peaks at
    // steps 1, 3 and 5.
    for (int i = 0; i <= points * 2; ++i) {
        double x = cx - w / 2 + w * i / (points * 2);
        cairo_line_to(cr, x, i % 2 ? top : base - 6);
    }
    cairo_line_to(cr, cx + w / 2, base);
    cairo_close_path(cr);
    verticalGradient(cr, top, base, hex(0xFFF1A8), hex(0xD98A00));
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0x7A4300));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    drawSuit(cr, s, cx, cy + 38, 18, false);
}

void face(Sink& sink, int rankIndex, int s) {
    Picture p(kW, kH);
    cairo_t* cr = p.cr();
    cardBase(cr);
    std::string_view rank = art::kCardRanks[rankIndex];
    corner(cr, rank, s, false);
    corner(cr, rank, s, true);
    // rankIndex counts from 0 (the ace), so 2 to 10 equal their pip counts and J, Q, K become 11
    // to 13.
    int value = rankIndex + 1;
    if (value == 1) {
        drawSuit(cr, s, kW / 2.0, kH / 2.0, 56, false);
    } else if (value <= 10) {
        // The inner area is 68 x 124 at (26, 22), so the pip at fraction (0.28, 0.16) is centred
        // near (45, 41.8). Nine and ten use smaller pips because their rows are closer together.
        double x0 = 26, y0 = 22, w = kW - 52, h = kH - 44;
        double size = value >= 9 ? 19 : 22;
        // Pips below the middle are drawn upside down; the 0.55 threshold keeps those in the
        // middle row at 0.5 upright.
        for (auto [fx, fy] : pipsFor(value))
            drawSuit(cr, s, x0 + fx * w, y0 + fy * h, size, fy > 0.55);
    } else {
        royal(cr, rank, s);
    }
    // The name must match the path listCards() declares for this piece, so both build it with
    // cardFace().
    add(sink, art::cardFace(rank, art::kCardSuits[s]), p);
}

void back(Sink& sink) {
    Picture p(kW, kH);
    cairo_t* cr = p.cr();
    roundedRect(cr, 2, 3, kW - 4, kH - 4, 10);
    setRgb(cr, {0, 0, 0}, 0.25);
    cairo_fill(cr);
    roundedRect(cr, 1.5, 1.5, kW - 4, kH - 4, 10);
    setRgb(cr, {1, 1, 1});
    cairo_fill(cr);
    // Leaves an even white border of 5.5 pixels inside the card's edge.
    roundedRect(cr, 7, 7, kW - 15, kH - 15, 7);
    verticalGradient(cr, 7, kH - 8, hex(0x6F3BE8), hex(0x3A1A9E));
    cairo_fill_preserve(cr);
    cairo_save(cr);
    // The path kept by the fill becomes the clip that holds the lattice inside the panel. Clipping
    // consumes it, so the panel is traced again for the outline.
    cairo_clip(cr);
    // Each diagonal shifts 168 pixels sideways over the card's height, so the starts reach far
    // left: i = -10 runs from x = -140 to 28.
    for (int i = -10; i < 20; ++i) {
        cairo_move_to(cr, i * 14, 0);
        cairo_line_to(cr, i * 14 + kH, kH);
        cairo_move_to(cr, i * 14, kH);
        cairo_line_to(cr, i * 14 + kH, 0);
    }
    setRgb(cr, {1, 1, 1}, 0.14);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // Lifts the clip; otherwise the outer half of the gold outline would be cut off.
    cairo_restore(cr);
    roundedRect(cr, 7, 7, kW - 15, kH - 15, 7);
    setRgb(cr, hex(0xFFC93D));
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    glossyDisc(cr, kW / 2.0, kH / 2.0, 26, hex(0xFFC21F), 2);
    star(cr, kW / 2.0, kH / 2.0 + 1, 16, 7);
    setRgb(cr, hex(0xFFF6D0));
    cairo_fill(cr);
    add(sink, art::CardBack, p);
}

}  // namespace

// Only queues the drawings: 52 faces and the back, each its own piece. The lambdas copy r and s
// because they run after the loops have ended.
void listCards(Pieces& pieces) {
    for (int s = 0; s < int(art::kCardSuits.size()); ++s)
        for (int r = 0; r < int(art::kCardRanks.size()); ++r)
            later(pieces, art::cardFace(art::kCardRanks[r], art::kCardSuits[s]),
                  [=](Sink& sink) { face(sink, r, s); });
    later(pieces, art::CardBack, [](Sink& sink) { back(sink); });
}

}  // namespace tarvolo::host::artparts
