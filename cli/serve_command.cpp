// `tarvolo serve`: the backends as a server process.
#include <pthread.h>
#include <signal.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>

#include "cli/commands.h"
#include "server/server.h"

namespace tarvolo::cli {

namespace {
// Set into the options before the config file is read, so it holds only when neither that file nor
// --port names a port.
constexpr uint16_t kDefaultPort = 8787;

struct ServeFlags {
    std::string dataDir = "tarvolo-data";
    std::string address;
    // -1 stands for "not given", because 0 is a real request for a free port and has to reach the
    // server.
    int port = -1;
    std::string rulesFile;
    std::string versionFile;
    std::string configFile;
    // 0 keeps the thread count already in the options, whether from the config file or the
    // server's own default.
    int threads = 0;
    std::string logLevel = "info";
};

// Returns the process's exit code: 2 when the config file cannot be loaded, 1 when the server does
// not start, 0 after SIGTERM or SIGINT.
int runServe(const ServeFlags& flags) {
    // The log goes to stderr and leaves stdout to the listening line, which a calling script can
    // read.
    auto logger = spdlog::stderr_logger_mt("serve");
    logger->set_pattern("ts=%Y-%m-%dT%H:%M:%S.%e%z level=%l msg=\"%v\"");
    logger->set_level(spdlog::level::from_str(flags.logLevel));
    spdlog::set_default_logger(logger);

    server::ServeOptions options;
    options.port = kDefaultPort;
    std::string error;
    if (!flags.configFile.empty() && !server::loadConfig(flags.configFile, options, &error)) {
        spdlog::error("{}", error);
        return 2;
    }
    // Flags given on the command line win over the config file.
    if (flags.dataDir != "tarvolo-data" || options.dataDir.empty()) options.dataDir = flags.dataDir;
    if (!flags.address.empty()) options.address = flags.address;
    if (flags.port >= 0) options.port = static_cast<uint16_t>(flags.port);
    if (!flags.rulesFile.empty()) options.rulesFile = flags.rulesFile;
    if (!flags.versionFile.empty()) options.versionFile = flags.versionFile;
    if (flags.threads > 0) options.threads = flags.threads;

    // Signals are taken by one thread with sigwait, so every other thread runs undisturbed.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    // This must come before Server::start: new threads inherit the mask of the thread that creates
    // them. Blocked later, a SIGTERM could reach a server thread and end the process by its
    // default action, past the orderly stop below.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of killing the
    // process.
    signal(SIGPIPE, SIG_IGN);

    auto srv = server::Server::start(options, &error);
    if (!srv) {
        spdlog::error("cannot start: {}", error);
        return 1;
    }
    // The port is asked of the running server, since with --port 0 the options still say 0.
    // std::endl flushes, so a reader on a pipe gets the line at once.
    std::cout << "listening on " << options.address << ":" << srv->port() << std::endl;
    for (;;) {
        int sig = 0;
        sigwait(&set, &sig);
        if (sig == SIGHUP) {
            // A failed reload is only logged; the loop goes back to waiting and the server keeps
            // running.
            if (!srv->reloadRules(&error)) spdlog::error("rules not reloaded: {}", error);
            continue;
        }
        spdlog::info("signal {} received; shutting down", sig);
        break;
    }
    srv->stop();
    return 0;
}
}  // namespace

void addServeCommand(CLI::App& app) {
    auto flags = std::make_shared<ServeFlags>();
    auto* serve = app.add_subcommand("serve", "Run the backends (database, sign-in) as a server");
    serve->add_option("--data", flags->dataDir, "Data folder (database, accounts, signing keys)");
    serve->add_option("--address", flags->address, "Listen address (default 127.0.0.1)");
    serve->add_option("--port", flags->port, "Listen port (default 8787; 0 picks a free one)");
    serve->add_option("--rules", flags->rulesFile, "Access rules (JSON); SIGHUP reloads it");
    serve->add_option("--version-file", flags->versionFile,
                      "The version file served at /tarvolo/version.json (read on every request; "
                      "default: content/server/version.json)");
    serve->add_option("--config", flags->configFile, "Config file (JSON)");
    serve->add_option("--threads", flags->threads,
                      "Network threads (default: one per core the process may run on)");
    serve->add_option("--log-level", flags->logLevel, "trace, debug, info, warn, error");
    // Exiting here ends the process inside argument parsing, so nothing after the parse in main
    // runs. The lambda's copy of the shared pointer keeps the flags alive after this function
    // returns.
    serve->callback([flags] { std::exit(runServe(*flags)); });
}

}  // namespace tarvolo::cli
