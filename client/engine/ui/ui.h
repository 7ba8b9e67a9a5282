#pragma once
// UI elements on rect-transform objects under a Canvas. Graphics draw in tree
// order (later siblings on top); a graphic with raycastTarget blocks pointers
// for everything beneath it. Pointer targets are found by UiInput (ui_input.h).
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/media/texture.h"
#include "engine/ui/event.h"

namespace engine {

struct PointerEvent {
    glm::vec2 position;  // canvas pixels, y up
    glm::vec2 delta{0, 0};
    int pointerId = 0;
};

// Implemented by components that react to pointers (buttons, scroll views, hold-to-spin).
class PointerHandler {
  public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onBeginDrag(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onEndDrag(const PointerEvent&) {}
    virtual void onScroll(const PointerEvent&) {}
    // False makes the handler ignore pointers (a disabled button still blocks them).
    virtual bool acceptsPointer() const { return true; }
    // True for handlers that take drags (scroll views); drags skip handlers that do not.
    virtual bool handlesDrag() const { return false; }
};

// Marks the root of a UI tree (a screen-space canvas of 480 x 800 reference pixels).
class Canvas : public Cloneable<Canvas> {
  public:
    // Overlay canvases draw above everything in the world; camera canvases take
    // part in the world's sorting order (a slot background behind sprite reels).
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;
};

// Fades and blocks a whole subtree.
class CanvasGroup : public Cloneable<CanvasGroup> {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};

class Graphic : public Component {
  public:
    Color color = Color::white();
    bool raycastTarget = true;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class FontStyle { Normal, Bold, Italic, BoldItalic };

// A label. Rich text supports <color=#RRGGBB[AA]> or <color=name>…</color>, <b>, <i>, <size=N>.
class Text : public Cloneable<Text, Graphic> {
  public:
    Text() { raycastTarget = false; }
    std::string text;
    int fontSize = 24;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool richText = true;
    bool wrap = true;
    // Shrinks the font to fit the rectangle (down to minSize).
    bool bestFit = false;
    int minSize = 10;
    std::string font = "DejaVu Sans";
    // The text with markup removed (what a player reads).
    std::string plainText() const;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };

class Image : public Cloneable<Image, Graphic> {
  public:
    SpritePtr sprite;
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;  // 0..1, used when type is Filled
    bool fillClockwise = true;
    int fillOrigin = 0;  // 0: left/bottom
    bool preserveAspect = false;
    // Corner radius in pixels when there is no sprite (a plain rounded panel).
    float cornerRadius = 0;
    void setFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
};

class RawImage : public Cloneable<RawImage, Graphic> {
  public:
    TexturePtr texture;
    Rect uvRect{0, 0, 1, 1};
};

// Base of interactive elements; a non-interactable one still blocks pointers.
class Selectable : public Component, public PointerHandler {
  public:
    bool interactable() const { return interactable_; }
    void setInteractable(bool v) { interactable_ = v; }
    // Interactable, active, and not inside a non-interactable CanvasGroup.
    bool isInteractable() const;
    bool acceptsPointer() const override { return isInteractable(); }
    // Colour tints applied to the target graphic by state (the renderer reads them). A control
    // that is not interactable has one look for all, drawn by the renderer over the control and
    // everything inside it (without colour, faded): a control never paints its own greyed look.
    Color normalColor = Color::white();
    Color pressedColor = Color::rgba8(200, 200, 200);
    // The graphic the state tint applies to; unset means the Image on this object.
    Ref<Graphic> targetGraphic;
    // The tint for the current state: pressed or normal (disabled controls keep the normal tint
    // under the common disabled look).
    Color stateColor() const;
    bool isPressed() const { return pressed_; }
    void onPointerDown(const PointerEvent&) override { pressed_ = true; }
    void onPointerUp(const PointerEvent&) override { pressed_ = false; }
    void onCloned(const CloneMap& map) override { targetGraphic = map.remap(targetGraphic); }

  private:
    bool interactable_ = true;
    bool pressed_ = false;
};

class Button : public Cloneable<Button, Selectable> {
  public:
    Event<> onClick;
    void onPointerClick(const PointerEvent&) override;
    // What a tap does: runs the click listeners when interactable.
    void click();
};

class Toggle : public Cloneable<Toggle, Selectable> {
  public:
    Event<bool> onValueChanged;
    bool isOn() const { return isOn_; }
    void setIsOn(bool on);
    // Changes the value without notifying listeners.
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    void onPointerClick(const PointerEvent&) override;

  private:
    bool isOn_ = false;
};

enum class InputContentType { Standard, IntegerNumber, DecimalNumber, EmailAddress, Password };

class InputField : public Cloneable<InputField, Selectable> {
  public:
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    InputContentType contentType = InputContentType::Standard;
    int characterLimit = 0;  // 0 = none
    Ref<Text> textComponent;
    Ref<Text> placeholder;

    const std::string& text() const { return text_; }
    // Sets the text (clipped to the limit and content type) and notifies onValueChanged.
    void setText(const std::string& t);
    bool isFocused() const { return focused_; }
    void activate();
    void deactivate();  // ends editing: onEndEdit
    // Typing into the focused field (the host's keyboard, the test scripts).
    void typeText(const std::string& utf8);
    void backspace();
    void submit();
    void onPointerClick(const PointerEvent&) override { activate(); }
    void lateUpdate() override;
    void onCloned(const CloneMap& map) override;

  private:
    std::string text_;
    bool focused_ = false;
    bool accepts(char32_t c) const;
};

class Scrollbar : public Cloneable<Scrollbar, Selectable> {
  public:
    enum class Direction { LeftToRight, BottomToTop };
    Direction direction = Direction::BottomToTop;
    Event<float> onValueChanged;
    float value() const { return value_; }
    void setValue(float v);
    float size = 0.2f;
    // The handle inside the bar's track (optional): a scroll view that drives this bar places
    // it by value and sizes it by `size` along the bar.
    Ref<GameObject> handleRect;
    void onCloned(const CloneMap& map) override;

  private:
    float value_ = 1;
};

// Scrolls `content` inside `viewport` (its own rect when unset); children are clipped to the
// viewport.
class ScrollRect : public Cloneable<ScrollRect>, public PointerHandler {
  public:
    Ref<GameObject> content;
    Ref<GameObject> viewport;
    bool horizontal = true;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;
    float scrollSensitivity = 30;
    Ref<Scrollbar> verticalScrollbar;
    Ref<Scrollbar> horizontalScrollbar;
    // The vertical bar shows the visible share of the content and where it is (every frame);
    // with this set, it is hidden while the whole content fits in the view.
    bool autoHideVerticalScrollbar = false;
    Event<glm::vec2> onValueChanged;
    glm::vec2 velocity{0, 0};

    // 0..1 on each axis (y: 1 = top), as scroll bars show it.
    glm::vec2 normalizedPosition() const;
    void setNormalizedPosition(glm::vec2 p);
    void stopMovement() { velocity = {0, 0}; }
    bool isDragging() const { return dragging_; }

    bool handlesDrag() const override { return true; }
    void onBeginDrag(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onEndDrag(const PointerEvent& e) override;
    void onScroll(const PointerEvent& e) override;
    void lateUpdate() override;
    void onCloned(const CloneMap& map) override;
    // Sets the vertical bar's size, value and handle from the content and the view.
    void updateVerticalScrollbar();

  private:
    float shownBarValue_ = -1;  // the vertical bar's value as this view last set it
    void moveContent(glm::vec2 delta);
    void clampContent();
    bool dragging_ = false;
};

// Receives the back key (Escape in the window, the phone's back button). UiInput::back() offers
// it to the topmost handler first: handlers of a higher layer before lower ones, and within a
// layer the one drawn last (an open panel above the screen) first. The first that answers
// true has used it; a handler that is not active and enabled is skipped.
class BackHandler {
  public:
    virtual ~BackHandler() = default;
    virtual bool onBack() = 0;
    // Panels are layer 0; a scene's own handler (leave the scene, ask to quit) is below them.
    virtual int backLayer() const { return 0; }
};

// The back key as a panel's close button, or an action: on an open panel it closes the panel
// the way its button does. A button that is shown but not interactable keeps the key (the panel
// stays open, as its greyed button says); a hidden one lets it pass to what lies beneath.
class BackButton : public Cloneable<BackButton>, public BackHandler {
  public:
    // The button to click; unset: the Button on this object.
    Ref<Button> button;
    // Instead of a button: what back does; false lets the key pass on.
    std::function<bool()> action;
    int layer = 0;
    bool onBack() override;
    int backLayer() const override { return layer; }
    void onCloned(const CloneMap& map) override { button = map.remap(button); }
};

// Draws a Text again under itself, offset and in another colour (a drop shadow).
class Shadow : public Cloneable<Shadow> {
  public:
    Color effectColor = Color{0, 0, 0, 0.5f};
    glm::vec2 effectDistance{1, -1};  // canvas pixels, y up
};

// Draws a Text outlined: the shadow repeated around the glyphs.
class Outline : public Cloneable<Outline, Shadow> {};

// Clips children to this object's rectangle (used by scroll viewports).
class RectMask2D : public Cloneable<RectMask2D> {};

// Lays children out in a column or row (spacing, padding); sizes the content for scroll views.
class LayoutGroup : public Cloneable<LayoutGroup> {
  public:
    enum class Axis { Vertical, Horizontal, Grid };
    Axis axis = Axis::Vertical;
    float spacing = 8;
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    glm::vec2 cellSize{100, 100};  // Grid
    int columns = 3;               // Grid
    // Grows this rect to hold all active children along the axis (content size fitter).
    bool fitContent = true;
    void lateUpdate() override;
    void layoutNow();
};

}  // namespace engine
