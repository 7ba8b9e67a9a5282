// The prize wheel inside a slot scene: the slot's bonus feature, also shown
// when the scene opens. The wheel's rules are the reward game's; this only
// lays it out over the slot screen and hands the screen back when closed.
#include <cmath>

#include "app/wheel_content.h"
#include "app/wheel_controller.h"
#include "engine/core/engine.h"
#include "engine/media/animator.h"
#include "engine/media/resources.h"
#include "slots/slot_machine.h"
#include "slots/slot_scene_parts.h"

namespace tarvolo::slots {

using engine::Color;
using engine::GameObject;
using engine::Ref;

namespace {

// Turns the segment labels (the children of the wheel face) to their segments:
// segment 0 at the top, the others clockwise.
class WheelLabels : public engine::Component {
  public:
    void onEnable() override {
        int n = gameObject().childCount();
        if (n == 0) return;
        float step = 360.0f / float(n);
        for (int i = 0; i < n; ++i)
            gameObject().child(i).transform().setLocalEulerAngles({0, 0, -step * float(i)});
    }
};

}  // namespace

GameObject& buildWheelPanel(GameObject* canvas, SlotMachine& machine) {
    const auto& prizes = tarvolo::wheelContent().prizes;
    GameObject& panel = ui::fill("WheelPanel", canvas);
    GameObject& content = ui::fill("Content", &panel);
    ui::image(content, "UI/Overlay");
    ui::text(ui::node("Title", &content, 0, 330, 400, 50), "PRIZE WHEEL", 32,
             Color::rgba8(255, 210, 70), engine::TextAnchor::MiddleCenter, true);
    ui::text(ui::node("Hint", &content, 0, 290, 420, 30), "Spin for free tokens!", 18,
             Color::white());
    ui::image(ui::node("Glow", &content, 0, 20, 420, 420), "Wheel/Glow");
    ui::image(ui::node("Stand", &content, 0, -190, 260, 100), "Wheel/Stand");
    GameObject& face = ui::node("Wheel", &content, 0, 20, 340, 340);
    int n = int(prizes.size());
    ui::image(face, n >= 4 && n <= 16 ? "Wheel/Face/" + std::to_string(n) : "Wheel/Face/8");
    GameObject& label = ui::node("Reward", &face, 0, 0, 60, 340);
    GameObject& labelText = ui::node("Text", &label, 0, 120, 90, 36);
    ui::text(labelText, "", 18, Color::white(), engine::TextAnchor::MiddleCenter, true);
    labelText.addComponent<engine::Outline>();
    face.addComponent<WheelLabels>();
    ui::image(ui::node("Rim", &content, 0, 20, 372, 372), "Wheel/Rim");
    ui::image(ui::node("Hub", &content, 0, 20, 72, 72), "Wheel/Hub");
    ui::image(ui::node("Pointer", &content, 0, 200, 48, 66), "Wheel/Pointer");

    auto& wheel = panel.addComponent<tarvolo::WheelController>();
    wheel.wheelRewards = prizes;
    wheel.wheelObj = face;
    wheel.itemReward = label;
    auto& music = panel.addComponent<engine::AudioSource>();
    music.clip = engine::resources().clip("Sounds/WheelMusic");
    music.loop = true;
    music.setVolume(0.6f);
    wheel.audioSource = music;
    auto& whirr = panel.addComponent<engine::AudioSource>();
    whirr.clip = engine::resources().clip("Sounds/SpinLoop");
    whirr.loop = true;
    wheel.fxSouce = whirr;

    Ref<tarvolo::WheelController> w(wheel);
    auto& spin = ui::button(
        "SpinWheel", &content, -80, -290, 150, 60, "UI/Button/Green", "SPIN",
        [w] {
            if (auto* wc = w.get()) wc->Wheel();
        },
        24);
    wheel.spinBut = spin;
    Ref<GameObject> c(content), main(machine.mainGame);
    Ref<engine::Button> spinRef(spin);
    ui::button(
        "CloseWheel", &content, 90, -290, 150, 60, "UI/Button/Red", "CLOSE",
        [c, main, w] {
            if (auto* wc = w.get()) wc->wheelObj->transform().setLocalEulerAngles({0, 0, 0});
            if (auto* o = c.get()) o->setActive(false);
            if (auto* mg = main.get())
                if (auto* a = mg->getComponent<engine::Animator>()) a->setTrigger("Show");
            if (auto* wc = w.get())
                if (auto* s = wc->audioSource.get()) s->stop();
        },
        22);

    auto& anim = panel.addComponent<engine::Animator>();
    anim.onTrigger("Show", [c, spinRef](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(true);
        if (auto* b = spinRef.get()) b->setInteractable(true);
    });
    wheel.animator = anim;
    content.setActive(false);
    return panel;
}

}  // namespace tarvolo::slots
