#pragma once
// Internal to the engine: the bookkeeping of one running routine.
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/routine.h"

namespace engine {
namespace detail {
struct RoutineState {
    Routine::Handle handle;
    std::weak_ptr<Component> owner;
    const Component* ownerRaw = nullptr;
    bool hasOwner = false;
    bool stopped = false;
    bool finished = false;
    bool resuming = false;
};
}  // namespace detail

struct Engine::RoutineList {
    std::vector<std::shared_ptr<detail::RoutineState>> list;
    // Destroys the frames of routines that ended or were stopped (never the one running).
    void sweep() {
        std::erase_if(list, [](const std::shared_ptr<detail::RoutineState>& s) {
            if (s->resuming || !(s->stopped || s->finished)) return false;
            if (s->handle) s->handle.destroy();
            s->handle = {};
            return true;
        });
    }
};
}  // namespace engine
