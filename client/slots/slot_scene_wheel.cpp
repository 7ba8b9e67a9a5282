// The prize wheel inside a slot scene: the slot's bonus feature, also shown
// when the scene opens. The wheel's rules are the reward game's; here its prize
// is paid into the slot balance (play money, never reward tokens), and the
// panel hands the screen back to the machine when closed.
#include <cmath>

#include "app/wheel_content.h"
#include "app/wheel_controller.h"
#include "app/wheel_math.h"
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

// A prize in the wheel's one label form: "100", "500", "1K", "50K", "600K", "2M", "1.5M".
std::string compactCoinsText(std::int64_t v) {
    const auto& c = engine::Culture::current();
    if (v >= 1'000'000) return c.format(double(v) / 1e6, "0.##") + "M";
    if (v >= 1'000) return c.format(double(v) / 1e3, "0.##") + "K";
    return c.format(v, "0");
}

// The segment labels of the slot wheel. Segment i sits i x step degrees
// counter-clockwise from the top, the way the wheel's turn counts (a turn of
// -i x step brings it under the pointer), so the label under the pointer at rest
// is the prize the wheel credits. Every prize is written in one compact form,
// and once the wheel rests a label that would read upside down is turned round.
class SlotWheelLabels : public engine::Component {
  public:
    Ref<tarvolo::WheelController> wheel;
    Ref<GameObject> turner;

    void onEnable() override {
        auto* w = wheel.get();
        if (!w) return;
        const auto& labels = w->labels();
        const int step = tarvolo::wheelSegmentStep(int(labels.size()));
        for (size_t i = 0; i < labels.size(); ++i) {
            auto* label = labels[i].get();
            if (!label) continue;
            label->transform().setLocalEulerAngles({0, 0, float(step) * float(i)});
            if (label->childCount() == 0) continue;
            if (auto* t = label->child(0).getComponent<engine::Text>();
                t && i < w->wheelRewards.size())
                t->text = compactCoinsText(w->wheelRewards[i].Reward);
        }
        restingAngle_ = lastAngle_ = std::nanf("");
        keepUpright();
    }
    void lateUpdate() override { keepUpright(); }

  private:
    void keepUpright() {
        auto* w = wheel.get();
        auto* t = turner.get();
        if (!w || !t) return;
        const float angle = t->transform().localEulerAngles().z;
        // While the wheel turns the labels turn with it; they are set right at rest.
        if (angle == restingAngle_) return;
        const bool moving = !std::isnan(lastAngle_) && angle != lastAngle_;
        lastAngle_ = angle;
        if (moving) return;
        restingAngle_ = angle;
        for (const auto& ref : w->labels()) {
            auto* label = ref.get();
            if (!label || label->childCount() == 0) continue;
            float a = std::fmod(label->transform().localEulerAngles().z + angle, 360.0f);
            if (a < 0) a += 360.0f;
            const bool upsideDown = a > 90.5f && a < 269.5f;
            label->child(0).transform().setLocalEulerAngles({0, 0, upsideDown ? 180.0f : 0.0f});
        }
    }
    float lastAngle_ = std::nanf("");
    float restingAngle_ = std::nanf("");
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

const Color kBackdrop = Color::rgba8(16, 8, 34, 246);

std::string coinsText(std::int64_t v) {
    return engine::Culture::current().format(double(v), "#,##0");
}

}  // namespace

GameObject& buildWheelPanel(GameObject* canvas, SlotMachine& machine) {
    const auto& prizes = tarvolo::wheelContent().prizes;
    GameObject& panel = ui::fill("WheelPanel", canvas);
    GameObject& content = ui::fill("Content", &panel);
    // Nearly opaque: the slot screen's texts and reel columns must not show through.
    ui::image(content, "", kBackdrop).cornerRadius = 0;
    GameObject& ribbon = ui::node("TitleRibbon", &content, 0, 338, 380, 84);
    ui::image(ribbon, "UI/DialogRibbon");
    GameObject& title = ui::node("Title", &ribbon, 0, 6, 300, 50);
    ui::text(title, "PRIZE WHEEL", 30, Color::white(), engine::TextAnchor::MiddleCenter, true);
    auto& hint = ui::text(ui::node("Hint", &content, 0, 272, 440, 30),
                          "Spin for free coins for your slot balance!", 18, Color::white());
    auto& prizeText = ui::text(ui::node("Prize", &content, 0, -242, 440, 30), "", 20,
                               Color::rgba8(255, 210, 70), engine::TextAnchor::MiddleCenter, true);
    ui::image(ui::node("Glow", &content, 0, 20, 420, 420), "Wheel/Glow");
    ui::image(ui::node("Stand", &content, 0, -176, 240, 80), "Wheel/Stand");
    GameObject& turner = ui::node("Wheel", &content, 0, 20, 340, 340);
    const int n = int(prizes.size());
    // The face art runs its segments clockwise; mirrored, they run the way the
    // labels are laid out, so each label sits on its own colour.
    GameObject& face = ui::fill("Face", &turner);
    ui::image(face, n >= 4 && n <= 16 ? "Wheel/Face/" + std::to_string(n) : "Wheel/Face/8");
    face.transform().setLocalScale({-1, 1, 1});
    GameObject& labels = ui::fill("Labels", &turner);
    GameObject& label = ui::node("Reward", &labels, 0, 0, 60, 340);
    GameObject& labelText = ui::node("Text", &label, 0, 118, 96, 36);
    ui::text(labelText, "", 20, Color::white(), engine::TextAnchor::MiddleCenter, true);
    labelText.addComponent<engine::Outline>().effectColor = Color{0, 0, 0, 0.8f};
    ui::image(ui::node("Rim", &content, 0, 20, 372, 372), "Wheel/Rim");
    ui::image(ui::node("Hub", &content, 0, 20, 72, 72), "Wheel/Hub");
    ui::image(ui::node("Pointer", &content, 0, 200, 48, 66), "Wheel/Pointer");

    auto& wheel = panel.addComponent<tarvolo::WheelController>();
    wheel.wheelRewards = prizes;
    wheel.wheelObj = turner;
    wheel.itemReward = label;
    auto& layout = labels.addComponent<SlotWheelLabels>();
    layout.wheel = wheel;
    layout.turner = turner;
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
    auto& closeOnBack = content.addComponent<engine::BackButton>();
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
    closeOnBack.button = state.closeButton;

    auto& anim = panel.addComponent<engine::Animator>();
    Ref<engine::Text> hintRef(hint);
    anim.onTrigger("Show", [c, spinRef, prizeRef, hintRef, machineRef](engine::Animator&) {
        if (auto* o = c.get()) o->setActive(true);
        // Opened by three BONUS symbols, the wheel says so; at the start it is a welcome.
        if (auto* t = hintRef.get()) {
            auto* m = machineRef.get();
            t->text = m && m->evaluationBonus >= 3 ? "BONUS! Your free spin of the prize wheel"
                                                   : "Spin for free coins for your slot balance!";
        }
        if (auto* t = prizeRef.get()) t->text.clear();
        if (auto* b = spinRef.get()) b->setInteractable(true);
    });
    wheel.animator = anim;
    content.setActive(false);
    return panel;
}

}  // namespace tarvolo::slots
