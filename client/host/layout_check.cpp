#include "host/layout_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/renderer.h"

namespace tarvolo::host {

using engine::GameObject;
using Box = Renderer::PixelBox;

namespace {

// Pixels a measured box may stray before it counts (antialiasing, rounding).
constexpr double kSlack = 2;
// The share of a text's glyph pixels that may fall below the contrast needed (a text over a
// background that changes under it).
constexpr double kContrastPercentile = 0.2;

double channel(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(double r, double g, double b) {
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}
double luminance(uint32_t p) {
    return luminance(((p >> 16) & 255) / 255.0, ((p >> 8) & 255) / 255.0, (p & 255) / 255.0);
}

std::vector<uint32_t> copyFrame(const Renderer& r) {
    std::vector<uint32_t> out(size_t(r.width()) * r.height());
    for (int y = 0; y < r.height(); ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(r.data() + size_t(y) * r.stride());
        std::copy(row, row + r.width(), out.begin() + size_t(y) * r.width());
    }
    return out;
}

bool inside(const Box& in, const Box& out, double slack) {
    return in.x0 >= out.x0 - slack && in.y0 >= out.y0 - slack && in.x1 <= out.x1 + slack &&
           in.y1 <= out.y1 + slack;
}
bool overlaps(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
Box intersect(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

std::string fmt(const char* f, double a, double b = 0, double c = 0, double d = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, a, b, c, d);
    return buf;
}

// The object's rectangle in screen pixels (top-left origin) of the 480 x 800 canvas.
Box screenBox(const GameObject& g) {
    const auto& t = g.transform();
    engine::Rect r = t.rect();
    glm::mat4 m = t.localToWorldMatrix();
    Box b{1e30, 1e30, -1e30, -1e30};
    for (auto [x, y] :
         {std::pair{r.x, r.y}, {r.xMax(), r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}}) {
        glm::vec4 w = m * glm::vec4(x, y, 0, 1);
        glm::vec2 s = engine::canvasToScreen({w.x, w.y});
        b.x0 = std::min<double>(b.x0, s.x);
        b.x1 = std::max<double>(b.x1, s.x);
        b.y0 = std::min<double>(b.y0, s.y);
        b.y1 = std::max<double>(b.y1, s.y);
    }
    return b;
}

bool isWithin(const GameObject* g, const GameObject& ancestor) {
    for (; g; g = g->parent())
        if (g == &ancestor) return true;
    return false;
}

// The alpha the player sees the object with (its canvas groups multiplied).
float shownAlpha(const GameObject& g) {
    float a = 1;
    for (const GameObject* p = &g; p; p = p->parent())
        if (auto* cg = p->getComponent<engine::CanvasGroup>()) a *= cg->alpha;
    return a;
}

// A screen point lies inside every mask and scroll viewport around the object.
bool unmasked(const GameObject& g, glm::vec2 p) {
    for (const GameObject* a = g.parent(); a; a = a->parent()) {
        bool clips = a->getComponent<engine::RectMask2D>() != nullptr;
        if (auto* sr = a->getComponent<engine::ScrollRect>())
            if (!sr->viewport) clips = true;
        for (auto* sr : engine::findObjectsOfType<engine::ScrollRect>())
            if (sr->viewport.get() == a) clips = true;
        if (!clips || !a->transform().isRect()) continue;
        Box b = screenBox(*a);
        if (p.x < b.x0 || p.x > b.x1 || p.y < b.y0 || p.y > b.y1) return false;
    }
    return true;
}

void walkObjects(GameObject& g, const std::function<void(GameObject&)>& fn) {
    if (!g.activeSelf() || g.isDestroying()) return;
    fn(g);
    for (auto& ch : g.children()) walkObjects(*ch, fn);
}

void checkTexts(const Renderer& renderer, const std::vector<uint32_t>& behind,
                const std::vector<uint32_t>& probe, std::vector<LayoutIssue>& out) {
    const int w = renderer.width(), h = renderer.height();
    const Box screen{0, 0, double(w), double(h)};
    const uint32_t* frame = nullptr;
    std::vector<uint32_t> shown = copyFrame(renderer);
    frame = shown.data();
    std::vector<double> ratios, edgeRatios;
    for (const auto& rec : renderer.lastTexts()) {
        const std::string path = elementPath(rec.text->gameObject());
        const Box& ink = rec.ink;
        if (ink.width() <= 0 || ink.height() <= 0) continue;
        if (!inside(ink, rec.rect, kSlack))
            out.push_back({path, "overflow",
                           fmt("glyphs %.0fx%.0f px run out of a box of %.0fx%.0f px", ink.width(),
                               ink.height(), rec.rect.width(), rec.rect.height())});
        // In a list that scrolls, a row partly or wholly scrolled out of the view is normal: what
        // the view shows of the glyphs must show whole. Elsewhere every glyph must show.
        const bool outOfView = rec.inScrollView && !overlaps(ink, rec.scrollClip);
        const Box shown = rec.inScrollView ? intersect(ink, rec.scrollClip) : ink;
        if (!outOfView && overlaps(shown, screen) && !inside(shown, screen, 1))
            out.push_back({path, "clipped", "glyphs cut by the screen edge"});
        else if (!outOfView && overlaps(shown, rec.maskClip) && !inside(shown, rec.maskClip, 1))
            out.push_back({path, "clipped", "glyphs cut by a mask"});
        if (rec.inDisabled) continue;
        ratios.clear();
        const int x0 = std::max(0, int(std::floor(ink.x0))),
                  x1 = std::min(w, int(std::ceil(ink.x1)));
        const int y0 = std::max(0, int(std::floor(ink.y0))),
                  y1 = std::min(h, int(std::ceil(ink.y1)));
        // The text's colour as drawn, from the pixels its glyphs cover whole, against the pixels
        // behind it; the smoothed edges blend the two and say nothing of either. Small or thin
        // glyphs with too little core are judged on every glyph pixel.
        edgeRatios.clear();
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t i = size_t(y) * w + x;
                const uint32_t p = probe[i] & 0xFFFFFFu;
                if (p != rec.probe && p != rec.coreProbe) continue;
                // The probe colour already there without the glyphs is the scene's own (a
                // flat panel that happens to have it), not the text's.
                const uint32_t b0 = behind[i] & 0xFFFFFFu;
                if (b0 == rec.probe || b0 == rec.coreProbe) continue;
                const double a = luminance(frame[i]), b = luminance(behind[i]);
                const double ratio = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
                (p == rec.coreProbe ? ratios : edgeRatios).push_back(ratio);
            }
        // Hidden (under a panel or a dimmer), or too little of it shows to judge.
        if (ratios.size() + edgeRatios.size() < 6) continue;
        if (ratios.size() < 6) ratios.insert(ratios.end(), edgeRatios.begin(), edgeRatios.end());
        auto nth = ratios.begin() + long(double(ratios.size()) * kContrastPercentile);
        std::nth_element(ratios.begin(), nth, ratios.end());
        const double need = rec.fontPx >= 24 - 0.01 ? 3.0 : 4.5;
        if (*nth + 0.005 < need)
            out.push_back({path, "contrast",
                           fmt("%.2f:1 against the pixels behind (needs %.1f:1 at %.0f px)", *nth,
                               need, rec.fontPx)});
    }
}

void checkControls(const Renderer& renderer, std::vector<LayoutIssue>& out) {
    auto& input = engine::Engine::current().service<engine::UiInput>();
    const Box screen{0, 0, double(engine::kCanvasWidth), double(engine::kCanvasHeight)};
    for (GameObject* root : engine::rootObjects())
        walkObjects(*root, [&](GameObject& g) {
            if (!g.transform().isRect()) return;
            auto* sel = g.getComponent<engine::Selectable>();
            if (!sel || !sel->enabled() || !g.activeInHierarchy()) return;
            if (shownAlpha(g) <= 0.01f) return;
            const Box box = screenBox(g);
            const glm::vec2 centre{float(box.x0 + box.x1) / 2, float(box.y0 + box.y1) / 2};
            if (box.width() < 1 || box.height() < 1 || centre.x < 0 || centre.y < 0 ||
                centre.x > screen.x1 || centre.y > screen.y1 || !unmasked(g, centre))
                return;
            const std::string path = elementPath(g);
            if (!sel->isInteractable()) {
                int drawn = 0;
                for (const auto& d : renderer.lastDisabled())
                    if (d.control == sel) drawn = std::max(drawn, d.graphics);
                if (drawn == 0)
                    out.push_back({path, "disabled-look",
                                   "not interactable, but nothing of it is drawn under the "
                                   "disabled look"});
                return;
            }
            const float fx[] = {0.5f, 0.25f, 0.75f, 0.25f, 0.75f};
            const float fy[] = {0.5f, 0.25f, 0.25f, 0.75f, 0.75f};
            GameObject* cover = nullptr;
            glm::vec2 coveredAt{0, 0};
            for (int k = 0; k < 5; ++k) {
                glm::vec2 p{float(box.x0 + box.width() * fx[k]),
                            float(box.y0 + box.height() * fy[k])};
                if (!unmasked(g, p)) continue;
                if (input.hitTest(p)) continue;  // it, or another element, takes the tap
                const std::vector<GameObject*> stack = input.graphicsAt(p);
                GameObject* top = stack.empty() ? nullptr : stack.front();
                if (!top || isWithin(top, g)) continue;
                // A panel or blocker over the whole element is a layer above it (a dialog's
                // backdrop), not a cover: the element is out of play while it is open. The
                // layer may lie under the dialog's card, which is what the point shows on top.
                for (GameObject* above : stack) {
                    if (isWithin(above, g)) break;
                    if (inside(box, screenBox(*above), 1)) return;
                }
                if (!cover) {
                    cover = top;
                    coveredAt = p;
                }
            }
            if (cover)
                out.push_back({path, "covered",
                               "covered by " + elementPath(*cover) +
                                   fmt(" at (%.0f, %.0f), which does not take the tap", coveredAt.x,
                                       coveredAt.y)});
        });
}

}  // namespace

double contrastRatio(double r1, double g1, double b1, double r2, double g2, double b2) {
    const double a = luminance(r1, g1, b1), b = luminance(r2, g2, b2);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::string elementPath(const GameObject& object) {
    std::vector<std::string> names;
    for (const GameObject* g = &object; g; g = g->parent()) {
        std::string name = g->name();
        if (const GameObject* p = g->parent()) {
            int same = 0;
            for (auto& ch : p->children()) {
                if (ch.get() == g) break;
                if (ch->name() == g->name()) ++same;
            }
            if (same > 0) name += "#" + std::to_string(same);
        }
        names.push_back(std::move(name));
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) out += (out.empty() ? "" : "/") + *it;
    return out;
}

std::vector<LayoutIssue> checkLayout(Renderer& renderer) {
    renderer.render(Renderer::TextPass::EffectsOnly);
    const std::vector<uint32_t> behind = copyFrame(renderer);
    renderer.render(Renderer::TextPass::Probe);
    const std::vector<uint32_t> probe = copyFrame(renderer);
    renderer.render(Renderer::TextPass::Normal);
    std::vector<LayoutIssue> out;
    checkTexts(renderer, behind, probe, out);
    checkControls(renderer, out);
    // One issue per element and rule, in a stable order.
    std::sort(out.begin(), out.end(),
              [](const LayoutIssue& a, const LayoutIssue& b) { return a.key() < b.key(); });
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const LayoutIssue& a, const LayoutIssue& b) { return a.key() == b.key(); }),
        out.end());
    return out;
}

}  // namespace tarvolo::host
