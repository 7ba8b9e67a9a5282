#include <iostream>

#include "cli/commands.h"

namespace tarvolo::cli {
void addServeCommand(CLI::App& app) {
    auto* serve = app.add_subcommand("serve", "Run the backends (database, sign-in, ranking) as a server");
    serve->callback([] { std::cout << "serve: not built yet\n"; });
}
}  // namespace tarvolo::cli
