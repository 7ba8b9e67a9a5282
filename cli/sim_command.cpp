// `tarvolo sim`: plays a slot game's own outcome code headless for many paid
// games and writes its report (report.json, par_sheet.md, PNG plots):
//
//   tarvolo sim --game Game --spins 100000000 --threads 2 --seed 1 --tier regular --report DIR
//
// A progress bar with rate and time left goes to a terminal's stderr (not with
// --quiet); Ctrl-C stops the run and writes the report of the blocks finished.
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "cli/commands.h"
#include "slots/pay_data.h"
#include "tools/sim/sim_report.h"
#include "tools/sim/sim_runner.h"

namespace tarvolo::cli {

namespace {

// Set by the signal handler and handed by address to runSimulation. The handler does no more than
// this store, because very little else is allowed inside a signal handler.
std::atomic<bool> gInterrupted{false};
extern "C" void onInterrupt(int) { gInterrupted.store(true); }

struct SimFlags {
    std::string game = "Game";
    long long spins = 1000000;
    int betIndex = 0;
    int lines = 9;
    int threads = 1;
    std::uint64_t seed = 1;
    std::string tier = "regular";
    std::string report;
    std::string perSpin;
    std::string risk = "collect";
    long long session = 1000;
    bool quiet = false;
};

// Rounds to the nearest second and prints h:mm:ss: 3661.6 becomes 3662, shown as 1:01:02. A
// negative or non-finite value means the time is unknown and gives dashes.
std::string duration(double s) {
    if (s < 0 || !std::isfinite(s)) return "--:--";
    long long t = (long long)(s + 0.5);
    return fmt::format("{}:{:02}:{:02}", t / 3600, (t / 60) % 60, t % 60);
}

// Returns 2 for a bad tier or risk text, 1 when the game cannot be loaded or an output cannot be
// opened or reported, 130 after an interrupt, else 0. The command text is passed on to the report.
int runSim(const SimFlags& f, const std::string& command) {
    sim::SimOptions o;
    o.game = f.game;
    o.games = f.spins;
    o.betIndex = f.betIndex;
    o.lines = f.lines;
    o.threads = f.threads;
    o.seed = f.seed;
    o.sessionGames = f.session;
    o.perSpin = !f.perSpin.empty();
    if (!sim::parseTier(f.tier, o.tier)) {
        std::cerr << "tarvolo sim: unknown tier \"" << f.tier
                  << "\" (first-play, beginner, regular or as-played)\n";
        return 2;
    }
    // "collect" means no guesses; "red:3" is cut after its fourth character and gives 3.
    if (f.risk == "collect") {
        o.riskGuesses = 0;
    } else if (f.risk.rfind("red:", 0) == 0) {
        try {
            o.riskGuesses = std::stoi(f.risk.substr(4));
        } catch (...) {
            // std::stoi throws on text without a number or one too large. -1 lies outside 1 to 6,
            // so "red:abc" ends in the same message as "red:9".
            o.riskGuesses = -1;
        }
        if (o.riskGuesses < 1 || o.riskGuesses > 6) {
            std::cerr << "tarvolo sim: --risk red:K takes K from 1 to 6\n";
            return 2;
        }
    } else {
        std::cerr << "tarvolo sim: --risk is \"collect\" or \"red:K\"\n";
        return 2;
    }
    std::string error;
    // Failure is told through the error text alone, so it has to be empty before this call.
    sim::SimGame game = sim::loadSimGame(f.game, error);
    if (!error.empty()) {
        std::cerr << "tarvolo sim: " << error << "\n";
        return 1;
    }
    std::ofstream perSpin;
    if (!f.perSpin.empty()) {
        // Opened before the simulation, so a path that cannot be written fails at once and not
        // after a long run. An existing file is emptied.
        perSpin.open(f.perSpin, std::ios::binary | std::ios::trunc);
        if (!perSpin) {
            std::cerr << "tarvolo sim: cannot write " << f.perSpin << "\n";
            return 1;
        }
    }

    // Cleared before the handler is installed; the other way round, a Ctrl-C arriving between the
    // two lines would be lost.
    gInterrupted.store(false);
    // The earlier handler is kept and put back once the simulation returns, so Ctrl-C during the
    // report writing acts as it did before.
    auto previous = std::signal(SIGINT, onInterrupt);
    // Redirected to a file, the bar's carriage returns would pile up as text, so it is drawn on a
    // terminal only.
    bool bar = !f.quiet && isatty(STDERR_FILENO);
    auto t0 = std::chrono::steady_clock::now();
    // With 250000 of 1000000 games done after 5 s, the rate is 50000 games/s, 15 s are left and
    // the share is 0.25, which fills 7 of the 30 cells. While the rate is still 0, left becomes -1
    // and prints as dashes.
    auto progress = [&](const sim::Progress& p) {
        if (!bar) return;
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        double rate = elapsed > 0 ? double(p.gamesDone) / elapsed : 0;
        double left = rate > 0 ? double(p.gamesTotal - p.gamesDone) / rate : -1;
        double share = p.gamesTotal > 0 ? double(p.gamesDone) / double(p.gamesTotal) : 1;
        // Relies on gamesDone not passing gamesTotal: above 30, the count of dots below would turn
        // negative and become a huge size_t.
        int filled = int(share * 30);
        // The carriage return draws each update over the last one; the newline after the run ends
        // that line for the messages that follow.
        std::fprintf(stderr, "\r[%s%s] %5.1f %%  %.0f games/s  left %s ",
                     std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(30 - filled), '.').c_str(), share * 100, rate,
                     duration(left).c_str());
        std::fflush(stderr);
    };
    sim::SimResult result = sim::runSimulation(game, o, &gInterrupted, progress,
                                               [&](const std::string& lines) { perSpin << lines; });
    std::signal(SIGINT, previous);
    if (bar) std::fprintf(stderr, "\n");
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (perSpin.is_open()) {
        // Closing flushes what is still buffered, so a full disk may show in the stream's state
        // only after this.
        perSpin.close();
        if (!perSpin) std::cerr << "tarvolo sim: writing " << f.perSpin << " failed\n";
    }
    if (!f.report.empty() && !sim::writeReport(result, game, f.report, command, error)) {
        std::cerr << "tarvolo sim: " << error << "\n";
        return 1;
    }
    if (!f.quiet) {
        // Total win over total bet: 950 won on 1000 bet gives 0.95, printed as 95.0000 %. With
        // nothing bet it is 0, which avoids a division by zero.
        double rtp =
            result.all.totalBet > 0 ? double(result.all.totalWin) / double(result.all.totalBet) : 0;
        std::cerr << fmt::format(
            "{}: {} paid games, {} spins, RTP {:.4f} %, {:.1f} s, {:.0f} "
            "spins/s{}\n",
            f.game, result.all.games, result.all.spins, rtp * 100, elapsed,
            elapsed > 0 ? double(result.all.spins) / elapsed : 0,
            result.interrupted ? " (interrupted)" : "");
    }
    // 130 is the shell convention for a process ended by SIGINT: 128 plus signal number 2.
    return result.interrupted ? 130 : 0;
}

}  // namespace

void addSimCommand(CLI::App& app) {
    auto flags = std::make_shared<SimFlags>();
    CLI::App* sim = app.add_subcommand(
        "sim", "Simulate a slot game for many paid games and write its par report");
    sim->add_option("--game", flags->game, "Game, Game2 or Game3")
        ->check(CLI::IsMember({"Game", "Game2", "Game3"}));
    sim->add_option("--spins", flags->spins, "paid games to play (their free spins come on top)")
        ->check(CLI::Range(1LL, 1000000000000LL));
    // The upper limits here and for --lines come from the pay data, so they follow its tables; the
    // numbers in the help texts are written by hand.
    sim->add_option("--bet-index", flags->betIndex, "line-bet step, 0 to 10")
        ->check(CLI::Range(0, slots::PayData::betCount - 1));
    sim->add_option("--lines", flags->lines, "active pay lines, 1 to 9")
        ->check(CLI::Range(1, slots::PayData::lineCount));
    sim->add_option("--threads", flags->threads, "worker threads")->check(CLI::Range(1, 512));
    sim->add_option("--seed", flags->seed, "seed of the random streams");
    sim->add_option("--tier", flags->tier,
                    "allowance table: first-play, beginner, regular, as-played");
    sim->add_option("--report", flags->report, "folder for report.json, par_sheet.md, plots");
    sim->add_option("--per-spin", flags->perSpin, "one JSON line per spin into this file");
    sim->add_option("--risk", flags->risk, "risk game: collect (not played) or red:K");
    sim->add_option("--session", flags->session,
                    "as-played: paid games per player (the first 101 spins differ)")
        ->check(CLI::Range(1LL, 1000000000000LL));
    sim->add_flag("--quiet", flags->quiet, "no progress bar and no summary line");
    // Rebuilds the command line for the report from the options actually given, in the order they
    // are declared above and not as typed. Defaults are left out: "--spins 5000" alone gives
    // "tarvolo sim --spins 5000". The app is held by reference and must outlive the parse.
    sim->callback([flags, &app] {
        std::string command = "tarvolo sim";
        for (const auto* opt : app.get_subcommand("sim")->get_options()) {
            if (opt->get_name() == "--help" || opt->count() == 0) continue;
            // A flag has no value to repeat on the command line, so only its name is added.
            if (opt->get_name() == "--quiet") {
                command += " " + opt->get_name();
            } else {
                for (const auto& v : opt->results()) command += " " + opt->get_name() + " " + v;
            }
        }
        int rc = runSim(*flags, command);
        // Throwing carries the code out through CLI11_PARSE, which makes it main's return value.
        if (rc != 0) throw CLI::RuntimeError(rc);
    });
}

}  // namespace tarvolo::cli
