/*
 * Looks the stream up in the current engine on each call, caching nothing.
 */
#include "slots/slot_random.h"

#include "engine/core/engine.h"

namespace tarvolo::slots {

engine::RandomSource& slotStream(const char* purpose) {
    return engine::Engine::current().service<engine::RandomStreams>().stream(purpose);
}

}  // namespace tarvolo::slots
