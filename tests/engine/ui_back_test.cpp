// The back key: offered to the topmost handler first, a panel's close button
// before the scene's own handler, skipped past hidden panels, and used by a
// focused input field first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"

using namespace engine;

namespace {

// Checks who gets the back key, using a shared log: panels write a "close" line from their
// button's listener and the scene's own handler writes "scene". The fixture puts this handler on
// the canvas, and each test adds panels, presses back and compares the log and the returned flag.
// No frames are stepped in between, so hiding a panel has to take effect for the very next press.
struct SceneBack : Cloneable<SceneBack>, BackHandler {
    std::vector<std::string>* log = nullptr;
    bool onBack() override {
        log->push_back("scene");
        return true;
    }
    // The negative layer ranks this handler behind the panels' back buttons, so it is asked only
    // when none of them takes the key.
    int backLayer() const override { return -1; }
};

struct UiBackTest : ::testing::Test {
    Engine engine;
    std::vector<std::string> log;
    GameObject* canvas = nullptr;
    UiBackTest() {
        engine.scenes().registerScene(0, "Ui", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
        canvas = &GameObject::createUI("Canvas");
        canvas->addComponent<Canvas>();
        canvas->addComponent<SceneBack>().log = &log;
    }
    UiInput& input() { return engine.service<UiInput>(); }
    // A panel whose close button hides it; back clicks that button.
    GameObject& panel(const std::string& name, GameObject* parent) {
        auto& p = GameObject::createUI(name, parent);
        auto& close = GameObject::createUI("Close", &p);
        auto& b = close.addComponent<Button>();
        // The name is copied because the parameter may refer to a temporary string, while the
        // panel belongs to the engine and can be captured by reference.
        b.onClick.addListener([this, &p, name] {
            log.push_back("close " + name);
            p.setActive(false);
        });
        p.addComponent<BackButton>().button = b;
        return p;
    }
};

}  // namespace

TEST_F(UiBackTest, BackClosesTheTopmostPanelFirstThenTheNextThenReachesTheScene) {
    auto& menu = panel("Menu", canvas);
    panel("Dialog", canvas);  // drawn after the menu: on top
    // Created last, this panel would be on top if it were active, so the first press would go to
    // it instead of Dialog.
    auto& hidden = panel("Hidden", canvas);
    hidden.setActive(false);
    input().keyDown(Key::Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"close Dialog"}));
    EXPECT_TRUE(input().back());
    EXPECT_FALSE(menu.activeSelf());
    EXPECT_TRUE(input().back());
    EXPECT_EQ(log, (std::vector<std::string>{"close Dialog", "close Menu", "scene"}));
}

TEST_F(UiBackTest, AGreyedCloseButtonKeepsThePanelOpenAndTheKeyFromTheScene) {
    auto& wheel = panel("Wheel", canvas);
    wheel.child(0).getComponent<Button>()->setInteractable(false);
    // The key counts as used although the button does nothing. The empty log shows that neither
    // the listener nor the scene's handler ran.
    EXPECT_TRUE(input().back());
    EXPECT_TRUE(wheel.activeSelf());
    EXPECT_TRUE(log.empty());
}

TEST_F(UiBackTest, AnOverlayCanvasAboveComesFirstAndAFocusedFieldOnlyEndsItsEditing) {
    auto& over = GameObject::createUI("Overlay");
    over.addComponent<Canvas>().sortingOrder = 10;
    panel("Low", canvas);
    panel("High", &over);
    auto& field = GameObject::createUI("Field", canvas).addComponent<InputField>();
    field.activate();
    input().setFocused(&field);
    // The focused field takes the first press, even ahead of the overlay, and only loses its
    // focus. The two presses below then reach the panels, higher canvas first.
    EXPECT_TRUE(input().back());
    EXPECT_FALSE(field.isFocused());
    EXPECT_TRUE(log.empty());
    input().back();
    input().back();
    EXPECT_EQ(log, (std::vector<std::string>{"close High", "close Low"}));
}

TEST_F(UiBackTest, WithoutAnyHandlerBackIsUnused) {
    canvas->getComponent<SceneBack>()->setEnabled(false);
    // A disabled handler is not asked, and with no panel present the result false tells the caller
    // that nobody used the key.
    EXPECT_FALSE(input().back());
}
