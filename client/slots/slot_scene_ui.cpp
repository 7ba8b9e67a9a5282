/*
 * Builds UI pieces by creating objects and adding components to them. node and fill create the
 * objects, image and text add one component to an object they are given, and button chains all
 * four into a clickable, labelled panel. toggle stands apart: it ties two Animator triggers to the
 * visibility of a content object. Each helper returns a reference to what it made, so the caller
 * can adjust it further.
 */
#include "engine/media/resources.h"
#include "slots/slot_scene_parts.h"

namespace tarvolo::slots::ui {

engine::GameObject& node(std::string name, engine::GameObject* parent, float x, float y, float w,
                         float h) {
    engine::GameObject& g = engine::GameObject::createUI(std::move(name), parent);
    g.transform().setCentered({x, y}, {w, h});
    return g;
}

engine::GameObject& fill(std::string name, engine::GameObject* parent) {
    engine::GameObject& g = engine::GameObject::createUI(std::move(name), parent);
    g.transform().setStretch();
    return g;
}

engine::Image& image(engine::GameObject& g, std::string_view path, engine::Color color) {
    auto& img = g.addComponent<engine::Image>();
    img.sprite = path.empty() ? nullptr : engine::resources().sprite(path);
    img.color = color;
    // Covers both an empty path and a lookup that gives no sprite. A caller that wants square
    // corners sets cornerRadius to 0 afterwards, as the wheel backdrop does.
    if (!img.sprite) img.cornerRadius = 10;
    return img;
}

engine::Text& text(engine::GameObject& g, std::string value, int size, engine::Color color,
                   engine::TextAnchor anchor, bool bold) {
    auto& t = g.addComponent<engine::Text>();
    t.text = std::move(value);
    t.fontSize = size;
    t.color = color;
    t.alignment = anchor;
    t.bestFit = true;
    t.minSize = 10;
    if (bold) t.fontStyle = engine::FontStyle::Bold;
    return t;
}

engine::Button& button(std::string name, engine::GameObject* parent, float x, float y, float w,
                       float h, std::string_view sprite, std::string label,
                       std::function<void()> onClick, int fontSize) {
    engine::GameObject& g = node(std::move(name), parent, x, y, w, h);
    image(g, sprite, sprite.empty() ? engine::Color::rgba8(60, 90, 200) : engine::Color::white());
    auto& b = g.addComponent<engine::Button>();
    // Calling an empty std::function throws, so one is not registered as a listener.
    if (onClick) b.onClick.addListener(std::move(onClick));
    if (!label.empty()) {
        engine::GameObject& l = fill("Label", &g);
        auto& t = text(l, std::move(label), fontSize, engine::Color::white(),
                       engine::TextAnchor::MiddleCenter, true);
        l.addComponent<engine::Outline>().effectColor = engine::Color{0, 0, 0, 0.6f};
        (void)t;
    }
    return b;
}

engine::Animator& toggle(engine::GameObject& root, engine::GameObject& content,
                         const std::string& on, const std::string& off) {
    auto& anim = root.addComponent<engine::Animator>();
    // The handlers look content up through the Ref at each firing, so a trigger that comes after
    // it is gone does nothing. Its present state is left alone here; a caller that wants it hidden
    // at first does that itself.
    engine::Ref<engine::GameObject> c(content);
    anim.onTrigger(on, [c](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(true);
    });
    anim.onTrigger(off, [c](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(false);
    });
    return anim;
}

}  // namespace tarvolo::slots::ui
