/*
 * Draws the prize first and then turns the wheel to match it. awake() sets up one label per prize;
 * Wheel() picks the index, works out the angle and starts the turn; when the turn ends, onTurned()
 * credits the prize and, two seconds later, settle() brings the animator back and fades the sound.
 * The prize is looked up again by index at the end, so wheelRewards must not change during a spin.
 * The callbacks hold a Ref instead of a bare pointer, since the controller may be destroyed before
 * they run.
 */
#include "app/wheel_controller.h"

#include <cmath>

#include "app/fairy_controller_base.h"
#include "app/game_controller.h"
#include "app/random_stream.h"
#include "app/wheel_math.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"

namespace tarvolo {

engine::Color wheelJackpotLabelColor() { return {1.0f, 0.92156863f, 0.015686275f, 1.0f}; }

void WheelController::awake() {
    Instance = engine::Ref<WheelController>(this);
    labels_.clear();
    auto* templ = itemReward.get();
    if (!templ) {
        engine::logError("WheelController: no segment label template");
        return;
    }
    for (size_t i = 0; i < wheelRewards.size(); ++i) {
        engine::GameObject* label = templ;
        // The template itself serves as the first label and the rest are copies under the same
        // parent, named for instance "Label", "Label (1)", "Label (2)".
        if (i > 0) label = &engine::instantiate(*templ, templ->parent());
        label->setName(templ->name() + (i > 0 ? " (" + std::to_string(i) + ")" : std::string()));
        if (label->childCount() > 0) {
            if (auto* text = label->child(0).getComponent<engine::Text>()) {
                text->text = wheelRewards[i].Name;
                if (wheelRewards[i].Reward > kWheelJackpotCap)
                    text->color = wheelJackpotLabelColor();
            }
        }
        label->setActive(true);
        labels_.emplace_back(label);
    }
}

void WheelController::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void WheelController::OpenWheel() {
    // Wheel() switches the animator off, so it is switched on here before the trigger is set.
    if (auto* a = animator.get()) a->setEnabled(true);
    if (auto* s = audioSource.get()) s->play();
    if (auto* a = animator.get()) a->setTrigger("Show");
}

std::optional<std::string> WheelController::spinProblem() const {
    if (auto problem = wheelRewardsProblem(wheelRewards)) return problem;
    if (!wheelObj.get()) return std::string("no wheel face to turn");
    return std::nullopt;
}

bool WheelController::Wheel() {
    // Checked before anything changes, so a refused spin leaves the buttons, sounds and animator
    // alone.
    if (auto problem = spinProblem()) {
        engine::logError("WheelController: cannot spin: " + *problem);
        return false;
    }
    if (auto* a = animator.get()) a->setEnabled(false);
    if (auto* s = fxSouce.get()) s->play();

    // The index, jitter, turns and duration come from one seeded stream in this order; moving a
    // draw changes the results a given seed gives.
    auto& draws = randomStream("wheel");
    const int n = static_cast<int>(wheelRewards.size());
    const int index = drawWheelIndex(wheelRewards, draws);

    // Turned off before the turn starts, so a second tap cannot start another spin over it.
    if (auto* b = spinBut.get()) b->setInteractable(false);
    if (auto* gc = GameController::Instance.get())
        if (auto* redeem = gc->redeemBtn.get()) redeem->setInteractable(false);

    // At 16 segments half a segment is 11.25 degrees, so an offset of at most 10 is still smaller
    // than that.
    const float jitter = draws.range(-10.0f, 10.0f);
    const int turns = draws.range(4, 7);
    const float target = wheelTargetAngle(index, n, jitter, turns);
    const float duration = draws.range(3.0f, 5.0f);
    lastIndex_ = index;
    lastTarget_ = target;
    if (auto* gc = GameController::Instance.get())
        gc->onWheelSpinStarted(wheelRewards[index].Reward);

    auto* wheel = wheelObj.get();
    // The turn starts from the wheel's resting angle within one revolution, so
    // every spin turns forward by 4 to 6 full turns, whatever earlier spins left.
    glm::vec3 euler = wheel->transform().localEulerAngles();
    // fmod keeps the sign, hence the extra step below: 765 becomes 45, and -30 becomes 330.
    euler.z = std::fmod(euler.z, 360.0f);
    if (euler.z < 0) euler.z += 360.0f;
    wheel->transform().setLocalEulerAngles(euler);
    engine::Ref<WheelController> self(this);
    engine::tween::rotateLocal(*wheel, {0, 0, target}, duration)
        .setRotateMode(engine::RotateMode::FullTurns)
        .setOnComplete([self, index] {
            if (auto* w = self.get()) w->onTurned(index);
        });
    return true;
}

void WheelController::onTurned(int index) {
    // A set creditPrize replaces the main screen's credit rather than adding to it, so the prize
    // is not paid twice.
    if (creditPrize) {
        creditPrize(wheelRewards[index].Reward);
    } else if (auto* gc = GameController::Instance.get()) {
        gc->addTokens(wheelRewards[index].Reward);
    } else {
        engine::logWarning("WheelController: no main screen to credit " +
                           std::to_string(wheelRewards[index].Reward) + " tokens to");
    }
    if (auto* s = fxSouce.get()) s->stop();
    engine::Ref<WheelController> self(this);
    startRoutine(DelayAction(2.0, [self] {
        if (auto* w = self.get()) w->settle();
    }));
}

void WheelController::settle() {
    if (auto* fairy = FairyControllerBase::current.get()) fairy->WirzadMoveOut(true);
    if (auto* a = animator.get()) a->setEnabled(true);
    engine::Ref<WheelController> self(this);
    // With the two-second wait before settle() and the delay below, the fade starts three seconds
    // after the wheel stops and ends at five.
    engine::tween::value(gameObject(), volume, 0.0, 2.0,
                         [self](double v) {
                             auto* w = self.get();
                             if (!w) return;
                             w->volume = static_cast<float>(v);
                             if (auto* s = w->audioSource.get()) s->setVolume(w->volume);
                         })
        .setDelay(1.0)
        .setOnComplete([self] {
            auto* w = self.get();
            if (!w) return;
            if (auto* s = w->audioSource.get()) s->setVolume(1);
            // Without this the next fade would start from 0, as the tween begins at volume.
            w->volume = 1;
        });
}

// The callback is taken by value, so the coroutine keeps it alive through the wait.
engine::Routine WheelController::DelayAction(double dTime, std::function<void()> callback) {
    co_await engine::WaitForSeconds{dTime};
    if (callback) callback();
}

}  // namespace tarvolo
