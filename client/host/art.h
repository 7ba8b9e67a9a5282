#pragma once
// The procedural art and sound of the game: every sprite of art_catalog.h is
// drawn with Cairo (and every clip synthesised) once per process, then
// registered in an engine's resources. Game code never calls this; the play
// command, the benchmarks and the host tests do.
namespace engine {
class Resources;
}

namespace tarvolo::host {

// Registers every sprite and sound clip of art_catalog.h.
void registerArt(engine::Resources& resources);
// Only the sprites.
void registerSprites(engine::Resources& resources);
// Only the generated sound clips ("Sounds/<name>").
void registerSounds(engine::Resources& resources);

}  // namespace tarvolo::host
