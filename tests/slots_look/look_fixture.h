#pragma once
// A slot scene drawn by the game's renderer with the game's art, for tests of
// what the player sees: contrast of a text against the pixels behind it, what
// covers what, and where things are drawn. TARVOLO_LOOK_DIR=folder also keeps
// each checked frame as a PNG there for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/media/resources.h"
#include "host/art.h"
#include "host/renderer.h"
#include "slots/slot_scene_fixture.h"

namespace tarvolo::slots::testing {

// "**/Name/Child/Path": the first active object of the first name, then the path below it.
inline engine::GameObject* lookFind(const std::string& path) {
    if (auto slash = path.find('/', 3); path.rfind("**/", 0) == 0 && slash != std::string::npos) {
        auto* g = engine::findObject(path.substr(0, slash));
        return g ? g->find(path.substr(slash + 1)) : nullptr;
    }
    return engine::findObject(path);
}

inline double luminance(engine::Color c) {
    auto lin = [](float v) {
        return v <= 0.04045f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}
inline double contrastRatio(engine::Color a, engine::Color b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

class LookScene : public SlotScene {
  public:
    explicit LookScene(SceneOptions options = {})
        : SlotScene(withArt(std::move(options))), renderer(480, 800) {}

    // Steps one frame and draws it.
    void frame() {
        eng.step();
        renderer.render();
    }
    // Draws the current frame again (no step) and keeps it as NAME.png when asked to.
    void draw(const std::string& name = "") {
        renderer.render();
        if (const char* dir = std::getenv("TARVOLO_LOOK_DIR"); dir && !name.empty())
            renderer.writePng(std::string(dir) + "/" + name + ".png");
    }

    engine::GameObject& object(const std::string& path) {
        auto* g = lookFind(path);
        if (!g) throw std::runtime_error("no active object " + path);
        return *g;
    }
    engine::Text& text(const std::string& path) {
        auto* t = object(path).getComponent<engine::Text>();
        if (!t) throw std::runtime_error("no text on " + path);
        return *t;
    }

    // The canvas rectangle of an element in screen pixels (top-left origin).
    struct Box {
        int x0, y0, x1, y1;
    };
    static Box screenBox(const engine::GameObject& g) {
        auto r = g.transform().worldRect();
        return {int(std::floor(r.x)), int(std::floor(800 - (r.y + r.height))),
                int(std::ceil(r.x + r.width)), int(std::ceil(800 - r.y))};
    }

    // The pixels drawn in an element's box, read from the last frame.
    std::vector<engine::Color> pixels(const engine::GameObject& g) const {
        auto b = screenBox(g);
        std::vector<engine::Color> out;
        for (int y = std::max(0, b.y0); y < std::min(800, b.y1); ++y)
            for (int x = std::max(0, b.x0); x < std::min(480, b.x1); ++x)
                out.push_back(renderer.pixel(x, y));
        return out;
    }

    // The contrast of a text's colour against what is drawn behind it: the frame
    // is drawn once without the text, and the worst quarter of the pixels in its
    // box counts (a text must read over every part of its background).
    double textContrast(engine::Text& t) {
        const bool was = t.enabled();
        t.setEnabled(false);
        renderer.render();
        auto behind = pixels(t.gameObject());
        t.setEnabled(was);
        renderer.render();
        if (behind.empty()) return 0;
        std::vector<double> ratios;
        for (auto c : behind) ratios.push_back(contrastRatio(c, t.color));
        std::sort(ratios.begin(), ratios.end());
        return ratios[ratios.size() / 4];
    }

    host::Renderer renderer;

  private:
    static SceneOptions withArt(SceneOptions o) {
        auto before = o.beforeLoad;
        o.beforeLoad = [before](engine::Engine& e) {
            host::registerArt(engine::resources());
            if (before) before(e);
        };
        return o;
    }
};

}  // namespace tarvolo::slots::testing
