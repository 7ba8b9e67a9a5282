#pragma once
// Pointer and keyboard routing for UI (the window host and the test scripts
// both go through here). Screen points are window pixels of the 480 x 800
// screen with the origin at the top-left, as a window reports them.
#include <glm/vec2.hpp>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace engine {

class Engine;
class InputField;

enum class Key { Escape, Enter, Backspace, Left, Right, Up, Down, Space, Tab };

class UiInput : public FrameSystem {
  public:
    explicit UiInput(Engine& engine);
    ~UiInput() override;
    void tick(FramePhase phase) override { endFrame(); }

    // The object whose handler would receive a pointer at this screen point:
    // the topmost raycast-target graphic under it decides, then its nearest
    // ancestor that handles pointers. Null when nothing (or a blocker) is hit.
    GameObject* hitTest(glm::vec2 screenPoint) const;
    // The topmost raycast-target graphic itself, handler or not.
    GameObject* topmostGraphic(glm::vec2 screenPoint) const;
    // Every raycast-target graphic under the point, topmost first.
    std::vector<GameObject*> graphicsAt(glm::vec2 screenPoint) const;

    void pointerDown(glm::vec2 screenPoint);
    void pointerMove(glm::vec2 screenPoint);
    // Release; a release over the element that was pressed is a click.
    void pointerUp(glm::vec2 screenPoint);
    void scroll(glm::vec2 screenPoint, float amount);

    // Taps an object directly (its rect centre), as a finger would. False when
    // the object is not hit at its centre (covered, inactive or not interactable).
    bool tap(GameObject& object);
    bool press(GameObject& object);
    bool release(GameObject& object);
    // The centre of the object's rectangle in screen points.
    glm::vec2 screenCenter(const GameObject& object) const;

    // Keyboard: text goes to the focused input field; keys are visible for one frame.
    // Escape is the back key: it goes to back().
    void typeText(const std::string& utf8);
    void keyDown(Key key);
    // The back key: ends the focused field's editing (the keyboard closes), else offers it to
    // the back handlers, topmost first (see BackHandler). True when something used it.
    bool back();
    // True in the frame the key went down (cleared at the end of each frame).
    bool getKeyDown(Key key) const;
    InputField* focused() const { return focused_.get(); }
    void setFocused(InputField* field);
    void endFrame();

  private:
    Engine& engine_;
    Ref<GameObject> pressed_;
    Ref<GameObject> dragging_;
    glm::vec2 pressPoint_{0, 0};
    glm::vec2 lastPoint_{0, 0};
    Ref<InputField> focused_;
    unsigned keysDown_ = 0;
};

// Screen point (top-left origin) ↔ canvas point (bottom-left origin, y up).
glm::vec2 screenToCanvas(glm::vec2 screen);
glm::vec2 canvasToScreen(glm::vec2 canvas);

}  // namespace engine
