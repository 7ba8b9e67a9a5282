#pragma once
// Animation controller: named triggers and states. Scene builders attach what a
// trigger or state does (usually a tween); tests read what fired.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class Animator : public Cloneable<Animator> {
public:
    // Fires a trigger: runs its action when the animator is enabled, else it waits until enabled.
    void setTrigger(const std::string& name);
    void resetTrigger(const std::string& name);
    // Jumps to a state and runs its action.
    void play(const std::string& state);
    const std::string& currentState() const { return state_; }
    // Every trigger and state change that took effect, in order ("Show", "state:Idle").
    const std::vector<std::string>& fired() const { return fired_; }
    bool isTriggerPending(const std::string& name) const;
    float speed = 1;

    // What the scene wants a trigger or state to do.
    void onTrigger(const std::string& name, std::function<void(Animator&)> action) { triggerActions_[name] = std::move(action); }
    void onState(const std::string& name, std::function<void(Animator&)> action) { stateActions_[name] = std::move(action); }

    void onEnable() override;

private:
    void fire(const std::string& name);
    std::string state_;
    std::vector<std::string> pending_;
    std::vector<std::string> fired_;
    std::map<std::string, std::function<void(Animator&)>> triggerActions_;
    std::map<std::string, std::function<void(Animator&)>> stateActions_;
};

}  // namespace engine
