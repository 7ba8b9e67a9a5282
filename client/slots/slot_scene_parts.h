#pragma once
// Internal to the slot scene builder: small helpers that lay out UI nodes in
// canvas pixels, and the hook that adds the feature panels' components.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/game_object.h"
#include "engine/media/animator.h"
#include "engine/ui/ui.h"

namespace tarvolo::slots {

class SlotMachine;

namespace ui {

// A UI node centred at (x, y) relative to its parent's pivot, w x h pixels.
engine::GameObject& node(std::string name, engine::GameObject* parent, float x, float y, float w,
                         float h);
// A full-size child of a UI parent.
engine::GameObject& fill(std::string name, engine::GameObject* parent);
// An image showing the sprite at `path` (a plain tinted panel when the art is missing).
engine::Image& image(engine::GameObject& g, std::string_view path,
                     engine::Color color = engine::Color::white());
engine::Text& text(engine::GameObject& g, std::string value, int size,
                   engine::Color color = engine::Color::white(),
                   engine::TextAnchor anchor = engine::TextAnchor::MiddleCenter, bool bold = false);
// A button with a sprite and a label, calling `onClick`.
engine::Button& button(std::string name, engine::GameObject* parent, float x, float y, float w,
                       float h, std::string_view sprite, std::string label,
                       std::function<void()> onClick, int fontSize = 20);
// An Animator on `root` whose two triggers show and hide `content`.
engine::Animator& toggle(engine::GameObject& root, engine::GameObject& content,
                         const std::string& on, const std::string& off);

}  // namespace ui

// What the feature panels need from the slot screen.
struct FeatureSlots {
    SlotMachine* machine = nullptr;
    engine::GameObject* canvas = nullptr;      // the overlay canvas root
    engine::GameObject* chestPanel = nullptr;  // the Bonus feature panel (Animator "Show"/"Hide")
    engine::GameObject* chestContent = nullptr;
    engine::GameObject* riskPanel = nullptr;  // the Wild feature panel
    engine::GameObject* riskContent = nullptr;
    engine::GameObject* levelRoot = nullptr;
};

// Builds the prize wheel panel (the slot's bonus feature) over the slot screen.
engine::GameObject& buildWheelPanel(engine::GameObject* canvas, SlotMachine& machine);

// Builds the chest game, the risk game, the fairy, the coin burst and the level
// components into the screen (each only when its component is part of the build).
void buildFeaturePanels(FeatureSlots& slots);

}  // namespace tarvolo::slots
