/*
 * Draws the engine's object tree into an in-memory image, with Cairo for shapes and pictures and
 * Pango for text. A render call first walks the tree to collect canvases, world items, clip
 * objects and state tints, then fills the cameras' target textures, then draws world items and
 * camera canvases in sorting order, and overlay canvases last. drawUi walks a canvas recursively
 * and keeps the clip boxes and depth counters that drawText copies into its records. Converted
 * textures and laid-out texts are cached across frames. The TextPass argument changes how texts
 * are painted, so that frames with and without glyphs can be compared.
 */
#include "host/renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/media/renderers.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/text_markup.h"

namespace tarvolo::host {

using engine::Color;
using engine::GameObject;
using engine::Rect;

namespace {

// Held as floats so that divisions such as width / kCanvasW don't truncate.
constexpr float kCanvasW = engine::kCanvasWidth;
constexpr float kCanvasH = engine::kCanvasHeight;
// Frames an unused cache entry survives.
constexpr long kCacheFrames = 120;

Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Rounds to the nearest step and clamps first, so 0.5 gives 128 and a value of 1.2 gives 255
// instead of wrapping.
uint8_t to8(float v) { return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); }

// glm's column-major 2D affine part as a cairo matrix.
cairo_matrix_t affine(const glm::mat4& m) {
    cairo_matrix_t c;
    // Cairo takes xx, yx, xy, yy, x0, y0, and glm indexes by column first, so m[0][1] is the y
    // part of the x axis. The z parts are dropped.
    cairo_matrix_init(&c, m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]);
    return c;
}

// a, then b.
cairo_matrix_t then(const cairo_matrix_t& a, const cairo_matrix_t& b) {
    cairo_matrix_t r;
    // Cairo's product applies its first operand first, which is why callers put the object's own
    // matrix on the left and the device mapping on the right.
    cairo_matrix_multiply(&r, &a, &b);
    return r;
}

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Boxes that don't overlap intersect to an inverted box, which counts as empty: 0..10 with
    // 20..30 gives x0 = 20 and x1 = 10. Nothing normalises it, so test empty() before using the
    // size.
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    Box intersect(const Box& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Device-space bounds of a local rectangle.
Box deviceBox(const cairo_matrix_t& m, const Rect& r) {
    // Starts inverted so that the first corner sets the four bounds. The corners are all
    // transformed because a rotation or the y flip can make a different one the extreme; the
    // result encloses a rotated rectangle and is larger than it.
    Box b{1e30, 1e30, -1e30, -1e30};
    for (auto [px, py] :
         {std::pair{r.x, r.y}, {r.xMax(), r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}}) {
        double x = px, y = py;
        cairo_matrix_transform_point(&m, &x, &y);
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
    }
    return b;
}

Renderer::PixelBox pixelBox(const Box& b) { return {b.x0, b.y0, b.x1, b.y1}; }

double matrixScale(const cairo_matrix_t& m) {
    // The square root of the determinant: an average scale that rotation and mirroring don't
    // change. A stretch of 2 by 0.5 gives 1.
    return std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is limited to half the shorter side, so a radius of 30 on a 100 x 20 box becomes
    // 10 and the arcs can't cross.
    r = std::min({r, w / 2, h / 2});
    if (r <= 0.01) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Starts a fresh sub-path; otherwise Cairo would join the current point to the first arc with
    // a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// ---- sprite surfaces -------------------------------------------------------

struct TextureEntry {
    // The weak pointer doesn't keep the texture alive, and it shows when another texture has taken
    // the same address. The struct has no destructor, so release() must run before an entry is
    // erased, as sweepCaches and the renderer's destructor do.
    std::weak_ptr<engine::Texture2D> texture;
    uint64_t revision = 0;
    cairo_surface_t* base = nullptr;
    std::unordered_map<uint32_t, cairo_surface_t*> tinted;
    long lastUsed = 0;
    void release() {
        if (base) cairo_surface_destroy(base);
        for (auto& [k, s] : tinted) cairo_surface_destroy(s);
        base = nullptr;
        tinted.clear();
    }
};

cairo_surface_t* surfaceFromTexture(const engine::Texture2D& t) {
    // Converts RGBA bytes with separate alpha into Cairo's premultiplied 32-bit pixels. A texture
    // of zero size becomes a 1 x 1 transparent surface, and a pixel buffer shorter than width x
    // height x 4 leaves the surface transparent instead of being read past its end.
    int w = std::max(1, t.width()), h = std::max(1, t.height());
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    uint8_t* dst = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    const auto& px = t.pixels();
    if (px.size() >= size_t(t.width()) * t.height() * 4) {
        for (int y = 0; y < t.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(dst + size_t(y) * stride);
            const uint8_t* src = px.data() + size_t(y) * t.width() * 4;
            for (int x = 0; x < t.width(); ++x, src += 4) {
                uint32_t a = src[3];
                // Adding 127 rounds to the nearest: 200 at alpha 128 gives (25600 + 127) / 255 =
                // 100.
                uint32_t r = (src[0] * a + 127) / 255, g = (src[1] * a + 127) / 255,
                         b = (src[2] * a + 127) / 255;
                row[x] = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
    }
    // Cairo has to be told about pixels written directly, or it may go on using what it knew of
    // the surface before.
    cairo_surface_mark_dirty(s);
    return s;
}

// The surface multiplied by a tint; without colour first when `grey` (the disabled look).
cairo_surface_t* tintSurface(cairo_surface_t* base, Color tint, bool grey) {
    int w = cairo_image_surface_get_width(base), h = cairo_image_surface_get_height(base);
    int stride = cairo_image_surface_get_stride(base);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    // The tint's alpha is left out here; callers apply it when they paint. Because the channels
    // can only shrink while the pixel's alpha stays, the result remains valid premultiplied
    // colour.
    uint32_t tr = to8(tint.r), tg = to8(tint.g), tb = to8(tint.b);
    const uint8_t* src = cairo_image_surface_get_data(base);
    uint8_t* dst = cairo_image_surface_get_data(s);
    int dstride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* in = reinterpret_cast<const uint32_t*>(src + size_t(y) * stride);
        auto* out = reinterpret_cast<uint32_t*>(dst + size_t(y) * dstride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = in[x];
            // The weights 77, 150 and 29 add up to 256, so the shift by 8 keeps white at 255. As
            // no premultiplied channel exceeds its alpha, the grey doesn't either.
            if (grey) {
                // Rec. 601 luma of the premultiplied channels: a premultiplied grey.
                uint32_t l =
                    (((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8;
                p = (p & 0xFF000000u) | (l << 16) | (l << 8) | l;
            }
            uint32_t r = (((p >> 16) & 255) * tr + 127) / 255,
                     g = (((p >> 8) & 255) * tg + 127) / 255, b = ((p & 255) * tb + 127) / 255;
            out[x] = (p & 0xFF000000u) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// ---- text layouts ------------------------------------------------------------

struct TextEntry {
    // Spells out what the surfaces were drawn from. The cache is indexed by the text's instance
    // id, so a text has one entry, and a differing key means it must be drawn again.
    std::string key;
    cairo_surface_t* surface = nullptr;
    // For the layout check's passes (made on demand): the shadow or outline alone, and the
    // glyphs alone as a hard-edged mask.
    bool hasExtras = false;
    // Stays null for a text without an enabled shadow or outline, even when hasExtras is true.
    cairo_surface_t* effects = nullptr;
    cairo_surface_t* glyphMask = nullptr;
    // The glyphs' core: the pixels the glyphs cover (nearly) whole, which show the text's own
    // colour; the smoothed edges between them and the background are left out.
    cairo_surface_t* coreMask = nullptr;
    // The glyphs' bounds relative to the rect's top-left, and the font size drawn (scaled pixels).
    double inkX0 = 0, inkY0 = 0, inkX1 = 0, inkY1 = 0;
    // The size after best fit has shrunk it, not the size the text asked for.
    double fontPx = 0;
    double offsetX = 0,
           offsetY = 0;  // surface origin relative to the rect's top-left, in scaled pixels
    double scale = 1;
    double caretX = 0, caretY = 0,
           caretH = 0;  // end-of-text caret, scaled pixels from the rect's top-left
    long lastUsed = 0;
    void release() {
        // Pointers are reset after the destroy, so release can run twice. The key is kept, which
        // is why textEntry also tests surface before it accepts an entry.
        for (cairo_surface_t** s : {&surface, &effects, &glyphMask, &coreMask}) {
            if (*s) cairo_surface_destroy(*s);
            *s = nullptr;
        }
        hasExtras = false;
    }
};

// The disabled look of every control: each graphic of it (and of everything inside it) drawn
// without colour and faded. Controls never paint a greyed look of their own.
constexpr float kDisabledAlpha = 0.5f;
Color greyed(Color c) {
    // Weighs the channels by brightness and keeps alpha: pure red becomes a grey of 0.299. The
    // fading is separate, through kDisabledAlpha.
    const float l = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    return {l, l, l, c.a};
}

// Coverage (of 255) from which a glyph pixel counts as the glyph's core.
constexpr int kCoreCoverage = 230;

// A text's colour in the layout check's probe pass: distinct per text, never black.
uint32_t probeColorOf(uint64_t id) {
    // The multiplication spreads neighbouring ids over the 24 colour bits. The four values
    // 0x000000, 0x000001, 0x000100 and 0x000101 are replaced below, since one of each pair is
    // black or would turn black in the core colour.
    uint32_t c = uint32_t((id * 2654435761u) ^ (id >> 24)) & 0xFFFFFFu;
    // Neither it nor its core colour (the low bits of green and blue flipped) is black.
    return (c & ~0x000101u) == 0 ? 0x010203u : c;
}

// Something the world pass draws, in sorting order.
struct WorldItem {
    // Camera canvases share the list with sprites, lines and particles so that one sort puts them
    // in front of or behind each other. They store the parent's matrix because drawUi multiplies
    // in the root's own local matrix itself.
    enum Kind { Sprite, Line, Particles, CameraCanvas } kind;
    int order;
    engine::Component* component;
    GameObject* object;
    glm::mat4 world;  // the object's local-to-world (for canvases: the parent's)
};

struct CanvasItem {
    int order;
    GameObject* root;
    glm::mat4 parentWorld;
};

// Where a pass draws: the cairo context and the world → device mapping.
struct View {
    // Lets the same drawing code serve the screen and a camera's texture. For world renderers
    // inside a canvas, drawUi passes a copy whose worldToDevice is canvasToDevice.
    cairo_t* cr;
    cairo_matrix_t worldToDevice;
    cairo_matrix_t canvasToDevice;
    Box bounds;
};

}  // namespace

struct Renderer::Impl {
    int width, height;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    PangoFontMap* fontMap = nullptr;
    PangoContext* pango = nullptr;
    std::set<std::string> knownFamilies;
    // Names are kept here as the texts wrote them, while knownFamilies is lower case. A name in
    // this set has had its one chance to be logged as missing.
    std::set<std::string> checkedFamilies;
    // Keyed by address without ownership; spriteSurface checks that the address still belongs to
    // the same texture.
    std::unordered_map<const engine::Texture2D*, TextureEntry> textures;
    std::unordered_map<uint64_t, TextEntry> texts;
    struct TargetSurface {
        cairo_surface_t* surface = nullptr;
        int w = 0, h = 0;
    };
    std::unordered_map<const engine::Camera*, TargetSurface> targets;
    long frame = 0;
    Stats stats;

    // Per-frame state.
    std::vector<WorldItem> worldItems;
    std::vector<CanvasItem> overlays;
    // The objects that clip as a scroll view's viewport, and their scroll view.
    std::unordered_map<const GameObject*, const engine::ScrollRect*> clipObjects;
    // Filled for the whole tree before drawing starts, so a control can tint a graphic that lies
    // anywhere in the tree, even one drawn before it.
    std::unordered_map<const engine::Graphic*, Color> tints;
    // Compared by address to find the text that gets the caret.
    const engine::Text* caretText = nullptr;
    bool caretVisible = false;
    TextPass pass = TextPass::Normal;
    std::vector<TextRecord> textRecords;
    std::vector<DisabledRecord> disabledRecords;
    Box maskClip;         // the RectMask2D clips around what is drawn (scroll viewports excluded)
    Box scrollClip;       // the viewports of the scroll views around what is drawn
    int scrollDepth = 0;  // scroll views (that can scroll) around what is drawn
    // A counter and not a flag, because a disabled control can contain another: the grey look
    // lasts until the outermost one is left.
    int disabledDepth = 0;

    Impl(int w, int h) : width(w), height(h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        fontMap = pango_cairo_font_map_new();
        pango = pango_font_map_create_context(fontMap);
        // At 72 dots per inch a point equals a pixel, so the sizes layoutFor sets are pixels.
        pango_cairo_context_set_resolution(pango, 72);
        cairo_font_options_t* fo = cairo_font_options_create();
        cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_SLIGHT);
        // Unhinted metrics keep glyph advances fractional, so a line's width follows the scale
        // closely instead of jumping with rounded advances.
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(pango, fo);
        cairo_font_options_destroy(fo);
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(fontMap, &families, &n);
        for (int i = 0; i < n; ++i) {
            std::string name = pango_font_family_get_name(families[i]);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            knownFamilies.insert(name);
        }
        // The caller owns this array, but the families in it belong to the font map.
        g_free(families);
        if (!knownFamilies.count("dejavu sans"))
            engine::logWarning(
                "renderer: font \"DejaVu Sans\" not found (install fonts-dejavu-core); using a "
                "fallback font");
    }

    ~Impl() {
        for (auto& [k, e] : textures) e.release();
        for (auto& [k, e] : texts) e.release();
        for (auto& [k, t] : targets)
            if (t.surface) cairo_surface_destroy(t.surface);
        g_object_unref(pango);
        g_object_unref(fontMap);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // ---- caches

    cairo_surface_t* spriteSurface(const std::shared_ptr<engine::Texture2D>& tex, Color tint,
                                   bool grey = false) {
        // The returned surface belongs to the cache. A later call can destroy it, through a new
        // revision or a full tint table, so callers paint with it before they ask for another.
        auto& e = textures[tex.get()];
        // The base is rebuilt for three reasons: the address now belongs to a different texture,
        // the pixels have a new revision (renderToTexture raises it), or nothing has been
        // converted yet.
        if (e.texture.lock() != tex || e.revision != tex->revision || !e.base) {
            e.release();
            e.texture = tex;
            e.revision = tex->revision;
            e.base = surfaceFromTexture(*tex);
        }
        e.lastUsed = frame;
        // The tint fills the low 24 bits and the grey look sets bit 24, so a white tint in grey
        // differs from 0xFFFFFF, which stands for the untouched base. Alpha is not part of the
        // key: a fading image reuses its surface.
        uint32_t key = (uint32_t(to8(tint.r)) << 16) | (uint32_t(to8(tint.g)) << 8) | to8(tint.b) |
                       (grey ? 1u << 24 : 0u);
        if (key == 0xFFFFFF) return e.base;
        auto it = e.tinted.find(key);
        if (it != e.tinted.end()) return it->second;
        // At eight tints the table is emptied before the next is added, so a colour that changes
        // from frame to frame can't grow it without limit.
        if (e.tinted.size() >= 8) {
            for (auto& [k, s] : e.tinted) cairo_surface_destroy(s);
            e.tinted.clear();
        }
        return e.tinted[key] = tintSurface(e.base, tint, grey);
    }

    void sweepCaches() {
        // Sweeps on each 60th render, so an unused entry lasts 121 to 180 renders: last used in
        // 10, it survives the sweep at 120 (110 old) and goes at 180 (170 old).
        if (frame % 60 != 0) return;
        for (auto it = textures.begin(); it != textures.end();) {
            // A texture that no longer exists goes at the next sweep, whatever its age. The
            // surfaces are released first, as erase would only drop the pointers.
            if (frame - it->second.lastUsed > kCacheFrames || it->second.texture.expired()) {
                it->second.release();
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = texts.begin(); it != texts.end();) {
            if (frame - it->second.lastUsed > kCacheFrames) {
                it->second.release();
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }

    void checkFamily(const std::string& family) {
        if (checkedFamilies.count(family)) return;
        // Marked before the lookup, so a missing font is logged once and not at each layout.
        checkedFamilies.insert(family);
        std::string lowerName = family;
        std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(), ::tolower);
        if (!knownFamilies.count(lowerName))
            engine::logWarning("renderer: font \"" + family +
                               "\" not found; using a fallback font");
    }

    // ---- frame

    void render(TextPass p) {
        // Counts passes, not game frames: a layout check adds three. The lists are emptied here
        // and not at the end, so that lastTexts, lastDisabled and lastStats can be read until the
        // next render.
        ++frame;
        pass = p;
        textRecords.clear();
        disabledRecords.clear();
        disabledDepth = 0;
        stats = {};
        worldItems.clear();
        overlays.clear();
        clipObjects.clear();
        tints.clear();
        caretText = nullptr;

        cairo_identity_matrix(cr);
        cairo_reset_clip(cr);
        // Without an engine there is no tree to walk; the frame is a plain dark background,
        // flushed so that its pixels can be read.
        if (!engine::Engine::exists()) {
            clear(cr, engine::Color::rgba8(20, 24, 48));
            cairo_surface_flush(surface);
            return;
        }
        auto& eng = engine::Engine::current();
        if (eng.hasService<engine::UiInput>())
            if (auto* f = eng.service<engine::UiInput>().focused(); f && f->textComponent) {
                caretText = f->textComponent.get();
                // Shown in the first half of each second: an unscaledTime of 3.2 leaves 0.2 and
                // shows the caret, 3.7 hides it.
                caretVisible = std::fmod(eng.time().unscaledTime, 1.0) < 0.5;
            }

        // The whole tree is collected before a single object is drawn, since tints and viewports
        // found late in the walk affect graphics found early.
        for (GameObject* root : engine::rootObjects()) collect(*root, glm::mat4(1), false);
        // Stable, so that items of equal order keep the tree's order: a parent before its
        // children, and siblings as listed.
        std::stable_sort(worldItems.begin(), worldItems.end(),
                         [](const WorldItem& a, const WorldItem& b) { return a.order < b.order; });
        std::stable_sort(
            overlays.begin(), overlays.end(),
            [](const CanvasItem& a, const CanvasItem& b) { return a.order < b.order; });

        // Cameras that draw into textures first, so raw images show this frame's picture.
        engine::Camera* screenCamera = nullptr;
        for (engine::Camera* cam : engine::findObjectsOfType<engine::Camera>()) {
            if (!cam->isActiveAndEnabled()) continue;
            if (cam->targetTexture) renderToTexture(*cam);
        }
        // The main camera shows the screen unless it draws into a texture; then the first active
        // camera without a target takes its place.
        if (auto* m = engine::Camera::main(); m && !m->targetTexture) screenCamera = m;
        if (!screenCamera)
            for (engine::Camera* cam : engine::findObjectsOfType<engine::Camera>())
                if (cam->isActiveAndEnabled() && !cam->targetTexture) {
                    screenCamera = cam;
                    break;
                }
        // With no main camera the world is still drawn, through the default view of worldToCanvas.
        // It is left out when a main camera exists but no camera draws to the screen.
        bool anyCamera = engine::Camera::main() != nullptr;

        View view = screenView(screenCamera);
        clear(cr, screenCamera ? screenCamera->backgroundColor : engine::Color::rgba8(20, 24, 48));
        // With only texture cameras the world reaches the screen through raw images.
        bool drawWorld = screenCamera || !anyCamera;
        for (auto& item : worldItems) {
            if (item.kind == WorldItem::CameraCanvas)
                drawCanvas(*item.object, item.world, view);
            else if (drawWorld)
                drawWorldItem(item, view);
        }
        // Overlays come after the world list whatever their numbers: an overlay of order -5 still
        // covers a sprite of order 100.
        for (auto& c : overlays) drawCanvas(*c.root, c.parentWorld, view);
        cairo_surface_flush(surface);
        sweepCaches();
    }

    static void clear(cairo_t* c, Color bg) {
        cairo_save(c);
        cairo_identity_matrix(c);
        // SOURCE replaces what was there instead of blending over it, and the alpha of 1 makes the
        // background opaque whatever the colour's own alpha is.
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(c, bg.r, bg.g, bg.b, 1);
        cairo_paint(c);
        cairo_restore(c);
    }

    cairo_matrix_t canvasToDevice(int w, int h) const {
        cairo_matrix_t m;
        // Canvas y points up and image rows run down, hence the negative y scale and the shift by
        // h. On a 480 x 800 image, canvas point (10, 790) lands on (10, 10).
        cairo_matrix_init(&m, w / kCanvasW, 0, 0, -h / kCanvasH, 0, h);
        return m;
    }

    // World → canvas pixels for a camera (a default 100 px per unit view at the origin without
    // one).
    static cairo_matrix_t worldToCanvas(const engine::Camera* cam, int pixelW, int pixelH) {
        // size is half the height the view shows, in world units. The default of 4 on an 800 pixel
        // high canvas gives 800 / 8 = 100 pixels per unit.
        double size = 4, cx = 0, cy = 0;
        if (cam) {
            glm::vec3 p = const_cast<engine::Camera*>(cam)->transform().position();
            cx = p.x;
            cy = p.y;
            // A perspective camera is flattened to its scale at the plane z = 0: half the field of
            // view is fieldOfView * pi / 360, so 60 degrees at z = -10 shows tan(30) * 10 = 5.77
            // units above the centre.
            size = cam->orthographic ? cam->orthographicSize
                                     : std::tan(cam->fieldOfView * M_PI / 360.0) *
                                           std::max(0.01, double(std::abs(p.z)));
            // k divides by size, so a zero or negative one falls back to the default.
            if (size <= 0) size = 4;
        }
        double k = pixelH / (2 * size);
        cairo_matrix_t m;
        // Puts the camera's position in the middle of the picture.
        cairo_matrix_init(&m, k, 0, 0, k, pixelW / 2.0 - cx * k, pixelH / 2.0 - cy * k);
        return m;
    }

    View screenView(const engine::Camera* cam) {
        View v;
        v.cr = cr;
        v.canvasToDevice = canvasToDevice(width, height);
        // The world goes to canvas pixels first and to the device second, so sprites and canvases
        // keep their relative places at whatever size the image has.
        v.worldToDevice = then(worldToCanvas(cam, int(kCanvasW), int(kCanvasH)), v.canvasToDevice);
        v.bounds = {0, 0, double(width), double(height)};
        return v;
    }

    void renderToTexture(engine::Camera& cam) {
        // Draws the world items for one camera and copies the result into its texture. It relies
        // on worldItems being collected and sorted already.
        auto& rt = *cam.targetTexture;
        int w = std::max(1, rt.width()), h = std::max(1, rt.height());
        auto& t = targets[&cam];
        // The surface is kept per camera between frames and made anew only when the target's size
        // changes.
        if (!t.surface || t.w != w || t.h != h) {
            if (t.surface) cairo_surface_destroy(t.surface);
            t.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            t.w = w;
            t.h = h;
        }
        cairo_t* c = cairo_create(t.surface);
        clear(c, cam.backgroundColor);
        View v;
        v.cr = c;
        cairo_matrix_t flip;
        // The world is scaled straight to the target's pixels here, without the detour through the
        // canvas, so just the y axis has to be turned.
        cairo_matrix_init(&flip, 1, 0, 0, -1, 0, h);
        v.worldToDevice = then(worldToCanvas(&cam, w, h), flip);
        v.canvasToDevice = canvasToDevice(w, h);
        v.bounds = {0, 0, double(w), double(h)};
        for (auto& item : worldItems)
            if (item.kind != WorldItem::CameraCanvas) drawWorldItem(item, v);
        cairo_destroy(c);
        cairo_surface_flush(t.surface);
        const uint8_t* src = cairo_image_surface_get_data(t.surface);
        int stride = cairo_image_surface_get_stride(t.surface);
        auto& px = rt.pixels();
        px.resize(size_t(rt.width()) * rt.height() * 4);
        for (int y = 0; y < rt.height(); ++y) {
            auto* row = reinterpret_cast<const uint32_t*>(src + size_t(y) * stride);
            for (int x = 0; x < rt.width(); ++x) {
                uint32_t p = row[x];
                uint32_t a = p >> 24;
                uint8_t* d = &px[(size_t(y) * rt.width() + x) * 4];
                // Transparent pixels are written as zeros, since the next step divides by alpha.
                if (a == 0) {
                    d[0] = d[1] = d[2] = d[3] = 0;
                    continue;
                }
                // Undoes the premultiplication with rounding: 100 at alpha 128 gives (25500 + 64)
                // / 128 = 199. The limit of 255 guards a channel that came out above its alpha.
                d[0] = uint8_t(std::min(255u, (((p >> 16) & 255) * 255 + a / 2) / a));
                d[1] = uint8_t(std::min(255u, (((p >> 8) & 255) * 255 + a / 2) / a));
                d[2] = uint8_t(std::min(255u, ((p & 255) * 255 + a / 2) / a));
                d[3] = uint8_t(a);
            }
        }
        // Makes spriteSurface convert the texture again; without it raw images would keep showing
        // an earlier picture.
        ++rt.revision;
    }

    // ---- collecting

    void collect(GameObject& g, const glm::mat4& parentWorld, bool inCanvas) {
        // An inactive or dying object drops its whole subtree. drawUi makes the same test, so the
        // two walks agree on what is shown.
        if (!g.activeSelf() || g.isDestroying()) return;
        auto& t = g.transform();
        glm::mat4 world = parentWorld * t.localMatrix();
        for (auto& c : g.components()) {
            if (c->isDestroying()) continue;
            engine::Component* p = c.get();
            // Selectables and scroll views are taken before the test of enabled() below, so they
            // register their tint or clip object even when the component is switched off.
            if (auto* sel = dynamic_cast<engine::Selectable*>(p)) {
                const engine::Graphic* target = sel->targetGraphic.get();
                // Without a named target the tint goes to an image on the control's own object,
                // and if there is none, nowhere.
                if (!target) target = g.getComponent<engine::Image>();
                if (target) tints[target] = sel->stateColor();
                continue;
            }
            if (auto* sr = dynamic_cast<engine::ScrollRect*>(p)) {
                GameObject* vp = sr->viewport.get();
                // Without a viewport the scroll view's own object clips. emplace keeps the first
                // scroll view when two share a viewport.
                clipObjects.emplace(vp ? vp : &g, sr);
                continue;
            }
            if (!c->enabled()) continue;
            // Only the outermost canvas gets an entry. One nested in it is drawn inline by drawUi,
            // and its own sortingOrder has no effect.
            if (auto* canvas = dynamic_cast<engine::Canvas*>(p); canvas && !inCanvas) {
                if (canvas->renderMode == engine::Canvas::RenderMode::ScreenSpaceCamera)
                    worldItems.push_back(
                        {WorldItem::CameraCanvas, canvas->sortingOrder, canvas, &g, parentWorld});
                else
                    overlays.push_back({canvas->sortingOrder, &g, parentWorld});
                // inCanvas is this call's own copy, so the change reaches the object's later
                // components and its children but not its siblings.
                inCanvas = true;
                continue;
            }
            if (t.isRect()) continue;  // UI renderers draw inline with their canvas
            if (auto* s = dynamic_cast<engine::SpriteRenderer*>(p))
                worldItems.push_back({WorldItem::Sprite, s->sortingOrder, s, &g, world});
            else if (auto* l = dynamic_cast<engine::LineRenderer*>(p))
                worldItems.push_back({WorldItem::Line, l->sortingOrder, l, &g, world});
            else if (auto* ps = dynamic_cast<engine::ParticleSystem*>(p))
                worldItems.push_back({WorldItem::Particles, ps->sortingOrder, ps, &g, world});
        }
        if (t.isRect() && !inCanvas) {
            // A UI tree without a Canvas component draws as an overlay canvas.
            overlays.push_back({0, &g, parentWorld});
            inCanvas = true;
        }
        for (auto& ch : g.children()) collect(*ch, world, inCanvas);
    }

    // ---- canvases

    void drawCanvas(GameObject& root, const glm::mat4& parentWorld, const View& v) {
        maskClip = v.bounds;
        scrollClip = v.bounds;
        scrollDepth = 0;
        // The root starts fully opaque and clipped to the target alone.
        drawUi(root, parentWorld, 1.f, v.bounds, v);
    }

    // The control on this object drawn disabled (not interactable), if any.
    static const engine::Selectable* disabledControl(GameObject& g) {
        for (auto* sel : g.getComponents<engine::Selectable>())
            if (sel->enabled() && !sel->isInteractable()) return sel;
        return nullptr;
    }

    void drawUi(GameObject& g, const glm::mat4& parentWorld, float alpha, Box clip, const View& v) {
        // Draws the object's own components, then its children over them. alpha and clip travel
        // down by value, while maskClip, scrollClip and scrollDepth are members that this call has
        // to put back itself.
        if (!g.activeSelf() || g.isDestroying()) return;
        auto& t = g.transform();
        glm::mat4 world = parentWorld * t.localMatrix();
        if (auto* cg = g.getComponent<engine::CanvasGroup>())
            alpha *= std::clamp(cg->alpha, 0.f, 1.f);
        // 0.002 is about half of one 8-bit step, so the subtree would leave no trace. Returning
        // before the record below also means that a control faded out this way is not listed as
        // disabled.
        if (alpha <= 0.002f) return;
        cairo_matrix_t m = then(affine(world), v.canvasToDevice);
        Rect r = t.rect();
        const engine::Selectable* off = disabledControl(g);
        size_t disabledIndex = disabledRecords.size();
        if (off) {
            disabledRecords.push_back({off, 0});
            ++disabledDepth;
        }
        // Counts what the disabled look covered once the subtree is drawn (early returns too).
        struct Finish {
            Impl& self;
            const engine::Selectable* off;
            // An index and not a reference: disabled controls nested in this one append to the
            // vector and can move its storage.
            size_t index;
            int before;
            ~Finish() {
                if (!off) return;
                --self.disabledDepth;
                // The difference counts what this subtree drew: 12 graphics before and 15 after
                // give 3. A count of 0 tells the layout check that nothing shows the disabled
                // look.
                self.disabledRecords[index].graphics = self.stats.graphics - before;
            }
        } finish{*this, off, disabledIndex, stats.graphics};
        for (auto& c : g.components()) {
            if (c->isDestroying() || !c->enabled()) continue;
            engine::Component* p = c.get();
            if (auto* img = dynamic_cast<engine::Image*>(p))
                drawImage(*img, m, r, alpha, clip, v);
            else if (auto* raw = dynamic_cast<engine::RawImage*>(p))
                drawRawImage(*raw, m, r, alpha, clip, v);
            else if (auto* txt = dynamic_cast<engine::Text*>(p))
                drawText(*txt, m, r, alpha, clip, v);
            else if (t.isRect()) {
                // World renderers on UI objects were passed over by collect. They are drawn here,
                // between the UI graphics, to keep their place in the tree's order, and in canvas
                // pixels instead of world units.
                if (dynamic_cast<engine::SpriteRenderer*>(p) ||
                    dynamic_cast<engine::LineRenderer*>(p) ||
                    dynamic_cast<engine::ParticleSystem*>(p)) {
                    WorldItem item{WorldItem::Sprite, 0, p, &g, world};
                    if (dynamic_cast<engine::LineRenderer*>(p)) item.kind = WorldItem::Line;
                    if (dynamic_cast<engine::ParticleSystem*>(p)) item.kind = WorldItem::Particles;
                    View cv = v;
                    cv.worldToDevice = v.canvasToDevice;
                    drawWorldItem(item, cv, true, alpha);
                }
            }
        }
        const auto viewport = t.isRect() ? clipObjects.find(&g) : clipObjects.end();
        const bool isViewport = viewport != clipObjects.end();
        bool clips = t.isRect() && (g.getComponent<engine::RectMask2D>() || isViewport);
        // A view whose content fits cannot scroll what it cuts into sight: it is a mask.
        const bool scrolls = isViewport && canScroll(*viewport->second, r);
        Box outerMask = maskClip, outerScroll = scrollClip;
        const int outerScrollDepth = scrollDepth;
        // The object's own graphics are already painted, so its clip cuts its children and not
        // itself.
        if (clips) {
            clip = clip.intersect(deviceBox(m, r));
            // Nothing has been saved or changed in the shared state yet, so this return needs no
            // clean-up.
            if (clip.empty()) return;
            if (scrolls) {
                scrollClip = scrollClip.intersect(deviceBox(m, r));
                ++scrollDepth;
            } else {
                maskClip = maskClip.intersect(deviceBox(m, r));
            }
            cairo_save(v.cr);
            cairo_set_matrix(v.cr, &m);
            // The path clips the exact rectangle, rotated if the object is. The boxes computed
            // above are bounds only, used for culling and for the text records.
            cairo_rectangle(v.cr, r.x, r.y, r.width, r.height);
            cairo_clip(v.cr);
        }
        for (auto& ch : g.children()) drawUi(*ch, world, alpha, clip, v);
        if (clips) {
            // Must mirror the block above, or siblings drawn later would inherit this clip and be
            // recorded as part of the scroll view.
            cairo_restore(v.cr);
            maskClip = outerMask;
            scrollClip = outerScroll;
            scrollDepth = outerScrollDepth;
        }
    }

    // The scroll view's content is larger than its view (rect) along an axis it scrolls.
    static bool canScroll(const engine::ScrollRect& sr, const Rect& view) {
        const GameObject* content = sr.content.get();
        // Without a content rectangle there is nothing to scroll, so the view counts as a plain
        // mask.
        if (!content || !content->transform().isRect()) return false;
        const Rect c = content->transform().rect();
        // Half a unit of leeway keeps rounding from counting as overflow: content 400.3 high in a
        // view of 400 doesn't scroll. The two sizes are local and ignore scaling.
        return (sr.vertical && c.height > view.height + 0.5f) ||
               (sr.horizontal && c.width > view.width + 0.5f);
    }

    Color tintFor(const engine::Graphic& gr) const {
        auto it = tints.find(&gr);
        // White leaves the graphic's own colour unchanged when no control targets it.
        return it == tints.end() ? Color::white() : it->second;
    }

    bool visible(const cairo_matrix_t& m, const Rect& r, const Box& clip) {
        // An empty rectangle is refused silently; only one that lies outside the clip adds to
        // stats.skipped.
        if (r.width <= 0 || r.height <= 0) return false;
        if (deviceBox(m, r).intersect(clip).empty()) {
            ++stats.skipped;
            return false;
        }
        return true;
    }

    static void setSourceColor(cairo_t* c, Color col, double alpha) {
        cairo_set_source_rgba(c, col.r, col.g, col.b, col.a * alpha);
    }

    // The part of the rect a Filled image shows, as a clip.
    static void clipFill(cairo_t* c, const engine::Image& img, const Rect& r) {
        // An amount of 0 gives an empty clip, so nothing shows. A width of 200 filled to 0.25
        // horizontally shows 50, from the left edge, or from the right when fillOrigin is 1.
        float f = std::clamp(img.fillAmount, 0.f, 1.f);
        switch (img.fillMethod) {
            case engine::FillMethod::Horizontal: {
                double w = r.width * f;
                cairo_rectangle(c, img.fillOrigin == 1 ? r.xMax() - w : r.x, r.y, w, r.height);
                break;
            }
            case engine::FillMethod::Vertical: {
                double h = r.height * f;
                // y points up here, so r.y is the bottom edge and the default origin fills
                // upwards.
                cairo_rectangle(c, r.x, img.fillOrigin == 1 ? r.yMax() - h : r.y, r.width, h);
                break;
            }
            case engine::FillMethod::Radial360: {
                if (f >= 1) {
                    cairo_rectangle(c, r.x, r.y, r.width, r.height);
                    break;
                }
                // Origins: bottom, right, top, left; y points up in this space.
                static constexpr double starts[] = {-M_PI / 2, 0, M_PI / 2, M_PI};
                double start = starts[std::clamp(img.fillOrigin, 0, 3)];
                double sweep = f * 2 * M_PI;
                glm::vec2 ctr = r.center();
                // The full diagonal as radius takes the wedge past the corners at whatever angle
                // it ends; the painting itself stays inside the rectangle.
                double rad = std::hypot(r.width, r.height);
                cairo_move_to(c, ctr.x, ctr.y);
                // With y up, angles grow counterclockwise, so clockwise filling subtracts. Origin
                // 2 starts at the top, and an amount of 0.25 then sweeps from 90 to 0 degrees, the
                // top right quarter.
                if (img.fillClockwise)
                    cairo_arc_negative(c, ctr.x, ctr.y, rad, start, start - sweep);
                else
                    cairo_arc(c, ctr.x, ctr.y, rad, start, start + sweep);
                cairo_close_path(c);
                break;
            }
        }
        // Stays in force until the caller's cairo_restore.
        cairo_clip(c);
    }

    // Paints `src` (pixels, top-left origin) of a surface into `dst` (local, y up).
    static void paintRegion(cairo_t* c, cairo_surface_t* s, const Rect& src, const Rect& dst,
                            double alpha, cairo_filter_t filter, bool flipX = false,
                            bool flipY = false) {
        // Empty regions end here, which drawSprite relies on when a slice has no width or height.
        if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return;
        cairo_save(c);
        // The source maps the region onto dst; filling dst's rectangle with it
        // avoids building a clip mask, which costs more than the drawing itself.
        cairo_matrix_t m;
        cairo_get_matrix(c, &m);
        // The origin moves to the top-left corner of dst and y is turned over, because texture
        // rows run down while y points up. A flip starts from the opposite edge and reverses that
        // axis.
        cairo_translate(c, flipX ? dst.xMax() : dst.x, flipY ? dst.y : dst.yMax());
        cairo_scale(c, (flipX ? -1 : 1) * dst.width / src.width,
                    (flipY ? 1 : -1) * dst.height / src.height);
        cairo_set_source_surface(c, s, -src.x, -src.y);
        cairo_pattern_t* pat = cairo_get_source(c);
        cairo_pattern_set_filter(pat, filter);
        // Repeats the surface's edge pixels, so that smoothing at the border doesn't mix in
        // transparency.
        cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
        // Cairo fixes a source to the matrix in force when it was set. Going back to the local
        // matrix therefore leaves the picture in place and lets the rectangle be given in local
        // units.
        cairo_set_matrix(c, &m);
        cairo_rectangle(c, dst.x, dst.y, dst.width, dst.height);
        if (alpha >= 0.999) {
            cairo_fill(c);
        } else {
            // cairo_fill takes no extra alpha, so a faded picture is clipped to the rectangle and
            // painted through it.
            cairo_clip(c);
            cairo_paint_with_alpha(c, alpha);
        }
        cairo_restore(c);
    }

    void drawSprite(cairo_t* c, const engine::Sprite& sp, cairo_surface_t* s, Rect dst,
                    double alpha, engine::ImageType type, double deviceScale) {
        Rect src = sp.rect();
        glm::vec4 b = sp.border;  // left, bottom, right, top
        bool sliced =
            type == engine::ImageType::Sliced && (b.x > 0 || b.y > 0 || b.z > 0 || b.w > 0);
        cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
        // Without a border there are no margins to keep, and the whole picture is stretched over
        // dst.
        if (!sliced) {
            paintRegion(c, s, src, dst, alpha, filter);
            return;
        }
        // Margins keep their pixel size on the canvas, shrunk when the rect is too small.
        double l = b.x, rgt = b.z, top = b.w, bot = b.y;
        // Margins of 20 + 20 in a width of 30 give kx = 30 / 40 = 0.75: they shrink to 15 each and
        // the middle column vanishes. The inner max avoids dividing by zero when an axis has no
        // margins.
        double kx = std::min(1.0, dst.width / std::max(1.0, l + rgt)),
               ky = std::min(1.0, dst.height / std::max(1.0, top + bot));
        double dl = l * kx, dr = rgt * kx, dt = top * ky, db = bot * ky;
        // Four cut positions per axis make nine patches. The y arrays for texture and target both
        // list their cuts from the top down, so index j names the same row in both.
        double sx[4] = {src.x, src.x + l, src.xMax() - rgt, src.xMax()};
        double sy[4] = {src.y, src.y + top, src.yMax() - bot,
                        src.yMax()};  // top-down in the texture
        double dx[4] = {dst.x, dst.x + dl, dst.xMax() - dr, dst.xMax()};
        double dy[4] = {dst.yMax(), dst.yMax() - dt, dst.y + db, dst.y};  // top-down in y-up space
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                Rect sr{float(sx[i]), float(sy[j]), float(sx[i + 1] - sx[i]),
                        float(sy[j + 1] - sy[j])};
                // dy falls as j grows, so the patch's lower edge is dy[j + 1].
                Rect dr2{float(dx[i]), float(dy[j + 1]), float(dx[i + 1] - dx[i]),
                         float(dy[j] - dy[j + 1])};
                paintRegion(c, s, sr, dr2, alpha, filter);
            }
        (void)deviceScale;
    }

    void drawImage(const engine::Image& img, const cairo_matrix_t& m, Rect r, float alpha,
                   const Box& clip, const View& v) {
        const bool off = disabledDepth > 0;
        Color col = img.color * tintFor(img);
        // Grey is applied after the state tint, so neither the image's colour nor the tint's
        // survives. Passing off to spriteSurface takes the colour out of the picture too.
        if (off) {
            col = greyed(col);
            alpha *= kDisabledAlpha;
        }
        double a = col.a * alpha;
        if (a <= 0.002 || !visible(m, r, clip)) return;
        ++stats.graphics;
        cairo_t* c = v.cr;
        cairo_save(c);
        cairo_set_matrix(c, &m);
        if (img.type == engine::ImageType::Filled) clipFill(c, img, r);
        const engine::Sprite* sp = img.sprite.get();
        // An image without a picture is a flat panel; cornerRadius has an effect only here.
        if (!sp || !sp->texture()) {
            roundedRect(c, r.x, r.y, r.width, r.height, img.cornerRadius);
            // setSourceColor multiplies by the colour's own alpha, so it is given alpha and not a,
            // which already contains it.
            setSourceColor(c, col, alpha);
            cairo_fill(c);
            cairo_restore(c);
            return;
        }
        Rect dst = r;
        if (img.preserveAspect && sp->rect().width > 0 && sp->rect().height > 0) {
            // The smaller ratio fits the picture inside and the rest is shared equally: a 100 x 50
            // sprite in a 200 x 200 rect gets k = 2 and sits 50 above the bottom edge.
            double k = std::min(r.width / sp->rect().width, r.height / sp->rect().height);
            float w = float(sp->rect().width * k), h = float(sp->rect().height * k);
            dst = {r.x + (r.width - w) / 2, r.y + (r.height - h) / 2, w, h};
        }
        cairo_surface_t* s = spriteSurface(sp->texture(), col, off);
        drawSprite(c, *sp, s, dst, a, img.type, matrixScale(m));
        cairo_restore(c);
    }

    void drawRawImage(const engine::RawImage& raw, const cairo_matrix_t& m, Rect r, float alpha,
                      const Box& clip, const View& v) {
        const bool off = disabledDepth > 0;
        Color col = raw.color * tintFor(raw);
        if (off) {
            col = greyed(col);
            alpha *= kDisabledAlpha;
        }
        double a = col.a * alpha;
        if (a <= 0.002 || !visible(m, r, clip)) return;
        ++stats.graphics;
        cairo_t* c = v.cr;
        cairo_save(c);
        cairo_set_matrix(c, &m);
        // With no picture to show, the rectangle is filled with the colour alone.
        if (!raw.texture || raw.texture->width() <= 0) {
            cairo_rectangle(c, r.x, r.y, r.width, r.height);
            setSourceColor(c, col, alpha);
            cairo_fill(c);
            cairo_restore(c);
            return;
        }
        // The upper half of a texture 100 high has y = 0.5 and height = 0.5, which turns into (1 -
        // 0.5 - 0.5) * 100 = row 0, for 50 rows.
        const auto& tex = *raw.texture;
        // uv has its origin at the bottom-left; texture rows run top first.
        Rect src{raw.uvRect.x * tex.width(), (1 - raw.uvRect.y - raw.uvRect.height) * tex.height(),
                 raw.uvRect.width * tex.width(), raw.uvRect.height * tex.height()};
        auto* rt = dynamic_cast<const engine::RenderTexture*>(raw.texture.get());
        cairo_filter_t filter =
            rt && rt->pointFilter ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
        paintRegion(c, spriteSurface(raw.texture, col, off), src, r, a, filter);
        cairo_restore(c);
    }

    // ---- text

    static PangoAlignment pangoAlign(engine::TextAnchor a) {
        switch (a) {
            case engine::TextAnchor::UpperLeft:
            case engine::TextAnchor::MiddleLeft:
            case engine::TextAnchor::LowerLeft:
                return PANGO_ALIGN_LEFT;
            case engine::TextAnchor::UpperRight:
            case engine::TextAnchor::MiddleRight:
            case engine::TextAnchor::LowerRight:
                return PANGO_ALIGN_RIGHT;
            default:
                return PANGO_ALIGN_CENTER;
        }
    }
    static int verticalOf(engine::TextAnchor a) {
        // Depends on TextAnchor numbering its values row by row, three to a row: 7 / 3 = 2, lower.
        return int(a) / 3;
    }  // 0 upper, 1 middle, 2 lower

    PangoLayout* layoutFor(const engine::Text& t, const std::string& markup, double sizePx,
                           double boxW) {
        // The caller owns the returned layout and has to unref it.
        PangoLayout* layout = pango_layout_new(pango);
        PangoFontDescription* fd = pango_font_description_from_string(t.font.c_str());
        // Replaces whatever size the font string holds, as the next calls do for weight and style.
        // The minimum of 1 keeps a tiny scale from asking for size 0.
        pango_font_description_set_size(fd, std::max(1, int(std::lround(sizePx * PANGO_SCALE))));
        bool bold =
            t.fontStyle == engine::FontStyle::Bold || t.fontStyle == engine::FontStyle::BoldItalic;
        bool italic = t.fontStyle == engine::FontStyle::Italic ||
                      t.fontStyle == engine::FontStyle::BoldItalic;
        pango_font_description_set_weight(fd, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(fd, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout, fd);
        pango_font_description_free(fd);
        // Without wrapping no width is set; the layout keeps its natural width, and textEntry
        // places it in the box by itself.
        if (t.wrap && boxW > 0) {
            pango_layout_set_width(layout, int(boxW * PANGO_SCALE));
            pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        }
        pango_layout_set_alignment(layout, pangoAlign(t.alignment));
        PangoAttrList* attrs = nullptr;
        char* plain = nullptr;
        // On success the plain text and the attributes both belong to this function, and the
        // layout keeps its own hold on them.
        if (pango_parse_markup(markup.c_str(), -1, 0, &attrs, &plain, nullptr, nullptr)) {
            pango_layout_set_text(layout, plain, -1);
            pango_layout_set_attributes(layout, attrs);
            pango_attr_list_unref(attrs);
            g_free(plain);
        } else {
            // Not valid UTF-8: show what can be shown rather than nothing.
            gchar* valid = g_utf8_make_valid(t.plainText().c_str(), -1);
            pango_layout_set_text(layout, valid, -1);
            g_free(valid);
        }
        return layout;
    }

    // The laid-out text in `col` (its own colour, or the disabled look's grey).
    TextEntry& textEntry(const engine::Text& t, Rect r, double scale, bool withExtras, Color col) {
        const engine::Shadow* shadow = t.gameObject().getComponent<engine::Shadow>();
        // An Outline is a kind of Shadow here, so one lookup finds either. A disabled one is
        // dropped on the next line, and the text is then drawn and keyed as if it had none.
        bool outline = shadow && dynamic_cast<const engine::Outline*>(shadow);
        if (shadow && !shadow->enabled()) shadow = nullptr;
        std::string key;
        key.reserve(t.text.size() + 96);
        key += t.text;
        // The separator keeps text "ab" with font "c" apart from text "a" with font "bc".
        key += '\x1f';
        key += t.font;
        char buf[256];
        // Whatever changes the drawn pixels has to be in the key. A property that layoutFor or the
        // drawing below starts to read must be added here, or the old picture stays on screen.
        // minSize counts only when best fit uses it.
        std::snprintf(buf, sizeof buf, "|%d|%d|%d|%d|%d|%d|%.3f|%.2f|%.2f|%02x%02x%02x", t.fontSize,
                      int(t.fontStyle), int(t.alignment), t.richText, t.wrap,
                      t.bestFit ? t.minSize : 0, scale, r.width, r.height, to8(col.r), to8(col.g),
                      to8(col.b));
        key += buf;
        if (shadow) {
            std::snprintf(buf, sizeof buf, "|%c%.2f,%.2f,%02x%02x%02x%02x", outline ? 'o' : 's',
                          shadow->effectDistance.x, shadow->effectDistance.y,
                          to8(shadow->effectColor.r), to8(shadow->effectColor.g),
                          to8(shadow->effectColor.b), to8(shadow->effectColor.a));
            key += buf;
        }
        TextEntry& e = texts[t.instanceId()];
        e.lastUsed = frame;
        // A normal pass accepts an entry that has the extras, but a checking pass redraws one made
        // without them.
        if (e.key == key && e.surface && (e.hasExtras || !withExtras)) return e;
        e.release();
        e.key = std::move(key);
        e.scale = scale;
        ++stats.textLayouts;
        checkFamily(t.font);

        // The layout is made at the scale it will be shown at, so glyphs are drawn sharp instead
        // of being enlarged from a small picture.
        double boxW = r.width * scale, boxH = r.height * scale;
        double size = t.fontSize * scale;
        std::string markup = toPangoMarkup(t.text, t.richText, scale);
        e.fontPx = size;
        PangoLayout* layout = layoutFor(t, markup, size, boxW);
        auto fits = [&](PangoLayout* l) {
            PangoRectangle ink, logical;
            pango_layout_get_pixel_extents(l, &ink, &logical);
            // A wrapped text is judged by its height alone, since wrapping already holds its
            // width.
            return logical.height <= boxH + 0.5 && (t.wrap || logical.width <= boxW + 0.5);
        };
        if (t.bestFit && !fits(layout)) {
            // Largest size that fits, by halving the interval between minSize and fontSize.
            int lo = std::max(1, t.minSize), hi = t.fontSize;
            // Rounding mid up guarantees progress: with lo = 10 and hi = 11, rounding down would
            // try 10 again without end. If no size fits, lo stays at minSize, and the text is
            // drawn at that size and runs over.
            while (lo < hi) {
                int mid = (lo + hi + 1) / 2;
                PangoLayout* trial =
                    layoutFor(t, toPangoMarkup(t.text, t.richText, scale * mid / t.fontSize),
                              mid * scale, boxW);
                bool ok = fits(trial);
                g_object_unref(trial);
                if (ok)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            g_object_unref(layout);
            // The markup is rebuilt with the scale cut in the same ratio as the font, so the two
            // stay in proportion: 20 of 40 halves both.
            layout = layoutFor(t, toPangoMarkup(t.text, t.richText, scale * lo / t.fontSize),
                               lo * scale, boxW);
            e.fontPx = lo * scale;
        }
        PangoRectangle ink, logical;
        pango_layout_get_pixel_extents(layout, &ink, &logical);
        // Where the layout's origin sits in the rect (wrapped layouts align their own lines).
        double ox = 0;
        if (!(t.wrap && boxW > 0)) {
            PangoAlignment al = pangoAlign(t.alignment);
            ox = al == PANGO_ALIGN_LEFT    ? -logical.x
                 : al == PANGO_ALIGN_RIGHT ? boxW - logical.width - logical.x
                                           : (boxW - logical.width) / 2 - logical.x;
        }
        int vert = verticalOf(t.alignment);
        // A text 30 high in a box of 100 starts at 0, 35 or 70 for upper, middle or lower. One
        // that is too tall gets a negative offset in the last two cases and spills out at the top.
        double oy = vert == 0   ? -logical.y
                    : vert == 2 ? boxH - logical.height - logical.y
                                : (boxH - logical.height) / 2 - logical.y;
        ox = std::round(ox);
        oy = std::round(oy);
        // The bounds of the visible glyphs, not of the line boxes; drawText turns them into the
        // record that the overflow and clipping checks measure.
        e.inkX0 = ox + ink.x;
        e.inkY0 = oy + ink.y;
        e.inkX1 = e.inkX0 + ink.width;
        e.inkY1 = e.inkY0 + ink.height;

        double pad = 2;
        double ex = 0, ey = 0;
        if (shadow) {
            // Makes room for the effect on both sides, so its direction doesn't matter to the
            // surface's size.
            ex = std::abs(shadow->effectDistance.x) * scale + 1;
            ey = std::abs(shadow->effectDistance.y) * scale + 1;
        }
        double x0 = std::min(ink.x, logical.x) - pad - ex,
               y0 = std::min(ink.y, logical.y) - pad - ey;
        double x1 = std::max(ink.x + ink.width, logical.x + logical.width) + pad + ex;
        double y1 = std::max(ink.y + ink.height, logical.y + logical.height) + pad + ey;
        int sw = std::max(1, int(std::ceil(x1 - x0))), sh = std::max(1, int(std::ceil(y1 - y0)));
        // Guard against absurd sizes from runaway labels.
        sw = std::min(sw, 4096);
        sh = std::min(sh, 4096);
        e.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
        cairo_t* c = cairo_create(e.surface);
        // Puts the layout point (x0, y0) at the surface's corner. offsetX and offsetY add the same
        // amount back when it is painted.
        cairo_translate(c, -x0, -y0);
        auto drawEffect = [&](cairo_t* c) {
            Color sc = shadow->effectColor;
            cairo_set_source_rgba(c, sc.r, sc.g, sc.b, sc.a);
            if (outline) {
                cairo_move_to(c, 0, 0);
                pango_cairo_layout_path(c, layout);
                // Half of a stroke falls inside the glyph, so the width is doubled: a distance of
                // 2 at scale 1 strokes 4 wide and shows 2 outside.
                cairo_set_line_width(c, 2 *
                                            std::max(std::abs(shadow->effectDistance.x),
                                                     std::abs(shadow->effectDistance.y)) *
                                            scale);
                cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
                // Keeps the path for the fill, which closes the glyphs' insides and makes the
                // outline one solid shape under the text.
                cairo_stroke_preserve(c);
                cairo_fill(c);
            } else {
                // effectDistance is y-up; the surface is y-down.
                cairo_move_to(c, shadow->effectDistance.x * scale,
                              -shadow->effectDistance.y * scale);
                pango_cairo_layout_path(c, layout);
                cairo_fill(c);
            }
        };
        // The effect goes first so that the glyphs cover it.
        if (shadow) drawEffect(c);
        cairo_set_source_rgb(c, col.r, col.g, col.b);
        cairo_move_to(c, 0, 0);
        pango_cairo_show_layout(c, layout);
        cairo_destroy(c);
        cairo_surface_flush(e.surface);
        if (withExtras) {
            e.hasExtras = true;
            if (shadow) {
                // The same size and origin as the main surface, so one offset serves the four
                // surfaces.
                e.effects = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh);
                cairo_t* ec = cairo_create(e.effects);
                cairo_translate(ec, -x0, -y0);
                drawEffect(ec);
                cairo_destroy(ec);
                cairo_surface_flush(e.effects);
            }
            // An alpha-only surface stores coverage, so colours set in the markup don't reach the
            // mask.
            e.glyphMask = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
            cairo_t* gc = cairo_create(e.glyphMask);
            cairo_translate(gc, -x0, -y0);
            cairo_set_source_rgba(gc, 0, 0, 0, 1);
            cairo_move_to(gc, 0, 0);
            pango_cairo_show_layout(gc, layout);
            cairo_destroy(gc);
            cairo_surface_flush(e.glyphMask);
            e.coreMask = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
            cairo_surface_flush(e.coreMask);
            uint8_t* px = cairo_image_surface_get_data(e.glyphMask);
            uint8_t* core = cairo_image_surface_get_data(e.coreMask);
            int gs = cairo_image_surface_get_stride(e.glyphMask);
            int cs = cairo_image_surface_get_stride(e.coreMask);
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    uint8_t& a = px[size_t(y) * gs + x];
                    // The core has to be taken before the next line overwrites the coverage in
                    // place. A coverage of 240 sets both masks, 150 only the glyph mask, and 100
                    // neither.
                    core[size_t(y) * cs + x] = a >= kCoreCoverage ? 255 : 0;
                    a = a >= 128 ? 255 : 0;
                }
            cairo_surface_mark_dirty(e.glyphMask);
            cairo_surface_mark_dirty(e.coreMask);
        }
        e.offsetX = ox + x0;
        e.offsetY = oy + y0;
        PangoRectangle strong;
        // The byte index just past the last character. An empty text has a position too, which
        // places the caret in an empty field.
        pango_layout_get_cursor_pos(layout, int(std::strlen(pango_layout_get_text(layout))),
                                    &strong, nullptr);
        e.caretX = ox + double(strong.x) / PANGO_SCALE;
        e.caretY = oy + double(strong.y) / PANGO_SCALE;
        e.caretH = double(strong.height) / PANGO_SCALE;
        if (e.caretH <= 0) e.caretH = size;
        g_object_unref(layout);
        return e;
    }

    void drawText(const engine::Text& t, const cairo_matrix_t& m, Rect r, float alpha,
                  const Box& clip, const View& v) {
        // col carries the state tint and decides the alpha and the caret's colour, while the
        // glyphs are cached in their own colour. A change of tint alone therefore needs no new
        // layout.
        Color col = t.color * tintFor(t);
        // The glyphs take the label's own colour (a state tint fades them only).
        Color glyphs = t.color;
        if (disabledDepth > 0) {
            col = greyed(col);
            glyphs = greyed(glyphs);
            alpha *= kDisabledAlpha;
        }
        double a = col.a * alpha;
        bool caret = &t == caretText;
        // An empty text is worth drawing only for its caret.
        if (a <= 0.002 || (t.text.empty() && !caret)) return;
        if (r.width <= 0 || r.height <= 0) return;
        // Rounded to eighths so that a growing label reuses its layout for several frames: 1.3
        // becomes 1.25, and the matrix below makes up the remaining factor of 1.04.
        double scale = std::clamp(std::round(matrixScale(m) * 8) / 8, 0.25, 8.0);
        // Texts overflow their rect freely, so cull with a generous margin only.
        Rect loose{r.x - r.width, r.y - r.height, r.width * 3, r.height * 3};
        if (!visible(m, loose, clip)) return;
        ++stats.graphics;
        TextEntry& e = textEntry(t, r, scale, pass != TextPass::Normal, glyphs);
        cairo_t* c = v.cr;
        cairo_save(c);
        cairo_matrix_t tm = m;
        // Moves to the rect's top-left corner, then turns y down and undoes the layout scale, so
        // the surface's pixels match device pixels when the matrix scale equals scale.
        cairo_matrix_translate(&tm, r.x, r.yMax());
        cairo_matrix_scale(&tm, 1 / scale, -1 / scale);
        // True when the text is upright and mapped one to one; then no smoothing is needed, and
        // nearest sampling copies the glyphs unchanged.
        bool plain = std::abs(tm.xx - 1) < 1e-6 && std::abs(tm.yy - 1) < 1e-6 &&
                     std::abs(tm.xy) < 1e-6 && std::abs(tm.yx) < 1e-6;
        if (plain) {
            // Whole-pixel placement keeps glyphs sharp.
            tm.x0 = std::round(tm.x0);
            tm.y0 = std::round(tm.y0);
        }
        cairo_set_matrix(c, &tm);
        if (!t.text.empty()) {
            TextRecord rec;
            rec.text = &t;
            rec.probe = probeColorOf(t.instanceId());
            // Flips the lowest bit of green and of blue, so core and edge can be told apart in the
            // frame although their colours are nearly the same.
            rec.coreProbe = rec.probe ^ 0x000101u;
            rec.rect = pixelBox(deviceBox(m, r));
            rec.ink =
                pixelBox(deviceBox(tm, Rect{float(e.inkX0), float(e.inkY0),
                                            float(e.inkX1 - e.inkX0), float(e.inkY1 - e.inkY0)}));
            rec.maskClip = pixelBox(maskClip);
            rec.scrollClip = pixelBox(scrollClip);
            rec.inScrollView = scrollDepth > 0;
            // Converts back to canvas pixels, so the contrast limit doesn't depend on the output
            // size. In an image twice as wide as the canvas, a 20 pixel font is laid out at 40
            // with a matrix scale of 2: 40 * 2 / 2 / 2 = 20.
            rec.fontPx = e.fontPx * matrixScale(m) / scale / (width / kCanvasW);
            rec.inDisabled = disabledDepth > 0;
            textRecords.push_back(rec);
        }
        cairo_filter_t filter = plain ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
        // The normal surface already holds the effect and the glyphs together.
        if (!t.text.empty() && pass == TextPass::Normal) {
            cairo_set_source_surface(c, e.surface, e.offsetX, e.offsetY);
            cairo_pattern_set_filter(cairo_get_source(c), filter);
            cairo_paint_with_alpha(c, a);
        } else if (!t.text.empty()) {
            // The effects-only pass ends with this, so its frame shows what lies behind the
            // glyphs, their shadow included.
            if (e.effects) {
                cairo_set_source_surface(c, e.effects, e.offsetX, e.offsetY);
                cairo_pattern_set_filter(cairo_get_source(c), filter);
                cairo_paint_with_alpha(c, a);
            }
            if (pass == TextPass::Probe && e.glyphMask) {
                // The glyphs in the text's probe colour, their core in its core probe colour.
                const TextRecord& rec = textRecords.back();
                // The core is painted second and overwrites the glyph colour where both masks are
                // set.
                for (auto [surface, p] :
                     {std::pair{e.glyphMask, rec.probe}, std::pair{e.coreMask, rec.coreProbe}}) {
                    // Painted without the text's alpha, because checkTexts compares frame pixels
                    // with the probe colour for equality. Hard-edged masks and nearest sampling
                    // serve the same end.
                    cairo_set_source_rgb(c, ((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0,
                                         (p & 255) / 255.0);
                    cairo_pattern_t* mask = cairo_pattern_create_for_surface(surface);
                    cairo_matrix_t mm;
                    // A pattern's matrix goes from drawing space to the pattern, so the offset is
                    // negated to place the mask where the surface would be.
                    cairo_matrix_init_translate(&mm, -e.offsetX, -e.offsetY);
                    cairo_pattern_set_matrix(mask, &mm);
                    cairo_pattern_set_filter(mask, CAIRO_FILTER_NEAREST);
                    cairo_mask(c, mask);
                    cairo_pattern_destroy(mask);
                }
            }
        }
        // Left out of the checking passes, where it would count as part of the scene.
        if (caret && caretVisible && pass == TextPass::Normal) {
            cairo_rectangle(c, e.caretX, e.caretY, std::max(1.0, 2 * scale), e.caretH);
            cairo_set_source_rgba(c, col.r, col.g, col.b, a);
            cairo_fill(c);
        }
        cairo_restore(c);
    }

    // ---- world

    void drawWorldItem(const WorldItem& item, const View& v, bool canvasSpace = false,
                       float alpha = 1) {
        cairo_t* c = v.cr;
        cairo_matrix_t m = then(affine(item.world), v.worldToDevice);
        switch (item.kind) {
            case WorldItem::Sprite: {
                auto* s = static_cast<engine::SpriteRenderer*>(item.component);
                if (!s->sprite || !s->sprite->texture()) return;
                const auto& sp = *s->sprite;
                // Canvas pixels for UI objects, world units elsewhere.
                glm::vec2 size =
                    canvasSpace ? glm::vec2{sp.rect().width, sp.rect().height} : sp.bounds();
                // The pivot is a share of the size and lands on the object's origin: (0.5, 0.5) on
                // a 2 x 2 sprite gives a rectangle from -1 to 1.
                Rect r{-sp.pivot().x * size.x, -sp.pivot().y * size.y, size.x, size.y};
                double a = s->color.a * alpha;
                // Tested against the whole target, not a mask: Cairo's own clip handles the masks
                // around a sprite drawn inside a canvas.
                if (a <= 0.002 || deviceBox(m, r).intersect(v.bounds).empty()) return;
                ++stats.worldItems;
                cairo_save(c);
                cairo_set_matrix(c, &m);
                paintRegion(c, spriteSurface(sp.texture(), s->color), sp.rect(), r, a,
                            CAIRO_FILTER_BILINEAR, s->flipX, s->flipY);
                cairo_restore(c);
                return;
            }
            case WorldItem::Line:
                drawLine(*static_cast<engine::LineRenderer*>(item.component), item, v, alpha);
                return;
            case WorldItem::Particles:
                drawParticles(*static_cast<engine::ParticleSystem*>(item.component), v, canvasSpace,
                              alpha);
                return;
            case WorldItem::CameraCanvas:
                return;
        }
    }

    void drawLine(const engine::LineRenderer& l, const WorldItem& item, const View& v,
                  float alpha) {
        int n = l.positionCount();
        // A single point has no segment to draw, even in a loop.
        if (n < 2) return;
        ++stats.worldItems;
        cairo_t* c = v.cr;
        cairo_save(c);
        cairo_matrix_t m =
            l.useWorldSpace ? v.worldToDevice : then(affine(item.world), v.worldToDevice);
        cairo_set_matrix(c, &m);
        cairo_set_line_cap(c, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(c, CAIRO_LINE_JOIN_ROUND);
        // A single path is stroked in one go, so a translucent line doesn't darken where its round
        // ends overlap, as separate segments would.
        bool uniform = l.startColor == l.endColor && l.startWidth == l.endWidth;
        int segments = l.loop ? n : n - 1;
        if (uniform) {
            cairo_move_to(c, l.positions[0].x, l.positions[0].y);
            for (int i = 1; i < n; ++i) cairo_line_to(c, l.positions[i].x, l.positions[i].y);
            if (l.loop) cairo_close_path(c);
            cairo_set_line_width(c, l.startWidth);
            setSourceColor(c, l.startColor, alpha);
            cairo_stroke(c);
        } else {
            for (int i = 0; i < segments; ++i) {
                // Colour and width are constant within a segment. Four open points make three
                // segments with f = 0, 0.5 and 1; a lone segment takes the start values.
                float f = segments > 1 ? float(i) / float(segments - 1) : 0;
                const auto& p0 = l.positions[i];
                // The remainder joins the last point to the first in a loop.
                const auto& p1 = l.positions[(i + 1) % n];
                Color col{l.startColor.r + (l.endColor.r - l.startColor.r) * f,
                          l.startColor.g + (l.endColor.g - l.startColor.g) * f,
                          l.startColor.b + (l.endColor.b - l.startColor.b) * f,
                          l.startColor.a + (l.endColor.a - l.startColor.a) * f};
                cairo_move_to(c, p0.x, p0.y);
                cairo_line_to(c, p1.x, p1.y);
                cairo_set_line_width(c, l.startWidth + (l.endWidth - l.startWidth) * f);
                setSourceColor(c, col, alpha);
                cairo_stroke(c);
            }
        }
        cairo_restore(c);
    }

    void drawParticles(const engine::ParticleSystem& ps, const View& v, bool canvasSpace,
                       float alpha) {
        if (ps.particles().empty()) return;
        ++stats.worldItems;
        cairo_t* c = v.cr;
        cairo_save(c);
        // Particle positions are used as they stand, without the matrix of the object that holds
        // the system.
        cairo_set_matrix(c, &v.worldToDevice);
        cairo_surface_t* surf = ps.sprite && ps.sprite->texture()
                                    ? spriteSurface(ps.sprite->texture(), ps.startColor)
                                    : nullptr;
        for (const auto& p : ps.particles()) {
            double fade = p.lifetime > 0 ? std::clamp(double(p.life / p.lifetime), 0.0, 1.0) : 1;
            // Full strength while life / lifetime is at least 0.5, then falling in proportion:
            // 0.25 gives half. A lifetime of 0 counts as full.
            double a = ps.startColor.a * alpha * std::min(1.0, fade * 2);
            if (a <= 0.002) continue;
            double half = p.size / 2;
            if (surf) {
                cairo_save(c);
                cairo_translate(c, p.position.x, p.position.y);
                cairo_rotate(c, p.rotation * M_PI / 180);
                paintRegion(c, surf, ps.sprite->rect(),
                            Rect{float(-half), float(-half), p.size, p.size}, a,
                            CAIRO_FILTER_BILINEAR);
                cairo_restore(c);
            } else {
                // A soft glowing dot.
                cairo_pattern_t* g = cairo_pattern_create_radial(p.position.x, p.position.y, 0,
                                                                 p.position.x, p.position.y, half);
                // White in the middle, the system's colour at 35 percent of the radius, and the
                // same colour fading to nothing at the rim.
                cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, a);
                cairo_pattern_add_color_stop_rgba(g, 0.35, ps.startColor.r, ps.startColor.g,
                                                  ps.startColor.b, a);
                cairo_pattern_add_color_stop_rgba(g, 1, ps.startColor.r, ps.startColor.g,
                                                  ps.startColor.b, 0);
                cairo_set_source(c, g);
                cairo_arc(c, p.position.x, p.position.y, half, 0, 2 * M_PI);
                cairo_fill(c);
                cairo_pattern_destroy(g);
            }
        }
        (void)canvasSpace;
        cairo_restore(c);
    }
};

// A size below 1 is raised to 1, so that there is an image to draw into.
Renderer::Renderer(int width, int height)
    : impl_(std::make_unique<Impl>(std::max(1, width), std::max(1, height))) {}
// Defined here because destroying impl_ needs the full definition of Impl.
Renderer::~Renderer() = default;

void Renderer::render(TextPass pass) { impl_->render(pass); }
// The records belong to the last render and hold plain pointers to the texts; the next render
// replaces them.
const std::vector<Renderer::TextRecord>& Renderer::lastTexts() const { return impl_->textRecords; }
const std::vector<Renderer::DisabledRecord>& Renderer::lastDisabled() const {
    return impl_->disabledRecords;
}
int Renderer::width() const { return impl_->width; }
int Renderer::height() const { return impl_->height; }
// Points straight into the live surface, so the next render changes what it shows. Pixels are
// premultiplied 32-bit values, and rows are stride() bytes apart.
const uint8_t* Renderer::data() const { return cairo_image_surface_get_data(impl_->surface); }
int Renderer::stride() const { return cairo_image_surface_get_stride(impl_->surface); }
const Renderer::Stats& Renderer::lastStats() const { return impl_->stats; }

engine::Color Renderer::pixel(int x, int y) const {
    // Points outside the image give a clear colour instead of an error.
    if (x < 0 || y < 0 || x >= width() || y >= height()) return engine::Color::clear();
    uint32_t p = reinterpret_cast<const uint32_t*>(data() + size_t(y) * stride())[x];
    float a = float(p >> 24) / 255.f;
    if (a <= 0) return engine::Color::clear();
    // Divides the alpha back out: a stored 64 at alpha 128 is 0.251 / 0.502 = 0.5.
    return {float((p >> 16) & 255) / 255.f / a, float((p >> 8) & 255) / 255.f / a,
            float(p & 255) / 255.f / a, a};
}

bool Renderer::writePng(const std::string& path) const {
    cairo_status_t st = cairo_surface_write_to_png(impl_->surface, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        engine::logError("renderer: cannot write " + path + ": " + cairo_status_to_string(st));
        return false;
    }
    return true;
}

std::shared_ptr<engine::Texture2D> Renderer::toTexture() const {
    // A copy that later renders leave alone. It goes through pixel() to get colours without
    // premultiplication, and counts on the constructor having sized pixels() for four bytes per
    // pixel.
    auto tex = std::make_shared<engine::Texture2D>(width(), height());
    auto& px = tex->pixels();
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            Color c = pixel(x, y);
            uint8_t* d = &px[(size_t(y) * width() + x) * 4];
            d[0] = to8(c.r);
            d[1] = to8(c.g);
            d[2] = to8(c.b);
            d[3] = to8(c.a);
        }
    return tex;
}

}  // namespace tarvolo::host

// Fontconfig and Pango keep process-wide caches that they never free; the leak
// checker of sanitized builds should not count them against the game.
extern "C" const char* __lsan_default_suppressions() {
    // The leak checker looks this function up by its exact C name and reads one rule per line, so
    // a new library needs its own leak: entry ending in a newline.
    return "leak:libfontconfig\nleak:libpango\nleak:libpangoft2\nleak:libcairo\nleak:libglib\nleak:"
           "libharfbuzz\n"
           "leak:libSDL2\nleak:libX11\nleak:libdbus\nleak:libpulse\nleak:libasound\nleak:"
           "libubsan\nleak:libGL\nleak:libLLVM\n";
}
// Stops the checker from printing a table of the matched rules when the program ends.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
