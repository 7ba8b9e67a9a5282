/*
 * Builds the screens' UI objects in layers: node() and fill() make the bare object, image() and
 * label() put one component on it, and the buttons, fields, covers and dialogs are put together
 * from those. Positions are offsets from the parent's centre with y upwards. The returned
 * references point at objects hung under the given parent, so they hold just as long as those
 * objects do. Missing art does not stop a build: image(), button() and inputField() then round the
 * corners of a plain shape.
 */
#include "app/screen_widgets.h"

#include <algorithm>

#include "app/radial_layout.h"
#include "app/screen_art.h"
#include "engine/media/resources.h"

namespace tarvolo::widgets {

engine::SpritePtr sprite(std::string_view path) {
    if (path.empty()) return nullptr;
    return engine::resources().sprite(path);
}

engine::GameObject& node(std::string name, engine::GameObject& parent, glm::vec2 pos,
                         glm::vec2 size) {
    auto& g = engine::GameObject::createUI(std::move(name), &parent);
    g.transform().setCentered(pos, size);
    return g;
}

engine::GameObject& fill(std::string name, engine::GameObject& parent) {
    auto& g = engine::GameObject::createUI(std::move(name), &parent);
    g.transform().setStretch();
    return g;
}

engine::Image& image(std::string name, engine::GameObject& parent, std::string_view spritePath,
                     glm::vec2 pos, glm::vec2 size, engine::Color tint) {
    auto& g = node(std::move(name), parent, pos, size);
    auto& img = g.addComponent<engine::Image>();
    img.sprite = sprite(spritePath);
    img.color = tint;
    // Pictures let taps through, so an icon or frame laid over a button does not take the button's
    // tap; callers that want taps turn this back on.
    img.raycastTarget = false;
    if (!img.sprite) img.cornerRadius = 12;
    return img;
}

engine::Text& label(std::string name, engine::GameObject& parent, std::string text, glm::vec2 pos,
                    glm::vec2 size, int fontSize, engine::Color color, engine::TextAnchor align) {
    auto& g = node(std::move(name), parent, pos, size);
    auto& t = g.addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    t.color = color;
    t.alignment = align;
    // The text shrinks to fit its box, down to size 10, so fontSize is the largest size rather
    // than a fixed one.
    t.bestFit = true;
    t.minSize = 10;
    return t;
}

engine::Button& button(std::string name, engine::GameObject& parent, std::string_view spritePath,
                       std::string caption, glm::vec2 pos, glm::vec2 size,
                       std::function<void()> onClick, int fontSize) {
    auto& g = node(std::move(name), parent, pos, size);
    auto& img = g.addComponent<engine::Image>();
    img.sprite = sprite(spritePath);
    img.raycastTarget = true;
    // Without art, the green fill gives the white caption something to stand out from.
    if (!img.sprite) {
        img.cornerRadius = 16;
        img.color = engine::Color::rgba8(90, 160, 80);
    }
    auto& b = g.addComponent<engine::Button>();
    if (onClick) b.onClick.addListener(std::move(onClick));
    // No caption means no "Text" child, which lets iconButton() add its own under that name
    // without a second one.
    if (!caption.empty()) {
        auto& t = label("Text", g, std::move(caption), {0, 2}, {size.x - 16, size.y - 8}, fontSize);
        t.fontStyle = engine::FontStyle::Bold;
    }
    return b;
}

engine::Button& iconButton(std::string name, engine::GameObject& parent,
                           std::string_view spritePath, std::string_view iconPath,
                           std::string caption, glm::vec2 pos, glm::vec2 size,
                           std::function<void()> onClick, int fontSize) {
    auto& b = button(std::move(name), parent, spritePath, "", pos, size, std::move(onClick));
    // The icon keeps at least 10 units clear above and below and stops growing at 48: a height of
    // 60 gives 40, a height of 80 gives 48.
    const float iconSize = std::min(48.0f, size.y - 20);
    const float margin = 18, gap = 8;
    const float iconX = -size.x / 2 + margin + iconSize / 2;
    image("Icon", b.gameObject(), iconPath, {iconX, 0}, {iconSize, iconSize});
    // For a 240 by 80 button iconX is -78, so the caption runs from -46 to 102: a box 148 wide
    // centred on 28.
    const float left = iconX + iconSize / 2 + gap, right = size.x / 2 - margin;
    auto& t = label("Text", b.gameObject(), std::move(caption), {(left + right) / 2, 2},
                    {right - left, size.y - 12}, fontSize);
    t.fontStyle = engine::FontStyle::Bold;
    t.wrap = false;
    return b;
}

engine::InputField& inputField(std::string name, engine::GameObject& parent, std::string hint,
                               glm::vec2 pos, engine::InputContentType type, int characterLimit) {
    auto& g = node(std::move(name), parent, pos, {340, 60});
    auto& back = g.addComponent<engine::Image>();
    back.sprite = sprite(art::InputField);
    back.raycastTarget = true;
    if (!back.sprite) back.cornerRadius = 10;
    auto& field = g.addComponent<engine::InputField>();
    field.contentType = type;
    field.characterLimit = characterLimit;
    auto& text = label("Text", g, "", {0, 0}, {310, 50}, 22, ink(), engine::TextAnchor::MiddleLeft);
    auto& placeholder = label("Placeholder", g, std::move(hint), {0, 0}, {310, 50}, 22, ink(),
                              engine::TextAnchor::MiddleLeft);
    placeholder.fontStyle = engine::FontStyle::Italic;
    // One line, as the field's text: a long hint shrinks to fit instead of wrapping.
    text.wrap = placeholder.wrap = false;
    field.textComponent = engine::Ref<engine::Text>(&text);
    field.placeholder = engine::Ref<engine::Text>(&placeholder);
    return field;
}

engine::Image& blocker(engine::GameObject& parent) {
    auto& g = fill("Blocker", parent);
    auto& img = g.addComponent<engine::Image>();
    img.sprite = sprite(art::Overlay);
    img.color = img.sprite ? engine::Color::white() : engine::Color{0, 0, 0, 0.6f};
    img.raycastTarget = true;
    return img;
}

engine::GameObject& cover(std::string name, engine::GameObject& parent, std::string caption) {
    auto& g = fill(std::move(name), parent);
    // The dimmer goes in before the card, so the card, a later child, sits on top of it.
    blocker(g);
    // On a card of its own the caption reads the same over any screen it covers.
    auto& card = image("Card", g, "", {0, 0}, {300, 200}, engine::Color::rgba8(26, 21, 56));
    card.cornerRadius = 34;
    image("Frame", card.gameObject(), art::PanelDark, {0, 0}, {300, 200});
    image("Spinner", card.gameObject(), art::WaitSpinner, {0, 30}, {88, 88})
        .gameObject()
        .addComponent<SpinForever>();
    label("Text", card.gameObject(), std::move(caption), {0, -56}, {270, 40}, 24);
    return g;
}

void styleAsLeave(engine::Button& button) {
    // A button without an image, or a red sprite that is not loaded, leaves the look as it was.
    if (auto* img = button.gameObject().getComponent<engine::Image>())
        if (auto red = sprite(art::ButtonRed)) img->sprite = red;
}

Dialog dialog(std::string name, engine::GameObject& parent, std::string title, std::string message,
              std::string okCaption, std::function<void()> onOk) {
    Dialog d;
    auto& root = fill(std::move(name), parent);
    d.root = &root;
    blocker(root);
    auto& card = image("Card", root, art::Dialog, {0, 0}, {art::kDialogWidth, art::kDialogHeight});
    // image() turned taps off; with them on again, the card itself takes the ones that miss the
    // button.
    card.raycastTarget = true;
    // The title keeps to the ribbon's band, with room for the band's rounded ends.
    const float bandCentreY =
        art::kDialogHeight / 2 - art::kDialogRibbonY - art::kDialogRibbonH / 2;
    const float bandCentreX = art::kDialogRibbonX + art::kDialogRibbonW / 2 - art::kDialogWidth / 2;
    // The band's centre comes to (0, 226), and the title box to 304 by 44 inside the 340 by 56
    // band.
    d.title = &label("Title", card.gameObject(), std::move(title), {bandCentreX, bandCentreY + 1},
                     {art::kDialogRibbonW - 36, art::kDialogRibbonH - 12}, 28);
    d.title->fontStyle = engine::FontStyle::Bold;
    // Wrapping lets a very long title take two small lines rather than run off the band.
    d.title->minSize = 12;
    d.message =
        &label("Message", card.gameObject(), std::move(message), {0, 30}, {360, 260}, 24, ink());
    // Nothing here hides the dialog on a tap, so onOk has to do it if the dialog should close.
    d.ok = &button("OkButton", card.gameObject(), art::ButtonGreen, std::move(okCaption), {0, -180},
                   {240, 80}, std::move(onOk));
    // The back key answers the dialog as its button does.
    d.back = &root.addComponent<engine::BackButton>();
    d.back->button = *d.ok;
    // Hidden last, once the children are in place; the caller shows the dialog by activating
    // d.root.
    root.setActive(false);
    return d;
}

}  // namespace tarvolo::widgets
