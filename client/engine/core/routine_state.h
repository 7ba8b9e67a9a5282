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
    // While the scheduler walks the list, stopped routines are only marked:
    // erasing then would shift the walk and skip a routine for a frame.
    int walking = 0;
    bool sweeping = false;
    // Destroys the frames of routines that ended or were stopped (never the one running).
    void sweep() {
        if (walking > 0 || sweeping) return;
        sweeping = true;
        std::vector<std::shared_ptr<detail::RoutineState>> dead;
        std::erase_if(list, [&](const std::shared_ptr<detail::RoutineState>& s) {
            if (s->resuming || !(s->stopped || s->finished)) return false;
            dead.push_back(s);
            return true;
        });
        // Outside the erase: a frame's destructors may stop or start routines.
        for (auto& s : dead) {
            if (s->handle) s->handle.destroy();
            s->handle = {};
        }
        sweeping = false;
    }
};
}  // namespace engine
