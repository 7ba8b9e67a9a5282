// The prize wheel inside a slot scene: the slot's bonus feature, also shown
// when the scene opens. The wheel's rules are the reward game's; here its prize
// is paid into the slot balance (play money, never reward tokens), and the
// panel hands the screen back to the machine when closed.
#include <cmath>

#include "app/wheel_content.h"
#include "app/wheel_controller.h"
#include "engine/core/engine.h"
#include "engine/device/culture.h"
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

// Keeps CLOSE greyed while the wheel turns, so a prize is never left behind.
class SlotWheelPanel : public engine::Component {
  public:
    Ref<engine::Button> closeButton;
    bool turning = false;
    void lateUpdate() override {
        if (auto* b = closeButton.get()) b->setInteractable(!turning);
    }
};

std::string coinsText(std::int64_t v) {
    return engine::Culture::current().format(double(v), "#,##0");
}

}  // namespace

GameObject& buildWheelPanel(GameObject* canvas, SlotMachine& machine) {
    const auto& prizes = tarvolo::wheelContent().prizes;
    GameObject& panel = ui::fill("WheelPanel", canvas);
    GameObject& content = ui::fill("Content", &panel);
    ui::image(content, "UI/Overlay");
    ui::text(ui::node("Title", &content, 0, 330, 400, 50), "PRIZE WHEEL", 32,
             Color::rgba8(255, 210, 70), engine::TextAnchor::MiddleCenter, true);
    ui::text(ui::node("Hint", &content, 0, 290, 420, 30),
             "Spin for free coins for your slot balance!", 18, Color::white());
    auto& prizeText = ui::text(ui::node("Prize", &content, 0, -235, 420, 30), "", 20,
                               Color::rgba8(255, 210, 70), engine::TextAnchor::MiddleCenter, true);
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
    auto& state = panel.addComponent<SlotWheelPanel>();
    Ref<SlotWheelPanel> stateRef(state);
    Ref<SlotMachine> machineRef(machine);
    Ref<engine::Text> prizeRef(prizeText);
    // The prize is play money of this scene's machine; its balance counts up.
    wheel.creditPrize = [machineRef, stateRef, prizeRef](std::int64_t prize) {
        if (auto* st = stateRef.get()) st->turning = false;
        if (auto* m = machineRef.get()) m->creditWheelPrize(prize);
        if (auto* t = prizeRef.get())
            t->text = "+" + coinsText(prize) + " coins added to your slot balance";
    };
    auto& spin = ui::button(
        "SpinWheel", &content, -80, -290, 150, 60, "UI/Button/Green", "SPIN",
        [w, stateRef, prizeRef] {
            auto* wc = w.get();
            if (!wc || !wc->spinBut || !wc->spinBut->interactable()) return;
            if (auto* st = stateRef.get()) st->turning = true;
            if (auto* t = prizeRef.get()) t->text.clear();
            // A wheel that cannot turn (no prizes) leaves CLOSE usable.
            if (!wc->Wheel())
                if (auto* st = stateRef.get()) st->turning = false;
        },
        24);
    wheel.spinBut = spin;
    Ref<GameObject> c(content), main(machine.mainGame);
    Ref<engine::Button> spinRef(spin);
    state.closeButton = ui::button(
        "CloseWheel", &content, 90, -290, 150, 60, "UI/Button/Red", "CLOSE",
        [c, main, w, machineRef, stateRef] {
            if (auto* st = stateRef.get(); st && st->turning) return;
            if (auto* wc = w.get()) wc->wheelObj->transform().setLocalEulerAngles({0, 0, 0});
            if (auto* o = c.get()) o->setActive(false);
            if (auto* mg = main.get())
                if (auto* a = mg->getComponent<engine::Animator>()) a->setTrigger("Show");
            if (auto* wc = w.get())
                if (auto* s = wc->audioSource.get()) s->stop();
            if (auto* m = machineRef.get()) m->onWheelClosed();
        },
        22);

    auto& anim = panel.addComponent<engine::Animator>();
    anim.onTrigger("Show", [c, spinRef, prizeRef](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(true);
        if (auto* t = prizeRef.get()) t->text.clear();
        if (auto* b = spinRef.get()) b->setInteractable(true);
    });
    wheel.animator = anim;
    content.setActive(false);
    return panel;
}

}  // namespace tarvolo::slots
