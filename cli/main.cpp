// The tarvolo command: the game client and its services.
#include <CLI/CLI.hpp>
#include <iostream>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

int main(int argc, char** argv) {
    CLI::App app{"Tarvolo: a reward game with a prize wheel and three slot games"};
    app.set_version_flag("--version", std::string("tarvolo ") + TARVOLO_VERSION_TEXT);
    CLI11_PARSE(app, argc, argv);

    // Until the game's scenes arrive: start the engine headless, run one frame, report.
    engine::Engine eng;
    eng.scenes().registerScene(0, "Empty", [](engine::Scene&) {});
    eng.scenes().loadScene(0);
    eng.step();
    std::cout << "tarvolo " << TARVOLO_VERSION_TEXT << " (engine ran " << eng.time().frameCount
              << " frame, headless)\n";
    return 0;
}
