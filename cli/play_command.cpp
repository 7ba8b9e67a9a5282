#include <iostream>

#include "cli/commands.h"

namespace tarvolo::cli {
void addPlayCommand(CLI::App& app) {
    auto* play = app.add_subcommand("play", "Play the game (window, or --headless with a script)");
    play->callback([] { std::cout << "play: not built yet\n"; });
}
}  // namespace tarvolo::cli
