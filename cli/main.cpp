// The tarvolo command: the game client and its services.
#include <iostream>

#include "cli/commands.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

int main(int argc, char** argv) {
    CLI::App app{"Tarvolo: a reward game with a prize wheel and three slot games"};
    app.set_version_flag("--version", std::string("tarvolo ") + TARVOLO_VERSION_TEXT);
    app.require_subcommand(0, 1);
    tarvolo::cli::addPlayCommand(app);
    tarvolo::cli::addServeCommand(app);
    tarvolo::cli::addAdminCommand(app);
    tarvolo::cli::addSimCommand(app);
    CLI11_PARSE(app, argc, argv);
    if (app.get_subcommands().empty()) {
        // No subcommand: start the engine headless for one frame and report.
        engine::Engine eng;
        eng.scenes().registerScene(0, "Empty", [](engine::Scene&) {});
        eng.scenes().loadScene(0);
        eng.step();
        std::cout << "tarvolo " << TARVOLO_VERSION_TEXT << " (engine ran " << eng.time().frameCount
                  << " frame, headless); see `tarvolo --help`\n";
    }
    return 0;
}
