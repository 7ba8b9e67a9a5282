#pragma once
// Each subcommand of `tarvolo` lives in its own file and adds itself here.
#include <CLI/CLI.hpp>

namespace tarvolo::cli {
// `tarvolo play`: the game in a window, or headless with a script.
void addPlayCommand(CLI::App& app);
// `tarvolo serve`: the backends as a server process.
void addServeCommand(CLI::App& app);
// `tarvolo admin`: operator and test-client tools for the backends.
void addAdminCommand(CLI::App& app);
// `tarvolo sim`: the slot math simulator and its par report.
void addSimCommand(CLI::App& app);
}  // namespace tarvolo::cli
