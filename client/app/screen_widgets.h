#pragma once
// Small builders for the reward game's screens: panels, labels, buttons,
// dialogs and overlays on UI objects, with sprites named by art path.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace tarvolo::widgets {

// The sprite registered at an art path (nullptr when the art is not loaded, as in tests).
engine::SpritePtr sprite(std::string_view path);

// A centred UI object of a fixed size.
engine::GameObject& node(std::string name, engine::GameObject& parent, glm::vec2 pos,
                         glm::vec2 size);
// A full-parent UI object.
engine::GameObject& fill(std::string name, engine::GameObject& parent);
// An image (sprite by path, or a plain rounded panel in `tint` when it has none).
engine::Image& image(std::string name, engine::GameObject& parent, std::string_view spritePath,
                     glm::vec2 pos, glm::vec2 size, engine::Color tint = engine::Color::white());
// A label.
engine::Text& label(std::string name, engine::GameObject& parent, std::string text, glm::vec2 pos,
                    glm::vec2 size, int fontSize = 24, engine::Color color = engine::Color::white(),
                    engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
// A button with a sprite and a caption child named "Text"; onClick runs on a tap.
engine::Button& button(std::string name, engine::GameObject& parent, std::string_view spritePath,
                       std::string caption, glm::vec2 pos, glm::vec2 size,
                       std::function<void()> onClick, int fontSize = 26);
// A button with an icon at its left and the caption in the room to the icon's right, so the
// two never meet; the icon is a child named "Icon", the caption "Text".
engine::Button& iconButton(std::string name, engine::GameObject& parent,
                           std::string_view spritePath, std::string_view iconPath,
                           std::string caption, glm::vec2 pos, glm::vec2 size,
                           std::function<void()> onClick, int fontSize = 26);
// A text field on the field art: the entered text and its hint (child "Placeholder") in the
// dark ink of light cards, the hint told apart by its slant, so both read (a pale hint would not).
engine::InputField& inputField(std::string name, engine::GameObject& parent, std::string hint,
                               glm::vec2 pos, engine::InputContentType type, int characterLimit);
// A full-screen dimmer that swallows taps (the back of panels and dialogs).
engine::Image& blocker(engine::GameObject& parent);

// A cover while something runs (signing in or out, a video starting, saving), active: a
// dimmer that swallows taps and a dark card with a turning spinner and the caption.
engine::GameObject& cover(std::string name, engine::GameObject& parent, std::string caption);

// A modal dialog, inactive: dimmer, card with a title on its ribbon (shrunk to
// one line inside the ribbon's band when it is long), a body text named
// "Message" and one button named "OkButton".
struct Dialog {
    engine::GameObject* root = nullptr;
    engine::Text* title = nullptr;
    engine::Text* message = nullptr;
    engine::Button* ok = nullptr;
    // The back key on the open dialog: clicks `ok` unless set to another button.
    engine::BackButton* back = nullptr;
};
Dialog dialog(std::string name, engine::GameObject& parent, std::string title, std::string message,
              std::string okCaption, std::function<void()> onOk);
// Gives a button the red look of the actions that leave the game (Exit, Quit).
void styleAsLeave(engine::Button& button);

// The dark text colour of light cards.
inline engine::Color ink() { return engine::Color::rgba8(48, 40, 72); }
inline engine::Color gold() { return engine::Color::rgba8(255, 214, 90); }

}  // namespace tarvolo::widgets
