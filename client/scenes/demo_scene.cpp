/*
 * Builds a demo scene in code and lets one controller component run it. The builder makes the
 * controller first, then the world objects, the canvas with its widgets and the hidden note, and
 * at the end hands the controller references to the parts it drives. From then on the button and
 * field listeners call its handlers, while its update moves the bar, the timer and the wheel by
 * the game clock. Several images get a plain colour when their sprite is missing, so the scene
 * stays usable without the art.
 */
#include "scenes/demo_scene.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/media/renderers.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/art_catalog.h"

namespace tarvolo::scenes {

namespace art = tarvolo::host::art;
using engine::Color;
using engine::GameObject;

namespace {

// The demo's behaviour: counts taps, shows and hides the note, greets the typed
// name, turns the wheel and runs the progress bar.
class DemoController : public engine::Component {
  public:
    // Set by buildDemoScene once the objects exist. counter, greeting, toggleLabel and, in
    // onToggle, note are used without a check, so they must be set before the first click or edit.
    engine::Ref<engine::Text> counter;
    engine::Ref<engine::Text> greeting;
    engine::Ref<GameObject> note;
    engine::Ref<engine::Text> toggleLabel;
    engine::Ref<engine::Image> progress;
    engine::Ref<engine::Image> timer;
    engine::Ref<GameObject> wheel;
    engine::Ref<engine::ParticleSystem> burst;
    engine::Ref<engine::AudioSource> sound;
    engine::AudioClipPtr clickClip;
    int taps = 0;

    // The burst and the sound are extras: without the particle system, the source or the clip, a
    // tap still counts.
    void onTap() {
        ++taps;
        // The count turns gold once tapped, so a screenshot shows the change.
        counter->text = "Taps: <color=#FFC83D>" + std::to_string(taps) + "</color>";
        if (burst) burst->emit(24);
        if (sound && clickClip) sound->playOneShot(clickClip);
    }
    // The caption names what the next press will do, so it has to start in step with the note:
    // hidden, with "Show note". Escape comes through here as well, which keeps the two together.
    void onToggle() {
        bool show = !note->activeSelf();
        note->setActive(show);
        toggleLabel->text = show ? "Hide note" : "Show note";
    }
    void onName(const std::string& name) {
        greeting->text = name.empty() ? "Who are you?" : "Hello, <b>" + name + "</b>!";
    }
    void update() override {
        double t = engine::gameTime().time;
        // Fills up in four seconds and starts over: at t = 5 the amount is 0.25.
        if (progress) progress->setFillAmount(float(std::fmod(t / 4.0, 1.0)));
        // Runs the other way, from full to empty in three seconds: at t = 4 it is 1 - 0.33 = 0.67.
        if (timer) timer->setFillAmount(float(1.0 - std::fmod(t / 3.0, 1.0)));
        // Turns 30 degrees a second, a full turn in 12 s: at t = 13 the angle is -30. The
        // remainder is taken in double before the cast, so the float keeps its precision however
        // long the demo runs.
        if (wheel)
            wheel->transform().setLocalEulerAngles({0, 0, float(-std::fmod(t * 30.0, 360.0))});
        auto& input = engine::Engine::current().service<engine::UiInput>();
        // Escape only closes: the toggle is called just while the note is showing, so the key
        // cannot open it.
        if (input.getKeyDown(engine::Key::Escape) && note && note->activeSelf()) onToggle();
    }
};

engine::SpritePtr sprite(std::string_view path) { return engine::resources().sprite(path); }

// Returns the new Text, so that callers can set style, wrapping or rich text afterwards.
engine::Text& addText(GameObject& g, std::string text, int size, Color color = Color::white(),
                      engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter) {
    auto& t = g.addComponent<engine::Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.color = color;
    t.alignment = anchor;
    return t;
}

// Returns the object and not its Text; callers that need the Text fetch it with getComponent.
GameObject& label(GameObject* parent, std::string name, glm::vec2 pos, glm::vec2 size,
                  std::string text, int fontSize, Color color = Color::white()) {
    auto& g = GameObject::createUI(std::move(name), parent);
    g.transform().setCentered(pos, size);
    addText(g, std::move(text), fontSize, color);
    return g;
}

// The skin is sliced so that its corners keep their shape at any size. labelOut, when given,
// receives the caption's Text; the toggle button needs it because its caption changes.
GameObject& button(GameObject* parent, std::string name, glm::vec2 pos, glm::vec2 size,
                   std::string_view skin, std::string text, engine::Text** labelOut = nullptr) {
    auto& g = GameObject::createUI(std::move(name), parent);
    g.transform().setCentered(pos, size);
    auto& img = g.addComponent<engine::Image>();
    img.sprite = sprite(skin);
    img.type = engine::ImageType::Sliced;
    // Half the height gives fully round ends: 36 for a button 72 high.
    img.cornerRadius = size.y / 2;
    if (!img.sprite) img.color = Color::rgba8(60, 170, 90);
    g.addComponent<engine::Button>();
    auto& l = GameObject::createUI("Label", &g);
    l.transform().setStretch(8, 6, 8, 10);
    auto& t = addText(l, std::move(text), 26);
    t.fontStyle = engine::FontStyle::Bold;
    auto& shadow = l.addComponent<engine::Shadow>();
    shadow.effectColor = Color{0, 0, 0, 0.35f};
    shadow.effectDistance = {0, -2};
    if (labelOut) *labelOut = &t;
    return g;
}

}  // namespace

void buildDemoScene(engine::Scene&) {
    // Made first because the sound source sits on the same object; the reference stays in use to
    // the end of the function, where the controller gets its parts.
    auto& ctl = GameObject::create("Demo").addComponent<DemoController>();
    ctl.clickClip = engine::resources().clip(art::SoundButtonClick);
    ctl.sound = &ctl.gameObject().addComponent<engine::AudioSource>();

    // World: a camera, the turning wheel and a line under it.
    auto& cam = GameObject::create("Main Camera");
    cam.tag = "MainCamera";
    auto& camera = cam.addComponent<engine::Camera>();
    camera.orthographicSize = 4;
    camera.backgroundColor = Color::rgba8(28, 22, 64);
    cam.transform().setLocalPosition({0, 0, -10});

    // Behind the world: the background canvas.
    auto& back = GameObject::createUI("Backdrop");
    back.transform().setStretch();
    auto& backCanvas = back.addComponent<engine::Canvas>();
    backCanvas.renderMode = engine::Canvas::RenderMode::ScreenSpaceCamera;
    // Negative, while the rim, the pointer and the line use 1 to 3, so the backdrop stays behind
    // them.
    backCanvas.sortingOrder = -10;
    auto& bg = back.addComponent<engine::Image>();
    bg.sprite = sprite(art::BackgroundMain);
    bg.raycastTarget = false;
    if (!bg.sprite) bg.color = Color::rgba8(40, 30, 90);

    auto& wheel = GameObject::create("Wheel");
    wheel.transform().setLocalPosition({0, 2.0f, 0});
    wheel.transform().setLocalScale({0.45f, 0.45f, 1});
    auto& face = wheel.addComponent<engine::SpriteRenderer>();
    face.sprite = sprite(art::wheelFace(8));
    // The rim and the pointer are objects of their own and not children of the wheel: update turns
    // the wheel object, and children would turn with it. The rim's position and scale repeat the
    // wheel's, so the two must be changed together.
    auto& rim = GameObject::create("Rim");
    rim.transform().setLocalPosition({0, 2.0f, 0});
    rim.transform().setLocalScale({0.45f, 0.45f, 1});
    auto& rimSr = rim.addComponent<engine::SpriteRenderer>();
    rimSr.sprite = sprite(art::WheelRim);
    rimSr.sortingOrder = 1;
    auto& pointer = GameObject::create("Pointer");
    pointer.transform().setLocalPosition({0, 3.05f, 0});
    pointer.transform().setLocalScale({0.6f, 0.6f, 1});
    auto& pointerSr = pointer.addComponent<engine::SpriteRenderer>();
    pointerSr.sprite = sprite(art::WheelPointer);
    pointerSr.sortingOrder = 2;
    auto& line = GameObject::create("Wave").addComponent<engine::LineRenderer>();
    // The count comes before the loop that fills the points. From x = -2.2 in steps of 0.183 the
    // last one, i = 24, lands at 2.19, and the sine keeps y between -0.12 and 0.02.
    line.setPositionCount(25);
    for (int i = 0; i < 25; ++i)
        line.setPosition(i, {-2.2f + i * 0.183f, -0.05f + 0.07f * std::sin(i * 0.9f), 0});
    line.startWidth = line.endWidth = 0.04f;
    line.startColor = Color::rgba8(255, 214, 90, 200);
    line.endColor = Color::rgba8(255, 120, 200, 200);
    line.sortingOrder = 3;

    // The interface.
    auto& canvasObj = GameObject::createUI("Canvas");
    canvasObj.transform().setStretch();
    canvasObj.addComponent<engine::Canvas>();
    GameObject* c = &canvasObj;

    // Widget positions are centres measured from the middle of the 480 x 800 screen: the title at
    // 360 with a height of 56 reaches 388 of the 400 available.
    auto& title = label(c, "Title", {0, 360}, {440, 56}, "Tarvolo demo", 36);
    title.getComponent<engine::Text>()->fontStyle = engine::FontStyle::Bold;
    auto& outline = title.addComponent<engine::Outline>();
    outline.effectColor = Color::rgba8(90, 30, 120, 220);
    outline.effectDistance = {2, -2};

    auto& coin = GameObject::createUI("Coin", c);
    coin.transform().setCentered({-180, 210}, {72, 72});
    auto& coinImg = coin.addComponent<engine::Image>();
    coinImg.sprite = sprite(art::IconCoin);
    coinImg.preserveAspect = true;
    if (!coinImg.sprite) coinImg.color = Color::rgba8(250, 200, 60);

    auto& timerObj = GameObject::createUI("Timer", c);
    timerObj.transform().setCentered({180, 210}, {64, 64});
    auto& timer = timerObj.addComponent<engine::Image>();
    timer.type = engine::ImageType::Filled;
    timer.fillMethod = engine::FillMethod::Radial360;
    timer.fillOrigin = 2;
    timer.color = Color::rgba8(120, 220, 255);
    // Half of 64, which rounds the square image into a disc for the radial fill.
    timer.cornerRadius = 32;
    timer.raycastTarget = false;

    auto& counter = label(c, "Counter", {0, 70}, {300, 48}, "Taps: 0", 32);
    auto& counterText = *counter.getComponent<engine::Text>();
    counterText.fontStyle = engine::FontStyle::Bold;

    // Filled in by the toggle button's call below and handed to the controller at the end.
    engine::Text* toggleLabel = nullptr;
    auto& tapBtn = button(c, "TapButton", {-110, 0}, {200, 72}, art::ButtonGreen, "Tap me");
    auto& toggleBtn =
        button(c, "ToggleButton", {110, 0}, {200, 72}, art::ButtonBlue, "Show note", &toggleLabel);

    // A coin burst above the tap button, drawn in canvas pixels.
    auto& burstObj = GameObject::createUI("Burst", &tapBtn);
    burstObj.transform().setCentered({0, 0}, {10, 10});
    auto& burst = burstObj.addComponent<engine::ParticleSystem>();
    burst.startSpeed = 160;
    burst.startSize = 14;
    burst.startLifetime = 0.7f;
    burst.gravity = 300;
    burst.startColor = Color::rgba8(255, 206, 64);
    burst.sprite = sprite(art::SlotSparkle);

    // The name field and its greeting.
    auto& field = GameObject::createUI("NameField", c);
    field.transform().setCentered({0, -80}, {360, 56});
    auto& fieldImg = field.addComponent<engine::Image>();
    fieldImg.sprite = sprite(art::InputField);
    fieldImg.type = engine::ImageType::Sliced;
    fieldImg.cornerRadius = 12;
    auto& input = field.addComponent<engine::InputField>();
    input.characterLimit = 16;
    auto& fieldText = GameObject::createUI("Text", &field);
    fieldText.transform().setStretch(16, 4, 16, 4);
    input.textComponent =
        &addText(fieldText, "", 24, Color::rgba8(40, 40, 60), engine::TextAnchor::MiddleLeft);
    // The field is one line high, so its text must not wrap. With rich text off, a typed tag shows
    // as the letters it consists of.
    input.textComponent->wrap = false;
    input.textComponent->richText = false;
    auto& ph = GameObject::createUI("Placeholder", &field);
    // Same insets as the typed text, so the hint stands where the name will appear.
    ph.transform().setStretch(16, 4, 16, 4);
    input.placeholder = &addText(ph, "Type your name", 24, Color::rgba8(140, 140, 160),
                                 engine::TextAnchor::MiddleLeft);
    input.placeholder->fontStyle = engine::FontStyle::Italic;
    // Same wording as onName uses for an empty name, so clearing the field brings the first view
    // back.
    auto& greet =
        label(c, "Greeting", {0, -130}, {440, 36}, "Who are you?", 24, Color::rgba8(230, 230, 255));

    // Progress bar.
    auto& barBack = GameObject::createUI("ProgressBack", c);
    barBack.transform().setCentered({0, -170}, {300, 20});
    auto& barBackImg = barBack.addComponent<engine::Image>();
    barBackImg.color = Color::rgba8(0, 0, 0, 110);
    barBackImg.cornerRadius = 10;
    barBackImg.raycastTarget = false;
    auto& bar = GameObject::createUI("Progress", &barBack);
    // Insets of 3 leave 294 x 14 of the 300 x 20 back, so the radius of 7 is half the height here,
    // as 10 is there.
    bar.transform().setStretch(3, 3, 3, 3);
    auto& barImg = bar.addComponent<engine::Image>();
    barImg.sprite = sprite(art::ProgressFill);
    barImg.type = engine::ImageType::Filled;
    // White leaves the sprite's own colours as they are; without a sprite the colour itself makes
    // the bar visible.
    barImg.color = barImg.sprite ? Color::white() : Color::rgba8(120, 230, 120);
    barImg.cornerRadius = 7;
    barImg.raycastTarget = false;

    // The list: twenty rows in a clipped, scrollable viewport.
    auto& list = GameObject::createUI("List", c);
    list.transform().setCentered({0, -290}, {440, 200});
    auto& listBg = list.addComponent<engine::Image>();
    listBg.color = Color::rgba8(0, 0, 0, 90);
    listBg.cornerRadius = 14;
    auto& scroll = list.addComponent<engine::ScrollRect>();
    scroll.horizontal = false;
    auto& viewport = GameObject::createUI("Viewport", &list);
    viewport.transform().setStretch(6, 6, 6, 6);
    viewport.addComponent<engine::RectMask2D>();
    auto& content = GameObject::createUI("Content", &viewport);
    // Pinned to the viewport's top edge over its full width. With a zero size delta the width
    // follows the viewport, and the height is left to the layout group.
    content.transform().setAnchors({0, 1}, {1, 1});
    content.transform().setPivot({0.5f, 1});
    content.transform().setSizeDelta({0, 0});
    auto& layout = content.addComponent<engine::LayoutGroup>();
    layout.spacing = 6;
    layout.paddingTop = layout.paddingBottom = 4;
    scroll.content = &content;
    scroll.viewport = &viewport;
    // Rows count from 1, and the icon follows the remainder by three: row 1 gets the token and
    // +250, row 2 the gift and +500, row 3 the star and +750.
    for (int i = 1; i <= 20; ++i) {
        auto& row = GameObject::createUI("Row" + std::to_string(i), &content);
        row.transform().setSizeDelta({420, 44});
        auto& rowImg = row.addComponent<engine::Image>();
        rowImg.sprite = sprite(art::ListRow);
        rowImg.type = engine::ImageType::Sliced;
        rowImg.cornerRadius = 10;
        // Without the row art, odd rows are a little more opaque than even ones, so neighbours can
        // be told apart.
        if (!rowImg.sprite)
            rowImg.color =
                i % 2 ? Color::rgba8(255, 255, 255, 40) : Color::rgba8(255, 255, 255, 24);
        auto& icon = GameObject::createUI("Icon", &row);
        icon.transform().setCentered({-180, 0}, {32, 32});
        auto& iconImg = icon.addComponent<engine::Image>();
        iconImg.sprite = sprite(i % 3 == 0   ? art::IconStar
                                : i % 3 == 1 ? art::IconToken
                                             : art::IconGift);
        iconImg.preserveAspect = true;
        iconImg.raycastTarget = false;
        auto& rowLabel = GameObject::createUI("Label", &row);
        rowLabel.transform().setStretch(50, 0, 12, 0);
        addText(rowLabel,
                "Row " + std::to_string(i) + "  <color=#D98A00>+" + std::to_string(i * 250) +
                    "</color>",
                20, Color::rgba8(60, 50, 90), engine::TextAnchor::MiddleLeft);
    }
    // Twenty rows of 44, 19 gaps of 6 and 4 at each end make 1002, against a viewport 188 high.
    // The layout has to run before the scroll position is set, because that position is relative
    // to the content's height; 1 is the top.
    layout.layoutNow();
    scroll.setNormalizedPosition({0, 1});

    // The note: a dialog over everything, hidden until the toggle opens it.
    auto& noteObj = GameObject::createUI("Note", c);
    noteObj.transform().setCentered({0, 150}, {380, 220});
    auto& noteImg = noteObj.addComponent<engine::Image>();
    noteImg.sprite = sprite(art::Dialog);
    noteImg.type = engine::ImageType::Sliced;
    noteImg.cornerRadius = 24;
    if (!noteImg.sprite) noteImg.color = Color::rgba8(250, 245, 255);
    auto& noteText =
        label(&noteObj, "NoteText", {0, -14}, {320, 120},
              "Scripts tap, type and wait;\n<color=#E0457B>screenshots</color> show the result.",
              22, Color::rgba8(70, 50, 110));
    noteText.getComponent<engine::Text>()->wrap = true;
    // Switched off only after its text has been added, and in agreement with the toggle's first
    // caption.
    noteObj.setActive(false);

    ctl.counter = &counterText;
    ctl.greeting = greet.getComponent<engine::Text>();
    ctl.note = &noteObj;
    ctl.toggleLabel = toggleLabel;
    ctl.progress = &barImg;
    ctl.timer = &timer;
    ctl.wheel = &wheel;
    ctl.burst = &burst;
    // The listeners keep a plain pointer, so the controller must live as long as the buttons and
    // the field that call it.
    DemoController* self = &ctl;
    tapBtn.getComponent<engine::Button>()->onClick.addListener([self] { self->onTap(); });
    toggleBtn.getComponent<engine::Button>()->onClick.addListener([self] { self->onToggle(); });
    input.onValueChanged.addListener([self](const std::string& s) { self->onName(s); });
}

// Hands over the builder as a function under a fixed index and name, instead of building the scene
// here.
void registerDemoScene(engine::SceneManager& scenes) {
    scenes.registerScene(kDemoSceneIndex, kDemoSceneName, buildDemoScene);
}

}  // namespace tarvolo::scenes
