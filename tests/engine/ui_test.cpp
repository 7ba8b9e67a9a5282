// Pointer routing: the topmost raycast target decides who gets a tap.
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui_input.h"

using namespace engine;

namespace {
// Sends taps, keys and wheel turns through UiInput to a canvas with one button, and checks which
// element reacts and how. The constructor builds the canvas and button, hooks a listener that
// counts clicks, and steps the engine before the test body runs. Tests add further elements to the
// same canvas and read the result from the click counter or from the elements themselves. The
// scroll test also steps after each change, because it compares the list and its bar once both
// have been updated.
struct UiTest : ::testing::Test {
    Engine engine;
    GameObject* canvas = nullptr;
    Button* button = nullptr;
    int clicks = 0;
    UiTest() {
        engine.scenes().registerScene(0, "Ui", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
        canvas = &GameObject::createUI("Canvas");
        canvas->addComponent<Canvas>();
        canvas->transform().setStretch();
        auto& b = GameObject::createUI("Button", canvas);
        b.transform().setCentered({0, -200}, {200, 80});
        b.addComponent<Image>();
        button = &b.addComponent<Button>();
        button->onClick.addListener([this] { ++clicks; });
        engine.step();
    }
    UiInput& input() { return engine.service<UiInput>(); }
};
}  // namespace

TEST_F(UiTest, TapAtTheButtonCentreClicksIt) {
    // The button sits 200 below the middle of the 480 by 800 screen. Screen y grows downwards, so
    // 400 + 200 gives 600, while x stays at 240.
    EXPECT_EQ(input().screenCenter(button->gameObject()), glm::vec2(240, 600));
    EXPECT_TRUE(input().tap(button->gameObject()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, PanelOnTopBlocksAndNonInteractableButtonIgnoresTaps) {
    auto& panel = GameObject::createUI("Panel", canvas);
    panel.transform().setStretch();
    panel.addComponent<Image>();
    // The panel is a later sibling of the button, covers the whole canvas and has an Image, so it
    // receives the tap although it does nothing with it.
    EXPECT_FALSE(input().tap(button->gameObject()));
    panel.setActive(false);
    // With the panel hidden, the button is on top again, and only its interactable flag can refuse
    // the next tap.
    button->setInteractable(false);
    EXPECT_FALSE(input().tap(button->gameObject()));
    button->setInteractable(true);
    EXPECT_TRUE(input().tap(button->gameObject()));
    // Of the three taps only the last one counts.
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ReleaseAwayFromThePressedButtonIsNoClick) {
    input().pointerDown({240, 600});
    // The button spans x 140 to 340 and y 560 to 640, so the press lands on it and this release
    // well outside.
    input().pointerUp({20, 20});
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, InputFieldTakesTypedTextAndEndsEditingOnEnter) {
    auto& f = GameObject::createUI("Field", canvas);
    f.transform().setCentered({0, 100}, {300, 60});
    f.addComponent<Image>();
    auto& field = f.addComponent<InputField>();
    // The limit applies while typing: of "hello world" the field keeps the first five characters,
    // and Enter reports just those.
    field.characterLimit = 5;
    std::string ended;
    field.onEndEdit.addListener([&](const std::string& t) { ended = t; });
    ASSERT_TRUE(input().tap(f));
    input().typeText("hello world");
    input().keyDown(Key::Enter);
    EXPECT_EQ(ended, "hello");
    EXPECT_FALSE(field.isFocused());
}

// A list taller than its view: the bar's handle shows the visible share and follows the
// scroll; a value set on the bar scrolls the list; a list that fits hides an auto-hiding bar.
TEST_F(UiTest, AScrollViewsBarShowsTheVisibleShareAndWhereTheListIsAndHidesWhenAllFits) {
    auto& view = GameObject::createUI("View", canvas);
    view.transform().setCentered({0, 0}, {200, 100});
    view.addComponent<Image>();  // catches the wheel
    auto& scroll = view.addComponent<ScrollRect>();
    scroll.horizontal = false;
    auto& content = GameObject::createUI("Content", &view);
    // Anchored to the view's top edge with its pivot there too, the content hangs down from the
    // top. Its size delta is then simply its height, 400 in a view of 100, at the view's own
    // width.
    content.transform().setAnchors({0, 1}, {1, 1});
    content.transform().setPivot({0.5f, 1});
    content.transform().setSizeDelta({0, 400});
    scroll.content = Ref<GameObject>(&content);
    auto& barObject = GameObject::createUI("Bar", canvas);
    barObject.transform().setCentered({110, 0}, {10, 100});
    auto& handle = GameObject::createUI("Handle", &barObject);
    auto& bar = barObject.addComponent<Scrollbar>();
    bar.handleRect = Ref<GameObject>(&handle);
    scroll.verticalScrollbar = Ref<Scrollbar>(&bar);
    scroll.autoHideVerticalScrollbar = true;
    engine.step();
    auto handleSpan = [&] {
        const Rect r = handle.transform().worldRect(), b = barObject.transform().worldRect();
        return std::pair{r.y - b.y, r.yMax() - b.y};  // from the bar's bottom edge
    };
    // The visible share is 100 / 400. A value of 1 means the top of the list, 0 the bottom.
    EXPECT_FLOAT_EQ(bar.size, 0.25f);
    EXPECT_FLOAT_EQ(bar.value(), 1);
    EXPECT_TRUE(barObject.activeSelf());
    EXPECT_NEAR(handleSpan().first, 75, 0.01);  // a quarter of the bar, at its top
    EXPECT_NEAR(handleSpan().second, 100, 0.01);
    // The point is the middle of the view, so its Image gets the wheel. With 400 of content in a
    // view of 100, 300 is also the furthest the list can go.
    input().scroll({240, 400}, -10);  // down by 300: the bottom of the list
    engine.step();
    EXPECT_FLOAT_EQ(bar.value(), 0);
    EXPECT_NEAR(handleSpan().first, 0, 0.01);
    EXPECT_NEAR(handleSpan().second, 25, 0.01);
    // Here control runs the other way: the bar is set and the list has to follow, instead of the
    // list's position overwriting the bar at the next step.
    bar.setValue(1);  // as a panel that opens at the top of its list
    engine.step();
    EXPECT_NEAR(scroll.normalizedPosition().y, 1, 1e-4);
    EXPECT_NEAR(handleSpan().first, 75, 0.01);
    // 80 fits into the view's 100, so the bar object is switched off. At 300 it must come back,
    // which works only if the check goes on while the bar itself is inactive.
    content.transform().setSizeDelta({0, 80});
    engine.step();
    EXPECT_FALSE(barObject.activeSelf());
    content.transform().setSizeDelta({0, 300});
    engine.step();
    EXPECT_TRUE(barObject.activeSelf());
}
