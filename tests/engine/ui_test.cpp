// Pointer routing: the topmost raycast target decides who gets a tap.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"

using namespace engine;

namespace {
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
    EXPECT_EQ(input().screenCenter(button->gameObject()), glm::vec2(240, 600));
    EXPECT_TRUE(input().tap(button->gameObject()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, PanelOnTopBlocksAndNonInteractableButtonIgnoresTaps) {
    auto& panel = GameObject::createUI("Panel", canvas);
    panel.transform().setStretch();
    panel.addComponent<Image>();
    EXPECT_FALSE(input().tap(button->gameObject()));
    panel.setActive(false);
    button->setInteractable(false);
    EXPECT_FALSE(input().tap(button->gameObject()));
    button->setInteractable(true);
    EXPECT_TRUE(input().tap(button->gameObject()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiTest, ReleaseAwayFromThePressedButtonIsNoClick) {
    input().pointerDown({240, 600});
    input().pointerUp({20, 20});
    EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, InputFieldTakesTypedTextAndEndsEditingOnEnter) {
    auto& f = GameObject::createUI("Field", canvas);
    f.transform().setCentered({0, 100}, {300, 60});
    f.addComponent<Image>();
    auto& field = f.addComponent<InputField>();
    field.characterLimit = 5;
    std::string ended;
    field.onEndEdit.addListener([&](const std::string& t) { ended = t; });
    ASSERT_TRUE(input().tap(f));
    input().typeText("hello world");
    input().keyDown(Key::Enter);
    EXPECT_EQ(ended, "hello");
    EXPECT_FALSE(field.isFocused());
}
