#pragma once
// The procedural art and sound of the game: every sprite of art_catalog.h is
// drawn with Cairo (and every clip synthesised) at most once per process, and
// registered in an engine's resources. Sprites are registered lazily: each is
// drawn the first time the game asks for it (or its folder), so a start only
// pays for what its first screens show. Game code never calls this; the play
// command, the benchmarks and the host tests do.
namespace engine {
class Resources;
}

namespace tarvolo::host {

// Registers every sprite (drawn on first request) and sound clip of art_catalog.h.
void registerArt(engine::Resources& resources);
// Only the sprites.
void registerSprites(engine::Resources& resources);
// Only the generated sound clips ("Sounds/<name>").
void registerSounds(engine::Resources& resources);

// Draws every sprite not drawn yet on worker threads and returns when all are
// drawn, so no later request draws on the caller's thread.
void preloadArt();
// The same drawing, started in the background: returns at once. A request for a
// sprite a worker is drawing waits for that drawing; the rest draw on demand as
// before. Lets a window's later screens open without a drawing pause.
void preloadArtInBackground();

}  // namespace tarvolo::host
