// The lobby and the navigation between the slot scenes.
#include <gtest/gtest.h>

#include "engine/ui/ui.h"
#include "slot_scene_fixture.h"
#include "slots/lobby_manager.h"

namespace tarvolo::slots::testing {
namespace {

// The engine is put together by hand here, with the lobby and all three games registered, so each
// tile's click can be followed into the real scene and back. A step follows each load or click,
// because the new scene is looked at only after a frame has run.
TEST(SlotLobby, TilesLoadTheirGamesAndTheGamesReturnToTheLobby) {
    TempFolder folder;
    engine::Engine eng;
    eng.service<engine::ProfileService>().use(
        engine::DeviceProfile::inFolder(folder.path(), "lobby"));
    eng.scenes().registerScene(5, "Lobby", [](engine::Scene& s) { buildLobbyScene(s); });
    for (const char* g : {"Game", "Game2", "Game3"}) {
        std::string name = g;
        // The builder is kept for later loads, so it holds its own copy of the name. Game gets
        // index 2, Game2 gets 3 and Game3 gets 4.
        eng.scenes().registerScene(name == "Game" ? 2 : (name == "Game2" ? 3 : 4), name,
                                   [name](engine::Scene& s) { buildSlotScene(s, name); });
    }
    const std::pair<const char*, const char*> tiles[] = {
        {"**/TileGame", "Game"}, {"**/TileGame2", "Game2"}, {"**/TileGame3", "Game3"}};
    for (auto [tile, scene] : tiles) {
        SCOPED_TRACE(scene);
        eng.scenes().loadScene("Lobby");
        eng.step();
        ASSERT_NE(engine::findObjectOfType<LobbyManager>(), nullptr);
        engine::findObject(tile)->getComponent<engine::Button>()->click();
        eng.step();
        ASSERT_EQ(eng.scenes().activeScene()->name(), scene);
        eng.step();
        ASSERT_NE(SlotMachine::Instance, nullptr);
        EXPECT_EQ(SlotMachine::Instance->gameID, scene);
        // A slot scene opens with the prize wheel, and without the fixture the test must close it
        // itself before going Back.
        engine::findObject("**/CloseWheel")->getComponent<engine::Button>()->click();
        engine::findObject("Canvas/MainGame/Back")->getComponent<engine::Button>()->click();
        eng.step();
        EXPECT_EQ(eng.scenes().activeScene()->name(), "Lobby");
    }
    // The lobby's component names follow the original: each loads the next game.
    LobbyManager* lobby = engine::findObjectOfType<LobbyManager>();
    // The last round ended in the lobby, so this pointer belongs to the live scene.
    lobby->LoadGame1();
    eng.step();
    EXPECT_EQ(eng.scenes().activeScene()->name(), "Game2");
}

}  // namespace
}  // namespace tarvolo::slots::testing
