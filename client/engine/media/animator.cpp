/*
 * Runs the actions attached to triggers and states and logs each one, holding triggers set on an
 * inactive animator in a queue that onEnable empties in order.
 */
#include "engine/media/animator.h"

#include <algorithm>

namespace engine {

void Animator::setTrigger(const std::string& name) {
    if (!isActiveAndEnabled()) {
        if (!isTriggerPending(name)) pending_.push_back(name);
        return;
    }
    fire(name);
}

void Animator::resetTrigger(const std::string& name) { std::erase(pending_, name); }

bool Animator::isTriggerPending(const std::string& name) const {
    return std::find(pending_.begin(), pending_.end(), name) != pending_.end();
}

void Animator::play(const std::string& state) {
    state_ = state;
    fired_.push_back("state:" + state);
    if (auto it = stateActions_.find(state); it != stateActions_.end() && it->second) it->second(*this);
}

void Animator::onEnable() {
    // The queue is moved to a local first, so an action that sets or resets triggers cannot change
    // the list being looped over.
    auto waiting = std::move(pending_);
    pending_.clear();
    for (auto& t : waiting) fire(t);
}

void Animator::fire(const std::string& name) {
    fired_.push_back(name);
    if (auto it = triggerActions_.find(name); it != triggerActions_.end() && it->second) it->second(*this);
}

}  // namespace engine
