/*
 * Connects a component to its owning object and to the running engine. Routines and invokes are
 * handed to the current engine with this component as their owner, and a due invoke comes back
 * through callMethod, which looks the name up in the component's own table.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

// The owner and lifecycle flags keep their defaults, so a copy starts unattached and can awake and
// start by itself. The copied methods act on the copy because they receive the component as an
// argument.
Component::Component(const Component& other)
    : Object(other), enabled_(other.enabled_), methods_(other.methods_) {}

Component::~Component() = default;

Transform& Component::transform() const { return owner_->transform(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_ && Engine::exists()) Engine::current().refreshComponent(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && !destroying_ && owner_->activeInHierarchy();
}

RoutineHandle Component::startRoutine(Routine routine) {
    return Engine::current().startRoutine(std::move(routine), this);
}

void Component::stopRoutine(RoutineHandle& handle) { handle.stop(); }

void Component::stopAllRoutines() { Engine::current().stopRoutinesOf(this); }

bool Component::hasMethod(std::string_view name) const { return methods_.find(name) != methods_.end(); }

bool Component::callMethod(std::string_view name, const std::any& arg) {
    auto it = methods_.find(name);
    if (it == methods_.end()) return false;
    it->second(*this, arg);
    return true;
}

// A repeat rate of 0 means once, since runInvokes reschedules an entry only when its rate is above
// 0.
void Component::invoke(std::string method, double delay) { invokeRepeating(std::move(method), delay, 0); }

void Component::invokeRepeating(std::string method, double delay, double repeatRate) {
    // Unknown names are caught here because runInvokes ignores callMethod's false result.
    if (!hasMethod(method)) {
        logError("Trying to Invoke method: " + name() + "." + method + " couldn't be called.");
        return;
    }
    Engine::current().scheduleInvoke(*this, std::move(method), delay, repeatRate);
}

// An empty name matches every invoke of this component.
void Component::cancelInvoke() { Engine::current().cancelInvokes(this, ""); }
void Component::cancelInvoke(std::string_view method) { Engine::current().cancelInvokes(this, method); }
bool Component::isInvoking() const { return Engine::current().isInvoking(this, ""); }
bool Component::isInvoking(std::string_view method) const { return Engine::current().isInvoking(this, method); }

GameObject* CloneMap::map(GameObject* original) const {
    auto it = pairs.find(original);
    return it == pairs.end() ? original : static_cast<GameObject*>(it->second);
}

Component* CloneMap::map(Component* original) const {
    auto it = pairs.find(original);
    return it == pairs.end() ? original : static_cast<Component*>(it->second);
}

}  // namespace engine
