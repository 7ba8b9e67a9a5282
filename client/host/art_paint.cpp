/*
 * Draws vector shapes, shading and lettering with Cairo and Pango, and turns the finished picture
 * into an engine sprite. A Picture holds the surface and its context, and everything else paints
 * through that context, whose current path and source are shared state. The shape functions append
 * to the path, the gradient functions set the source, and the caller then fills or strokes. The
 * glossy, coin, sparkle and text functions do all these steps themselves and expect no unfinished
 * path on entry. At the end add() converts the Picture and appends the sprite to the sink under
 * its path.
 */
#include "host/art_paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvolo::host::paint {

// Linear blend per channel: t = 0 gives a and t = 1 gives b. T is not clamped, so a value outside
// that range goes past the two colours.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void setRgb(cairo_t* cr, Rgb c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

namespace {
// Cairo keeps colour premultiplied by alpha; textures keep it straight. Entry
// [a][c] is channel c of a pixel with alpha a, rounded and clamped, so turning a
// picture into a texture costs a lookup per channel instead of a division.
using UnpremultiplyTable = std::array<std::array<uint8_t, 256>, 256>;
// Built on the first call and kept for the life of the program. Initialisation of a local static
// is thread-safe, so callers need no lock. The table takes 256 * 256 bytes.
const UnpremultiplyTable& unpremultiplyTable() {
    static const UnpremultiplyTable table = [] {
        UnpremultiplyTable t{};
        // Starts at 1 to avoid dividing by zero; row 0 stays all zero. Adding a / 2 rounds to
        // nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. Where c exceeds a the
        // quotient would pass 255, hence the clamp.
        for (uint32_t a = 1; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c)
                t[a][c] = uint8_t(std::min(255u, (c * 255 + a / 2) / a));
        return t;
    }();
    return table;
}
}  // namespace

Picture::Picture(int width, int height) : w_(width), h_(height) {
    // A new image surface starts fully transparent, so whatever is not painted stays see-through.
    // On failure Cairo returns an object in an error state and not null.
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr_ = cairo_create(surface_);
}

Picture::~Picture() {
    // Releases the two references taken in the constructor, the context before the surface it
    // draws on.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

engine::SpritePtr Picture::sprite(const std::string& name, float border) const {
    // Pending drawing must reach the memory before the pixels are read directly.
    cairo_surface_flush(surface_);
    auto tex = std::make_shared<engine::Texture2D>(w_, h_);
    tex->name = name;
    const uint8_t* src = cairo_image_surface_get_data(surface_);
    // Rows are stepped by Cairo's own stride, since a row may be longer than its pixels, while the
    // texture is addressed as tightly packed with 4 bytes per pixel.
    int stride = cairo_image_surface_get_stride(surface_);
    auto& px = tex->pixels();
    const auto& unpremultiply = unpremultiplyTable();
    for (int y = 0; y < h_; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(src + size_t(y) * stride);
        uint8_t* d = &px[size_t(y) * w_ * 4];
        for (int x = 0; x < w_; ++x, d += 4) {
            // Cairo stores a pixel as one native 32-bit value with alpha in the top byte, then
            // red, green and blue. Shifting the whole value gives the right channels on either
            // byte order, and they are written out as R, G, B, A bytes.
            uint32_t p = row[x];
            uint32_t a = p >> 24;
            // A fully transparent pixel has no colour to recover, so its texel is left as the
            // texture was created.
            if (a == 0) continue;
            const uint8_t* scale = unpremultiply[a].data();
            d[0] = scale[(p >> 16) & 255];
            d[1] = scale[(p >> 8) & 255];
            d[2] = scale[p & 255];
            d[3] = uint8_t(a);
        }
    }
    auto s = engine::Sprite::fromTexture(tex);
    s->name = name;
    s->border = {border, border, border, border};
    return s;
}

void add(Sink& sink, std::string_view path, const Picture& p, float border) {
    // The sprite is named after the part following the last slash: "a/b" gives "b". Without a
    // slash rfind returns npos, and npos + 1 wraps to 0, so the whole path is the name. The sink
    // entry still carries the full path.
    std::string name(path.substr(path.rfind('/') + 1));
    sink.emplace_back(std::string(path), p.sprite(name, border));
}

// ---- paths

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // A radius above half the shorter side would make the corner arcs overlap, so it is cut down:
    // a box 11.5 high asked for a radius of 12 gets 5.75.
    r = std::min({r, w / 2, h / 2});
    // Without a fresh subpath cairo_arc would draw a line from the current point to the first
    // corner. The later arcs rely on that same joining for the straight sides, going clockwise
    // from the top right.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation) {
    cairo_new_sub_path(cr);
    // Vertices alternate between the outer and inner radius, so n points take 2n steps of pi / n.
    // Five points step by 36 degrees. Subtracting pi / 2 puts the first tip straight up when
    // rotation is 0.
    for (int i = 0; i < points * 2; ++i) {
        double a = rotation - M_PI / 2 + i * M_PI / points;
        double r = i % 2 ? inner : outer;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void heart(cairo_t* cr, double cx, double cy, double s) {
    // Fits a box of s x s centred on (cx, cy).
    double top = cy - s * 0.30;
    cairo_new_sub_path(cr);
    // Starts at the bottom tip, goes up the left side to the notch and comes down the right side
    // with mirrored offsets. An edit to one half needs the same edit in the other.
    cairo_move_to(cr, cx, cy + s * 0.48);
    cairo_curve_to(cr, cx - s * 0.10, cy + s * 0.34, cx - s * 0.50, cy + s * 0.12, cx - s * 0.50,
                   top + s * 0.05);
    cairo_curve_to(cr, cx - s * 0.50, cy - s * 0.52, cx - s * 0.06, cy - s * 0.56, cx,
                   top + s * 0.02);
    cairo_curve_to(cr, cx + s * 0.06, cy - s * 0.56, cx + s * 0.50, cy - s * 0.52, cx + s * 0.50,
                   top + s * 0.05);
    cairo_curve_to(cr, cx + s * 0.50, cy + s * 0.12, cx + s * 0.10, cy + s * 0.34, cx,
                   cy + s * 0.48);
    cairo_close_path(cr);
}

void diamondSuit(cairo_t* cr, double cx, double cy, double s) {
    cairo_new_sub_path(cr);
    // The shape is s high and 0.8 * s wide. The control points lie inside the straight lines
    // between the corners, so the sides curve slightly inwards.
    cairo_move_to(cr, cx, cy - s * 0.5);
    cairo_curve_to(cr, cx + s * 0.12, cy - s * 0.28, cx + s * 0.26, cy - s * 0.12, cx + s * 0.40,
                   cy);
    cairo_curve_to(cr, cx + s * 0.26, cy + s * 0.12, cx + s * 0.12, cy + s * 0.28, cx,
                   cy + s * 0.5);
    cairo_curve_to(cr, cx - s * 0.12, cy + s * 0.28, cx - s * 0.26, cy + s * 0.12, cx - s * 0.40,
                   cy);
    cairo_curve_to(cr, cx - s * 0.26, cy - s * 0.12, cx - s * 0.12, cy - s * 0.28, cx,
                   cy - s * 0.5);
    cairo_close_path(cr);
}

void spade(cairo_t* cr, double cx, double cy, double s) {
    // An upside-down heart with a flared stem.
    double c = cy - s * 0.06;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, c - s * 0.46);
    cairo_curve_to(cr, cx - s * 0.12, c - s * 0.30, cx - s * 0.50, c - s * 0.10, cx - s * 0.48,
                   c + s * 0.14);
    cairo_curve_to(cr, cx - s * 0.46, c + s * 0.40, cx - s * 0.12, c + s * 0.42, cx - s * 0.02,
                   c + s * 0.22);
    cairo_line_to(cr, cx + s * 0.02, c + s * 0.22);
    cairo_curve_to(cr, cx + s * 0.12, c + s * 0.42, cx + s * 0.46, c + s * 0.40, cx + s * 0.48,
                   c + s * 0.14);
    cairo_curve_to(cr, cx + s * 0.50, c - s * 0.10, cx + s * 0.12, c - s * 0.30, cx, c - s * 0.46);
    cairo_close_path(cr);
    // The stem is a second subpath that overlaps the body. Both run in the same direction, so the
    // default winding rule keeps the overlap filled.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx - s * 0.03, c + s * 0.18);
    cairo_curve_to(cr, cx - s * 0.05, c + s * 0.40, cx - s * 0.14, c + s * 0.50, cx - s * 0.22,
                   c + s * 0.56);
    cairo_line_to(cr, cx + s * 0.22, c + s * 0.56);
    cairo_curve_to(cr, cx + s * 0.14, c + s * 0.50, cx + s * 0.05, c + s * 0.40, cx + s * 0.03,
                   c + s * 0.18);
    cairo_close_path(cr);
}

void club(cairo_t* cr, double cx, double cy, double s) {
    double r = s * 0.22;
    // Moving the centre up by 0.06 * s makes the figure exactly s high about cy: the top lobe
    // starts at c - 0.44 * s and the stem ends at c + 0.56 * s.
    double c = cy - s * 0.06;
    // Each lobe opens its own subpath, otherwise a line would connect it to the one before. The
    // small middle circle covers the place where the lobes meet.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, c - s * 0.22, r, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - s * 0.24, c + s * 0.10, r, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx + s * 0.24, c + s * 0.10, r, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, c + s * 0.02, r * 0.7, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx - s * 0.04, c + s * 0.10);
    cairo_curve_to(cr, cx - s * 0.05, c + s * 0.38, cx - s * 0.14, c + s * 0.50, cx - s * 0.22,
                   c + s * 0.56);
    cairo_line_to(cr, cx + s * 0.22, c + s * 0.56);
    cairo_curve_to(cr, cx + s * 0.14, c + s * 0.50, cx + s * 0.05, c + s * 0.38, cx + s * 0.04,
                   c + s * 0.10);
    cairo_close_path(cr);
}

void suit(cairo_t* cr, int index, double cx, double cy, double size) {
    // Adds the path and leaves the painting to the caller. Any index outside 0 to 2, including a
    // negative one, gives the club.
    switch (index) {
        case 0:
            diamondSuit(cr, cx, cy, size);
            break;
        case 1:
            heart(cr, cx, cy, size);
            break;
        case 2:
            spade(cr, cx, cy, size);
            break;
        default:
            club(cr, cx, cy, size);
            break;
    }
}

// ---- fills

void verticalGradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha) {
    // Sets the source and paints nothing. The y values are in the drawing's own coordinates, so
    // they should match the shape to be filled; beyond them the end colours simply continue. One
    // alpha applies to both stops.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, alpha);
    cairo_set_source(cr, p);
    // The context holds its own reference to the pattern, so dropping ours here is right and keeps
    // it from leaking.
    cairo_pattern_destroy(p);
}

void radialGradient(cairo_t* cr, double cx, double cy, double r, Rgb inner, Rgb outer, double ai,
                    double ao) {
    // Both circles share one centre and the inner one has radius 0, so the blend runs from that
    // point out to r. Unlike the vertical version, each end has its own alpha.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, inner.r, inner.g, inner.b, ai);
    cairo_pattern_add_color_stop_rgba(p, 1, outer.r, outer.g, outer.b, ao);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

void softShadow(cairo_t* cr, double dy, double spread, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, 0, dy);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    int steps = 6;
    // Six strokes over the same path, the widest first, each with a sixth of the alpha. Their
    // overlap is densest at the edge and thins outwards: a spread of 5 gives widths from 10 down
    // to 1.67, reaching 5 units out.
    for (int i = steps; i >= 1; --i) {
        cairo_set_source_rgba(cr, 0, 0, 0, alpha / steps);
        cairo_set_line_width(cr, spread * 2 * i / steps);
        cairo_stroke_preserve(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_fill_preserve(cr);
    // Source, line width and join come back here, but the path is not part of the saved state. It
    // is still current afterwards, and a caller that starts another shape must clear it first.
    cairo_restore(cr);
}

void shine(cairo_t* cr, double x, double y, double w, double h, double r, double alpha) {
    cairo_save(cr);
    // The inset is 6% of the shorter side and at least 2, which holds the highlight clear of the
    // outline. The band then covers 48% of the remaining height and fades to 8% of its strength.
    // The path must be empty on entry, since the fill would take in anything left there.
    double inset = std::max(2.0, std::min(w, h) * 0.06);
    roundedRect(cr, x + inset, y + inset, w - 2 * inset, (h - 2 * inset) * 0.48,
                std::max(1.0, r - inset));
    cairo_pattern_t* p =
        cairo_pattern_create_linear(0, y + inset, 0, y + inset + (h - 2 * inset) * 0.48);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, alpha * 0.08);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

void glossyBox(cairo_t* cr, double x, double y, double w, double h, double r, Rgb base,
               double outline) {
    cairo_save(cr);
    // A stroke is centred on its path, so moving the shapes in by half the outline keeps the outer
    // edge within the given box.
    double o = outline / 2;
    // The darker lip at the bottom gives the box its thickness.
    roundedRect(cr, x + o, y + o + h * 0.06, w - 2 * o, h - 2 * o - h * 0.06, r);
    setRgb(cr, darken(base, 0.45));
    cairo_fill(cr);
    // The face ends 0.07 * h above the lip's lower edge: for h = 100 and no outline the face stops
    // at 93 and the lip at 100.
    roundedRect(cr, x + o, y + o, w - 2 * o, h - 2 * o - h * 0.07, r);
    verticalGradient(cr, y, y + h * 0.93, lighten(base, 0.28), darken(base, 0.12));
    cairo_fill_preserve(cr);
    if (outline > 0) {
        setRgb(cr, darken(base, 0.55));
        cairo_set_line_width(cr, outline);
        cairo_stroke(cr);
    } else {
        // With no stroke to clear it, the preserved path has to be dropped here, or shine() would
        // fill the whole face with its highlight.
        cairo_new_path(cr);
    }
    shine(cr, x + o, y + o, w - 2 * o, h - 2 * o - h * 0.07, r, 0.42);
    cairo_restore(cr);
}

void glossyDisc(cairo_t* cr, double cx, double cy, double r, Rgb base, double outline) {
    cairo_save(cr);
    // The lip is the same disc lowered by 6% of r, so its bottom lies at 1.06 * r - outline / 2.
    // For r = 85 and an outline of 4.5 that is about 87.9, slightly past r, and the canvas needs
    // room for it.
    cairo_arc(cr, cx, cy + r * 0.06, r - outline / 2, 0, 2 * M_PI);
    setRgb(cr, darken(base, 0.45));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r - outline / 2, 0, 2 * M_PI);
    // The light centre is up and to the left of the disc's own centre, which makes the disc look
    // domed.
    radialGradient(cr, cx - r * 0.3, cy - r * 0.35, r * 1.4, lighten(base, 0.35),
                   darken(base, 0.18));
    cairo_fill_preserve(cr);
    if (outline > 0) {
        setRgb(cr, darken(base, 0.55));
        cairo_set_line_width(cr, outline);
        cairo_stroke(cr);
    } else {
        cairo_new_path(cr);
    }
    // Crescent highlight.
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r * 0.82, 0, 2 * M_PI);
    // Clipping clears the path, so the next arc stands alone. The raised circle reaches from cy -
    // 1.3 * r to cy + 0.2 * r, and the clip trims it to the inner 82% of the disc.
    cairo_clip(cr);
    cairo_arc(cr, cx, cy - r * 0.55, r * 0.75, 0, 2 * M_PI);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - r, 0, cy);
    cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.02);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Ends the clip before returning, so later drawing is not confined to this disc.
    cairo_restore(cr);
    cairo_restore(cr);
}

void coin(cairo_t* cr, double cx, double cy, double r, std::string_view emblem) {
    cairo_save(cr);
    Rgb gold = hex(0xF7B928);
    cairo_arc(cr, cx, cy + r * 0.05, r, 0, 2 * M_PI);
    setRgb(cr, hex(0x9A5B06));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r * 0.97, 0, 2 * M_PI);
    radialGradient(cr, cx - r * 0.35, cy - r * 0.4, r * 1.5, hex(0xFFF1A8), hex(0xE08E0B));
    cairo_fill(cr);
    // The inner field has its light centre at the lower right, opposite to the rim's at the upper
    // left, which makes it look sunken.
    cairo_arc(cr, cx, cy, r * 0.76, 0, 2 * M_PI);
    radialGradient(cr, cx + r * 0.2, cy + r * 0.3, r * 1.1, hex(0xFFD65A), darken(gold, 0.12));
    cairo_fill_preserve(cr);
    setRgb(cr, hex(0xB8700A), 0.9);
    cairo_set_line_width(cr, std::max(1.0, r * 0.06));
    cairo_stroke(cr);
    // With no emblem the coin carries a star; otherwise the text is drawn with its size and
    // outline in proportion to r. For r = 40 that is a size of 38 and an outline of 4.
    if (emblem.empty()) {
        star(cr, cx, cy + r * 0.02, r * 0.46, r * 0.2);
        setRgb(cr, hex(0xC77D0A));
        cairo_fill_preserve(cr);
        cairo_translate(cr, -r * 0.03, -r * 0.04);
        setRgb(cr, hex(0xFFF3B0));
        cairo_fill(cr);
    } else {
        TextStyle ts;
        ts.size = r * 0.95;
        ts.fill = hex(0xFFF6C8);
        ts.outline = hex(0xB36B05);
        ts.outlineWidth = std::max(1.0, r * 0.1);
        text(cr, emblem, cx, cy, ts);
    }
    cairo_restore(cr);
    cairo_save(cr);
    sparkle(cr, cx - r * 0.5, cy - r * 0.55, r * 0.28, 0.9);
    cairo_restore(cr);
}

void sparkle(cairo_t* cr, double cx, double cy, double r, double alpha) {
    cairo_save(cr);
    // Four long points with an inner radius of 0.22 * r give a thin cross-shaped glint. Its alpha
    // falls to a fifth at the tips.
    star(cr, cx, cy, r, r * 0.22, 4);
    radialGradient(cr, cx, cy, r, {1, 1, 1}, hex(0xFFF4B0), alpha, alpha * 0.2);
    cairo_fill(cr);
    cairo_restore(cr);
}

// ---- text

void text(cairo_t* cr, std::string_view str, double cx, double cy, const TextStyle& st) {
    cairo_save(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, st.family.c_str());
    pango_font_description_set_weight(fd, st.bold ? PANGO_WEIGHT_HEAVY : PANGO_WEIGHT_NORMAL);
    if (st.condensed) pango_font_description_set_stretch(fd, PANGO_STRETCH_CONDENSED);
    // An absolute size is in drawing units, not points, so the result does not depend on a
    // resolution setting. Pango expects it multiplied by PANGO_SCALE.
    pango_font_description_set_absolute_size(fd, st.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    // The layout keeps its own copy of the description, so it can be freed at once.
    pango_font_description_free(fd);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    // A string_view need not end in a zero byte, and the length of -1 tells Pango to look for one,
    // hence the temporary std::string.
    pango_layout_set_text(layout, std::string(str).c_str(), -1);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    // Centre the ink, so glyphs sit visually in the middle whatever their metrics.
    double x = cx - ink.x - ink.width / 2.0, y = cy - ink.y - ink.height / 2.0;
    if (st.shadow > 0) {
        cairo_move_to(cr, x, y + st.shadow);
        pango_cairo_layout_path(cr, layout);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
        if (st.outlineWidth > 0) {
            cairo_set_line_width(cr, st.outlineWidth * 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
        }
        cairo_fill(cr);
    }
    // Pango places the layout's top left corner at the current point. The path is built again
    // because the shadow's fill cleared it.
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, layout);
    if (st.outlineWidth > 0) {
        setRgb(cr, st.outline);
        // The stroke is twice the outline width because its inner half is covered by the fill that
        // follows: an outline of 3 strokes 6 and shows 3 outside the glyph.
        cairo_set_line_width(cr, st.outlineWidth * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    // The gradient spans the ink box, so both colours appear on the visible letters. With cy = 90,
    // ink.y = 10 and a height of 28, y is 66 and the blend runs from 76 to 104.
    if (st.gradient)
        verticalGradient(cr, y + ink.y, y + ink.y + ink.height, st.fill, st.fillBottom);
    else
        setRgb(cr, st.fill);
    cairo_fill(cr);
    g_object_unref(layout);
    cairo_restore(cr);
}

}  // namespace tarvolo::host::paint
