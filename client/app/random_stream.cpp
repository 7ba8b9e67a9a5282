/*
 * Looks the stream up in the current engine's services, so an engine must be current before the
 * call.
 */
#include "app/random_stream.h"

#include "engine/core/engine.h"

namespace tarvolo {

engine::RandomSource& randomStream(std::string_view purpose) {
    return engine::Engine::current().service<engine::RandomStreams>().stream(purpose);
}

}  // namespace tarvolo
