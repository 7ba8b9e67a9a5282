// What the renderer reads from UI elements: state tints, and copies that keep
// pointing into their own subtree.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {
// Checks two things a UI element must get right for whatever draws it: the tint a Button reports
// as it is pressed, released and disabled, and where an InputField's references point after its
// subtree is copied. The fixture loads an empty scene and steps once, so each test body starts
// with a scene to create its objects in.
struct UiStateTest : ::testing::Test {
    Engine engine;
    UiStateTest() {
        engine.scenes().registerScene(0, "Ui", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
};
}  // namespace

TEST_F(UiStateTest, ASelectableTintsWhenPressedAndKeepsItsNormalTintWhenDisabled) {
    auto& g = GameObject::createUI("Button");
    g.addComponent<Image>();
    auto& b = g.addComponent<Button>();
    b.normalColor = Color::white();
    b.pressedColor = Color{1, 0, 0, 1};
    EXPECT_EQ(b.stateColor(), Color::white());
    b.onPointerDown(PointerEvent{{0, 0}});
    EXPECT_EQ(b.stateColor(), (Color{1, 0, 0, 1}));
    // Disabled: the renderer's one disabled look applies, not a tint of the control's own.
    b.setInteractable(false);
    // The pointer is still down at this point, so red would show if the pressed state outranked
    // the disabled one. White is the normal tint.
    EXPECT_EQ(b.stateColor(), Color::white());
    EXPECT_FALSE(b.isInteractable());
    b.setInteractable(true);
    b.onPointerUp(PointerEvent{{0, 0}});
    EXPECT_TRUE(b.isInteractable());
    // A disabled canvas group disables what it holds.
    auto& group = GameObject::createUI("Group");
    group.addComponent<CanvasGroup>().interactable = false;
    g.setParent(&group);
    // The button's own flag was set back to true above, so only the group it now sits under can
    // make this false.
    EXPECT_FALSE(b.isInteractable());
}

TEST_F(UiStateTest, ACopiedInputFieldAndButtonReferToTheirOwnChildren) {
    auto& field = GameObject::createUI("Field");
    auto& f = field.addComponent<InputField>();
    auto& text = GameObject::createUI("Text", &field);
    f.textComponent = &text.addComponent<Text>();
    auto& ph = GameObject::createUI("Placeholder", &field);
    f.placeholder = &ph.addComponent<Text>();
    auto& look = GameObject::createUI("Look", &field);
    f.targetGraphic = &look.addComponent<Image>();

    GameObject& copy = instantiate(field);
    auto* cf = copy.getComponent<InputField>();
    ASSERT_TRUE(cf);
    // A reference copied as it stood would still point at the original's Text. Each one has to
    // land on the matching child inside the copy.
    EXPECT_EQ(cf->textComponent.get(), copy.find("Text")->getComponent<Text>());
    EXPECT_EQ(cf->placeholder.get(), copy.find("Placeholder")->getComponent<Text>());
    EXPECT_EQ(cf->targetGraphic.get(), copy.find("Look")->getComponent<Image>());
    cf->setText("copy");
    engine.step();
    EXPECT_EQ(copy.find("Text")->getComponent<Text>()->text, "copy");
    // The original's own Text stays empty, so typing into the copy did not reach across.
    EXPECT_EQ(text.getComponent<Text>()->text, "");
}
