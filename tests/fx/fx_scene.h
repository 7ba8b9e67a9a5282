#pragma once
// A loaded empty scene and helpers to put named sprite frames into the resources.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/media/resources.h"

namespace fxtest {

struct FxScene : ::testing::Test {
    engine::Engine engine;
    FxScene() {
        engine.scenes().registerScene(0, "Fx", [](engine::Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
    // Adds `count` frames "folder/0" … "folder/<count-1>" and returns the folder.
    std::string addFrames(const std::string& folder, int count) {
        for (int i = 0; i < count; ++i) {
            auto s = std::make_shared<engine::Sprite>();
            engine::resources().addSprite(folder + "/" + std::to_string(i), s);
        }
        return folder;
    }
    // The frame number a sprite was registered under (its name), -1 for none.
    static int frameOf(const engine::SpritePtr& s) { return s ? std::stoi(s->name) : -1; }
};

}  // namespace fxtest
